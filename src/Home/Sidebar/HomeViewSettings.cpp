/*
 * Maps the Home window's settings to keys in a shared Defaults. The text and switch getters go
 * through text() and flag(), which supply the fallback, and the setters write straight to
 * defaults_. No value is cached here, so a getter sees what is stored at that moment, whoever
 * wrote it. No setter emits changed() itself: the signal is passed on from Defaults::valueChanged,
 * filtered by keys().
 */
#include "Home/Sidebar/HomeViewSettings.h"

#include "Platform/Defaults.h"

#include <algorithm>

namespace vantel {

// The constructor's filter. A setting whose key is left out here can still be read and written,
// but changed() is not emitted for it.
QStringList HomeViewSettings::keys() {
    return {
        hiddenPlacesKey,   listOrderKey,      trackerOrderKey,      tagsExpandedKey,  rowShowsNotesKey,
        rowShowsTagsKey,   rowShowsBadgesKey, rowsCompactKey,       todaySectionsKey, todayItemsPerSectionKey,
        todayCollapsedKey, trackerLayoutKey,  advancedOrganisingKey};
}

HomeViewSettings::HomeViewSettings(Defaults& defaults, QObject* parent)
    : QObject(parent), defaults_(defaults) {
    connect(&defaults_, &Defaults::valueChanged, this, [this](const QString& key) {
        if (keys().contains(key)) Q_EMIT changed(key);
    });
}

// The fallback stands in only when Defaults returns no value. An empty text that it does return is
// kept, which lets hiddenText() tell "nothing hidden" from "never set".
QString HomeViewSettings::text(const QString& key, const QString& fallback) const {
    return defaults_.string(key).value_or(fallback);
}

bool HomeViewSettings::flag(const QString& key, bool fallback) const {
    return defaults_.storedBoolean(key).value_or(fallback);
}

QString HomeViewSettings::hiddenText() const {
    return text(hiddenPlacesKey, SidebarPlace::defaultHidden());
}

void HomeViewSettings::setHiddenPlaces(const QSet<SidebarPlace>& places) {
    defaults_.set(hiddenPlacesKey, SidebarPlace::encode(places));
}

// Reads the whole stored set, adds one place and writes it all back, so places hidden earlier stay
// hidden.
void HomeViewSettings::hide(SidebarPlace place) {
    QSet<SidebarPlace> places = hiddenPlaces();
    places.insert(place);
    setHiddenPlaces(places);
}

QString HomeViewSettings::listOrder() const {
    return text(listOrderKey, {});
}
QString HomeViewSettings::trackerOrder() const {
    return text(trackerOrderKey, {});
}
void HomeViewSettings::setListOrder(const QStringList& ids) {
    defaults_.set(listOrderKey, ids.join(QLatin1Char(',')));
}
void HomeViewSettings::setTrackerOrder(const QStringList& ids) {
    defaults_.set(trackerOrderKey, ids.join(QLatin1Char(',')));
}

bool HomeViewSettings::tagsExpanded() const {
    return flag(tagsExpandedKey, true);
}
void HomeViewSettings::setTagsExpanded(bool expanded) {
    defaults_.set(tagsExpandedKey, expanded);
}

bool HomeViewSettings::rowShowsNotes() const {
    return flag(rowShowsNotesKey, true);
}
bool HomeViewSettings::rowShowsTags() const {
    return flag(rowShowsTagsKey, true);
}
bool HomeViewSettings::rowShowsBadges() const {
    return flag(rowShowsBadgesKey, true);
}
bool HomeViewSettings::rowsCompact() const {
    return flag(rowsCompactKey, false);
}
void HomeViewSettings::setRowShowsNotes(bool on) {
    defaults_.set(rowShowsNotesKey, on);
}
void HomeViewSettings::setRowShowsTags(bool on) {
    defaults_.set(rowShowsTagsKey, on);
}
void HomeViewSettings::setRowShowsBadges(bool on) {
    defaults_.set(rowShowsBadgesKey, on);
}
void HomeViewSettings::setRowsCompact(bool on) {
    defaults_.set(rowsCompactKey, on);
}

QString HomeViewSettings::todaySectionsText() const {
    return text(todaySectionsKey, {});
}
void HomeViewSettings::setTodaySections(const std::vector<TodaySection::Entry>& entries) {
    defaults_.set(todaySectionsKey, TodaySection::encode(entries));
}

int HomeViewSettings::todayItemsPerSection() const {
    const auto stored = defaults_.integer(todayItemsPerSectionKey);
    if (!stored) return 5;
    // Clamps as qint64 before narrowing, so a huge stored number cannot wrap in the int:
    // 5,000,000,000 reads as 1,000,000 and -7 as -1.
    return int(std::clamp<qint64>(*stored, -1, 1'000'000));
}
// Stores the limit as given; the range is applied on reading.
void HomeViewSettings::setTodayItemsPerSection(int limit) {
    defaults_.set(todayItemsPerSectionKey, qint64(limit));
}

QString HomeViewSettings::todayCollapsedText() const {
    return text(todayCollapsedKey, {});
}
bool HomeViewSettings::todayCollapsed(TodaySection section) const {
    // Compares whole pieces, so a name that is merely part of a longer stored one does not count.
    return todayCollapsedText().split(QLatin1Char(','), Qt::SkipEmptyParts).contains(section.rawValue());
}
void HomeViewSettings::setTodayCollapsed(TodaySection section, bool collapsed) {
    QStringList pieces = todayCollapsedText().split(QLatin1Char(','), Qt::SkipEmptyParts);
    // Removing first makes both directions work from any starting text. With "b,a,b" stored,
    // collapsing c gives "a,b,c", and expanding b gives "a".
    pieces.removeAll(section.rawValue());
    if (collapsed) pieces << section.rawValue();
    pieces.sort();
    pieces.removeDuplicates();
    defaults_.set(todayCollapsedKey, pieces.join(QLatin1Char(',')));
}

QString HomeViewSettings::trackerLayout() const {
    return text(trackerLayoutKey, QStringLiteral("list"));
}
void HomeViewSettings::setTrackerLayout(const QString& layout) {
    defaults_.set(trackerLayoutKey, layout);
}

bool HomeViewSettings::advancedOrganising() const {
    return flag(advancedOrganisingKey, false);
}

}  // namespace vantel
