/*
 * Translates the arrangement of the Today page and the sidebar between stored text and typed
 * values. Two name tables serve both directions: rawValue looks a case up, and fromRawValue tries
 * the cases until a name matches, so reading and writing cannot disagree. The readers build on
 * fromRawValue and skip what it does not know, while the encoders build on rawValue. No state is
 * kept between calls.
 */
#include "Home/Model/HomeLayout.h"

#include "Home/Lists/SmartFilter.h"

namespace vantel {

namespace {

// These names are what is stored, so changing one makes saved texts lose that section's place and
// flag. A new case needs a name here and an entry in allCases, or fromRawValue cannot find it.
const char* todayName(TodaySection::Case which) {
    switch (which) {
        case TodaySection::Case::reminders:
            return "reminders";
        case TodaySection::Case::due:
            return "due";
        case TodaySection::Case::deadlines:
            return "deadlines";
        case TodaySection::Case::waitingLong:
            return "waitingLong";
        case TodaySection::Case::todos:
            return "todos";
        case TodaySection::Case::recentlyNoted:
            return "recentlyNoted";
        case TodaySection::Case::pinned:
            return "pinned";
        case TodaySection::Case::recentlyViewed:
            return "recentlyViewed";
        case TodaySection::Case::quiet:
            return "quiet";
    }
    return "";
}

// The last four names also serve title() as SmartFilter raw values, so they must match the names
// there.
const char* placeName(SidebarPlace::Case which) {
    switch (which) {
        case SidebarPlace::Case::waiting:
            return "waiting";
        case SidebarPlace::Case::pinned:
            return "pinned";
        case SidebarPlace::Case::companies:
            return "companies";
        case SidebarPlace::Case::openChecklist:
            return "openChecklist";
        case SidebarPlace::Case::notedNotTagged:
            return "notedNotTagged";
        case SidebarPlace::Case::quiet:
            return "quiet";
        case SidebarPlace::Case::weeklyReview:
            return "weeklyReview";
    }
    return "";
}

}  // namespace

std::optional<TodaySection> TodaySection::fromRawValue(const QString& raw) {
    for (const Case which : allCases)
        if (raw == QLatin1String(todayName(which))) return TodaySection{which};
    return std::nullopt;
}

QString TodaySection::rawValue() const {
    return QString::fromLatin1(todayName(which));
}

bool TodaySection::shownByDefault() const {
    return which != Case::pinned && which != Case::recentlyViewed && which != Case::quiet;
}

std::vector<TodaySection::Entry> TodaySection::decode(const QString& text) {
    std::vector<Entry> layout;
    QSet<int> named;
    for (QString piece : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const bool shown = !piece.startsWith(QLatin1Char('-'));
        if (!shown) piece.remove(0, 1);
        const auto section = fromRawValue(piece);
        if (!section || named.contains(int(section->which))) continue;
        named.insert(int(section->which));
        layout.push_back(Entry{*section, shown});
    }
    // An empty text therefore gives the whole default layout, and a section the text does not name
    // still appears.
    for (const Case which : allCases)
        if (!named.contains(int(which)))
            layout.push_back(Entry{TodaySection{which}, TodaySection{which}.shownByDefault()});
    return layout;
}

QString TodaySection::encode(const std::vector<Entry>& layout) {
    QStringList pieces;
    // The flag is written for every entry, even where it equals the default, so decoding gives
    // back the same layout if each section is in it once.
    for (const Entry& entry : layout)
        pieces << (entry.shown ? QString() : QStringLiteral("-")) + entry.section.rawValue();
    return pieces.join(QLatin1Char(','));
}

std::optional<SidebarPlace> SidebarPlace::fromRawValue(const QString& raw) {
    for (const Case which : allCases)
        if (raw == QLatin1String(placeName(which))) return SidebarPlace{which};
    return std::nullopt;
}

QString SidebarPlace::rawValue() const {
    return QString::fromLatin1(placeName(which));
}

QString SidebarPlace::title() const {
    switch (which) {
        case Case::waiting:
            return QStringLiteral("Waiting");
        case Case::pinned:
            return QStringLiteral("Pinned");
        case Case::companies:
            return QStringLiteral("Companies");
        default:
            break;
    }
    // The remaining places take their title from the smart list of the same name; the raw name is
    // the fallback.
    if (const auto filter = SmartFilter::fromRawValue(rawValue())) return filter->title();
    return rawValue();
}

QSet<SidebarPlace> SidebarPlace::hidden(const QString& text) {
    QSet<SidebarPlace> places;
    // Being named is what hides a place here. There is no "-" mark as in the Today text, so
    // "-quiet" is an unknown name and hides nothing.
    for (const QString& piece : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (const auto place = fromRawValue(piece)) places.insert(*place);
    return places;
}

QString SidebarPlace::encode(const QSet<SidebarPlace>& places) {
    QStringList pieces;
    // Walks allCases because a QSet has no dependable order; equal sets thus give equal texts.
    for (const Case which : allCases)
        if (places.contains(SidebarPlace{which})) pieces << SidebarPlace{which}.rawValue();
    return pieces.join(QLatin1Char(','));
}

}  // namespace vantel
