/*
 * Turns the typed search text into filters and plain words. The text is cut into tokens, and parse
 * tries each one as a filter by what stands before its first colon; a value that cannot be read
 * sends the whole token on as a word, so nothing is reported as an error. A later filter of the
 * same kind replaces an earlier one.
 */
#include "Notes/Organizer/SearchQuery.h"

#include "Notes/NormalForms/SenderNormalizer.h"
#include "Support/Text.h"

#include <QDate>
#include <QDateTime>

namespace vantel {

namespace {

constexpr int tokenLimit = 12;
constexpr int wordLimit = 8;

// Every white-space character is in the BMP, so UTF-16 units can be tested one by one.
QStringList tokens(const QString& text) {
    QStringList out;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= text.size() && out.size() < tokenLimit; ++i) {
        // One step past the end counts as blank, which closes a token that runs to the end of the
        // text; the size test comes first so that text[i] is not read there.
        const bool blank = i == text.size() || Text::isWhiteSpace(text[i].unicode());
        if (blank && start >= 0) {
            out << text.mid(start, i - start);
            start = -1;
        } else if (!blank && start < 0) {
            start = i;
        }
    }
    return out;
}

// An optional sign, then ASCII digits only.
std::optional<int> decimal(const QString& piece) {
    qsizetype i = 0;
    bool negative = false;
    if (i < piece.size() && (piece[i] == u'+' || piece[i] == u'-')) negative = piece[i++] == u'-';
    if (i == piece.size()) return std::nullopt;
    long long value = 0;
    for (; i < piece.size(); ++i) {
        const char16_t c = piece[i].unicode();
        if (c < u'0' || c > u'9') return std::nullopt;
        value = value * 10 + (c - u'0');
        // Checked after each digit, so `value` cannot overflow however long the piece is, and the
        // result fits an int.
        if (value > 1'000'000'000) return std::nullopt;
    }
    return int(negative ? -value : value);
}

// "yyyy-mm-dd" as the calendar reads it, refusing a day that does not exist rather than
// rolling it over (the 30th of February, month 13).
std::optional<QDate> day(const QString& value) {
    if (Text::characterCount(value) != 10) return std::nullopt;
    QList<int> numbers;
    for (const QString& piece : value.split(u'-', Qt::SkipEmptyParts))
        if (const auto number = decimal(piece)) numbers << *number;
    if (numbers.size() != 3) return std::nullopt;
    const QDate date(numbers[0], numbers[1], numbers[2]);
    if (!date.isValid() || date.year() != numbers[0] || date.month() != numbers[1] ||
        date.day() != numbers[2])
        return std::nullopt;
    return date;
}

std::optional<Clock::WallTime> startOf(const QDate& date, const QTimeZone& zone) {
    // Midnight may be skipped by a clock change in `zone`; startOfDay then gives the day's first
    // moment that exists.
    const QDateTime start = date.startOfDay(zone);
    if (!start.isValid()) return std::nullopt;
    const qint64 ms = start.toMSecsSinceEpoch();
    return wallTimeOf(ms / 1000, (ms % 1000) * 1'000'000);
}

}  // namespace

SearchQuery SearchQuery::parse(const QString& text, const QTimeZone& zone) {
    SearchQuery query;
    for (const QString& token : tokens(text)) {
        const QString lowered = Text::lowercased(token);
        const qsizetype colon = lowered.indexOf(u':');
        const QString key = colon < 0 ? lowered : lowered.left(colon);
        const QString value = colon < 0 ? QString() : lowered.mid(colon + 1);
        if (key == u"from") {
            if (const auto sender = SenderNormalizer::normalize(value)) {
                query.senderKey = sender->senderKey;
                continue;
            }
        } else if (key == u"is") {
            if (const auto status = trackerStatusFromRaw(value)) {
                query.status = status;
                continue;
            }
        } else if (key == u"has") {
            if (value == u"reminder") {
                query.hasReminder = true;
                continue;
            }
        } else if (key == u"after" || key == u"before") {
            if (const auto date = day(value)) {
                if (const auto start = startOf(*date, zone)) {
                    // before:2024-03-05 is stored as the start of the 6th, so the whole of the 5th
                    // still matches; after:2024-03-05 keeps the start of the 5th.
                    if (key == u"after")
                        query.after = start;
                    else
                        query.before = startOf(date->addDays(1), zone);
                    continue;
                }
            }
        }
        // A filter whose value could not be read arrives here with its prefix still on.
        query.words << lowered;
    }
    // Cut after the loop, so a filter typed behind the eighth word still counts: nine words and
    // then has:reminder lose the ninth word and keep the filter.
    if (query.words.size() > wordLimit) query.words.resize(wordLimit);
    return query;
}

}  // namespace vantel
