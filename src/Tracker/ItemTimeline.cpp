/*
 * Turns an item's stored events and emails into one list of text lines in order of date. rows()
 * appends the events, then the emails, and sorts them stably, so the order of appending settles
 * ties. Event lines are worded by eventText, which asks the caller's function for stage names and
 * a DueWriter for deadline dates. That writer is shared by the whole call and keeps its ICU
 * formatter once made, while nothing is kept from one call to the next.
 */
#include "Tracker/ItemTimeline.h"

#include "Support/IcuText.h"

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <memory>

namespace vantel {

namespace {

// One writer per call, made on first use: most timelines have no deadline line.
class DueWriter {
public:
    DueWriter(const QTimeZone& zone, const QLocale& locale) : zone_(zone), locale_(locale) {}

    QString text(std::int64_t milliseconds) {
        if (!made_) make();
        // If the formatter couldn't be made the text is empty, and the deadline line is left as
        // "Due " without a date.
        if (!format_) return {};
        icu::UnicodeString out;
        format_->format(static_cast<UDate>(milliseconds), out);
        return fromIcu(out);
    }

private:
    void make() {
        // Set before the work, so a failed attempt isn't repeated for each further deadline.
        made_ = true;
        UErrorCode status = U_ZERO_ERROR;
        const icu::Locale icuLocale(locale_.name().toUtf8().constData());
        std::unique_ptr<icu::DateTimePatternGenerator> generator(
            icu::DateTimePatternGenerator::createInstance(icuLocale, status));
        if (U_FAILURE(status)) return;
        // "MMMd" only names the wanted fields; the generator picks their order and punctuation for
        // the locale. US English gives the month first, German the day first.
        const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString("MMMd"), status);
        if (U_FAILURE(status)) return;
        auto format = std::make_unique<icu::SimpleDateFormat>(pattern, icuLocale, status);
        if (U_FAILURE(status)) return;
        const QByteArray zoneID = zone_.id();
        // The formatter takes ownership of the zone and deletes it. Without this step it would
        // write days in the process's default zone.
        format->adoptTimeZone(
            icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zoneID.constData())));
        // Stored only after the checks above, so a set format_ is ready for use.
        format_ = std::move(format);
    }

    QTimeZone zone_;
    QLocale locale_;
    bool made_ = false;
    std::unique_ptr<icu::SimpleDateFormat> format_;
};

// Whole milliseconds written in decimal digits with an optional minus.
std::optional<std::int64_t> milliseconds(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    bool ok = false;
    // Text such as "1.5", or a number beyond 64 bits, clears ok and gives none.
    const qlonglong value = text->toLongLong(&ok);
    if (!ok) return std::nullopt;
    return value;
}

QString eventText(const ItemEvent& event, const std::function<QString(const QString&)>& stageName,
                  DueWriter& due) {
    using Kind = ItemEvent::Kind;
    switch (event.kind) {
        case Kind::created:
            // A created event also stands for merges, told apart by a marker in oldValue, so the
            // markers are tested before the plain wording. With "merge" and a new value of
            // "Designer" the line reads "Merged in Designer".
            if (event.oldValue == QStringLiteral("merge"))
                return QStringLiteral("Merged in ") + event.newValue.value_or(QStringLiteral("another item"));
            if (event.oldValue == QStringLiteral("merge-value"))
                return QStringLiteral("Kept from the merge: ") + event.newValue.value_or(QString());
            if (event.newValue) return QStringLiteral("Added at ") + stageName(*event.newValue);
            return QStringLiteral("Added");
        case Kind::stage:
            return QStringLiteral("Moved to ") + stageName(event.newValue.value_or(QString()));
        case Kind::deadline:
            // An event without a new value is the removal of the date.
            if (const auto ms = milliseconds(event.newValue)) return QStringLiteral("Due ") + due.text(*ms);
            return QStringLiteral("Due date removed");
        case Kind::archived:
            return QStringLiteral("Archived");
        case Kind::unarchived:
            return QStringLiteral("Back from the archive");
    }
    return {};
}

}  // namespace

std::vector<ItemTimeline::Row> ItemTimeline::rows(const std::vector<ApplicationEmail>& emails,
                                                  const std::vector<ItemEvent>& events,
                                                  const std::function<QString(const QString&)>& stageName,
                                                  const QTimeZone& zone, const QLocale& locale) {
    DueWriter due(zone, locale);
    std::vector<Row> rows;
    rows.reserve(events.size() + emails.size());
    for (const ItemEvent& event : events)
        rows.push_back({event.id, event.at, eventText(event, stageName, due), {}});
    // An email without a date gets the earliest possible time, so it sorts to the top. Row::date
    // then holds that value, not a real day.
    for (const ApplicationEmail& email : emails)
        rows.push_back({email.id, email.mailDate.value_or(Clock::WallTime::min()),
                        email.title.value_or(QStringLiteral("(no subject)")), email});
    // Sorting positions keeps the rows themselves still (and g++ 12 quiet about them).
    std::vector<std::size_t> order(rows.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Events hold the lower positions, so the stable sort keeps them ahead of emails of the same
    // moment. With events at 10:00 and 09:00 and an email at 10:00, positions 0, 1, 2 become 1, 0,
    // 2.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return rows[a].date < rows[b].date; });
    std::vector<Row> sorted;
    sorted.reserve(rows.size());
    // Moving must wait until the sort is over, since its comparison reads the rows. Each position
    // occurs once, so no row is moved twice.
    for (std::size_t i : order) sorted.push_back(std::move(rows[i]));
    return sorted;
}

}  // namespace vantel
