/*
 * Turns a company's emails and notes into Markdown, derives a file name from the company's name,
 * and finds the user's paper size. The three jobs share no state, and their results depend on the
 * arguments or, for the paper, on the locale settings. Text is handled in whole characters rather
 * than UTF-16 units wherever it is cut or replaced, so no character is split.
 */
#include "Home/Export/ThreadExport.h"

#include "Home/Lists/EmailFollowUpWords.h"
#include "Notes/NoteLink.h"
#include "Support/IcuText.h"
#include "Support/Text.h"

#include <QSizeF>

#include <unicode/datefmt.h>
#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <langinfo.h>
#include <locale.h>

#include <cstdint>
#include <memory>

namespace vantel {

namespace {

constexpr qsizetype maxNameCharacters = 80;
constexpr qsizetype maxFileNameBytes = 255;  // what one Linux file name may hold

// The long date style of `locale` without a time ("March 5, 2024"), on a Gregorian
// calendar in `zone`; empty when ICU refuses.
QString longDate(Clock::WallTime moment, const QTimeZone& zone, const QLocale& locale) {
    // The calendar is set explicitly because some locales default to another one: in Thai, 2024
    // would otherwise appear as 2567.
    const icu::Locale icuLocale(locale.name().toUtf8().constData());
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateInstance(icu::DateFormat::kLong, icuLocale));
    if (!format) return {};
    UErrorCode status = U_ZERO_ERROR;
    auto calendar = std::make_unique<icu::GregorianCalendar>(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone.id().constData())), icuLocale,
        status);
    if (U_FAILURE(status)) return {};
    // The format takes ownership of the calendar, hence release(); on the failure path above, the
    // unique_ptr still frees it.
    format->adoptCalendar(calendar.release());
    // ICU's UDate counts milliseconds since 1970 as a floating-point number.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(moment.time_since_epoch()).count();
    icu::UnicodeString out;
    format->format(static_cast<UDate>(ms), out);
    return fromIcu(out);
}

// `character` may span several UTF-16 units but must not be empty. Its first code point decides,
// with a surrogate pair joined into one value before the ranges are compared.
bool turnsIntoDash(const QString& character) {
    if (character == u"/" || character == u":" || character == u"\\") return true;
    const char32_t first = character.at(0).isHighSurrogate() && character.size() > 1
                               ? QChar::surrogateToUcs4(character.at(0), character.at(1))
                               : character.at(0).unicode();
    // Line breaks, and any control or format character: a tab, a NUL or a bidirectional
    // override could hide the real extension of the offered name.
    return (first >= 0x0A && first <= 0x0D) || first == 0x85 || first == 0x2028 || first == 0x2029 ||
           Text::isControl(first) || Text::isFormat(first);
}

bool isTrimmedFromNameEnds(char32_t c) {
    return c == U'.' || Text::isSpaceOrTab(c);
}

}  // namespace

// An item with no date, status, tags or note still gets its heading, followed by "_No note._".
QString ThreadExport::markdown(const QString& name, const std::vector<ThreadItem>& items,
                               const QHash<QUuid, QString>& notes, const TagNames& tagNames,
                               const QTimeZone& zone, const QLocale& locale) {
    QString text = QStringLiteral("# ") + name + u'\n';
    for (const ThreadItem& item : items) {
        text += QStringLiteral("\n## ") + item.title.value_or(QStringLiteral("No Subject")) +
                QStringLiteral("\n\n");

        QStringList details;
        if (item.mailDate) details << longDate(*item.mailDate, zone, locale);
        if (item.status)
            details << QStringLiteral("Status: ") +
                           EmailFollowUpWords::status(*item.status, item.dueOn, zone, locale);
        const QStringList tags = tagNames ? tagNames(item) : QStringList();
        if (!tags.isEmpty()) details << QStringLiteral("Tags: ") + tags.join(QStringLiteral(", "));
        // Two spaces before the line break are Markdown's hard break; without them the date,
        // status and tags would run together in one paragraph.
        if (!details.isEmpty()) text += details.join(QStringLiteral("  \n")) + QStringLiteral("\n\n");

        const auto note = notes.constFind(item.id);
        // A note of nothing but whitespace counts as no note.
        const QString trimmed = note == notes.cend() ? QString() : Text::trimmedWhitespaceAndNewlines(*note);
        if (trimmed.isEmpty())
            text += QStringLiteral("_No note._\n");
        else
            text += NoteLink::titlesOnly(trimmed) + u'\n';
    }
    return text;
}

// The order matters: replace, trim, then shorten. For a PDF, " A/B: Co. " becomes "A-B- Co."
// inside its spaces, then "A-B- Co", and finally "A-B- Co.pdf".
QString ThreadExport::fileName(const QString& name, bool pdf) {
    const QList<qsizetype> bounds = Text::characterBoundaries(name);
    QString cleaned;
    cleaned.reserve(name.size());
    // The boundaries include both ends of the text, so n characters have n + 1 entries and an
    // empty name skips the loop.
    for (qsizetype i = 0; i + 1 < bounds.size(); ++i) {
        const QString character = name.mid(bounds[i], bounds[i + 1] - bounds[i]);
        cleaned += turnsIntoDash(character) ? QStringLiteral("-") : character;
    }
    cleaned = Text::trimmed(cleaned, isTrimmedFromNameEnds);

    const QString extension = pdf ? QStringLiteral(".pdf") : QStringLiteral(".md");
    // A name such as "..." is trimmed to nothing and becomes "Company.pdf" or "Company.md".
    if (cleaned.isEmpty()) return QStringLiteral("Company") + extension;
    cleaned = Text::characterPrefix(cleaned, maxNameCharacters);

    // Cut whole characters until name and extension fit the file system's byte limit.
    const qsizetype room = maxFileNameBytes - Text::utf8Length(extension);
    // Eighty characters can still be too long in bytes. With ".pdf" there is room for 251: of 80
    // four-byte characters, 62 fit in 248 bytes and the 63rd would reach 252.
    if (Text::utf8Length(cleaned) > room) {
        const QList<qsizetype> kept = Text::characterBoundaries(cleaned);
        qsizetype bytes = 0;
        qsizetype end = 0;
        for (qsizetype i = 0; i + 1 < kept.size(); ++i) {
            bytes += Text::utf8Length(cleaned.mid(kept[i], kept[i + 1] - kept[i]));
            if (bytes > room) break;
            end = kept[i + 1];
        }
        // `end` is the boundary after the last character that fitted.
        cleaned.truncate(end);
    }
    return cleaned + extension;
}

QPageSize ThreadExport::localePaper() {
    // The paper of LC_PAPER as glibc gives it, read into a locale object of our own so
    // the process locale is left alone.
    const locale_t paper = newlocale(LC_PAPER_MASK, "", static_cast<locale_t>(nullptr));
    // A4 also serves when the locale cannot be loaded.
    if (!paper) return QPageSize(QPageSize::A4);
    // glibc hands these numbers (millimetres) back in the place of the string pointer.
    const auto number = [paper](nl_item item) {
        return static_cast<unsigned int>(reinterpret_cast<std::uintptr_t>(nl_langinfo_l(item, paper)));
    };
    const unsigned int width = number(_NL_PAPER_WIDTH);
    const unsigned int height = number(_NL_PAPER_HEIGHT);
    // Both sizes are plain numbers by now, so the locale can be released before they are compared.
    freelocale(paper);
    // Letter measures 215.9 by 279.4 mm, which the locale gives in whole millimetres, so it is
    // matched by its rounded size.
    if (width == 216 && height == 279) return QPageSize(QPageSize::Letter);
    // Zero or more than 2000 mm is treated as unusable and falls back to A4. Any other size, such
    // as 297 by 420, is passed on in millimetres.
    if (width == 0 || height == 0 || width > 2000 || height > 2000 || (width == 210 && height == 297))
        return QPageSize(QPageSize::A4);
    return QPageSize(QSizeF(width, height), QPageSize::Millimeter);
}

}  // namespace vantel
