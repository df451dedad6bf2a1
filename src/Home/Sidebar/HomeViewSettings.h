// The Home window's presentation settings, kept in the scene's defaults (the demo suite
// in demo mode) under short plain keys beside the preferences store. Reads are lenient:
// a missing key or a value of another type reads as the key's default, and unknown names
// inside a text are ignored. Writes store the normal form (hidden places in declaration
// order, the collapsed Today sections sorted, order texts as the shown ids).
//
// Any number of these may sit over one Defaults, one per bound view, in every window:
// each emits changed(key) for its own keys whenever the defaults change them, whoever
// wrote. Main thread only.
#pragma once

#include "Home/Model/HomeLayout.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

namespace vantel {

class Defaults;

class HomeViewSettings final : public QObject {
    Q_OBJECT
public:
    static inline const QString hiddenPlacesKey = QStringLiteral("homeHiddenPlaces");
    static inline const QString listOrderKey = QStringLiteral("homeListOrder");
    static inline const QString trackerOrderKey = QStringLiteral("homeTrackerOrder");
    static inline const QString tagsExpandedKey = QStringLiteral("homeTagsExpanded");
    static inline const QString rowShowsNotesKey = QStringLiteral("homeRowShowsNotes");
    static inline const QString rowShowsTagsKey = QStringLiteral("homeRowShowsTags");
    static inline const QString rowShowsBadgesKey = QStringLiteral("homeRowShowsBadges");
    static inline const QString rowsCompactKey = QStringLiteral("homeRowsCompact");
    static inline const QString todaySectionsKey = QStringLiteral("todaySections");
    static inline const QString todayItemsPerSectionKey = QStringLiteral("todayItemsPerSection");
    static inline const QString todayCollapsedKey = QStringLiteral("todayCollapsed");
    static inline const QString trackerLayoutKey = QStringLiteral("trackerLayout");
    // Owned by the Settings window's General page; read here only.
    static inline const QString advancedOrganisingKey = QStringLiteral("tobrenz.pref.advancedOrganising");

    static QStringList keys();

    explicit HomeViewSettings(Defaults& defaults, QObject* parent = nullptr);

    Defaults& defaults() const { return defaults_; }

    // "homeHiddenPlaces": default "openChecklist,notedNotTagged".
    QString hiddenText() const;
    QSet<SidebarPlace> hiddenPlaces() const { return SidebarPlace::hidden(hiddenText()); }
    void setHiddenPlaces(const QSet<SidebarPlace>& places);
    void hide(SidebarPlace place);

    QString listOrder() const;
    QString trackerOrder() const;
    void setListOrder(const QStringList& ids);
    void setTrackerOrder(const QStringList& ids);

    bool tagsExpanded() const;  // default true
    void setTagsExpanded(bool expanded);

    bool rowShowsNotes() const;   // default true
    bool rowShowsTags() const;    // default true
    bool rowShowsBadges() const;  // default true
    bool rowsCompact() const;     // default false
    void setRowShowsNotes(bool on);
    void setRowShowsTags(bool on);
    void setRowShowsBadges(bool on);
    void setRowsCompact(bool on);

    QString todaySectionsText() const;  // default empty: the default layout
    std::vector<TodaySection::Entry> todaySections() const {
        return TodaySection::decode(todaySectionsText());
    }
    void setTodaySections(const std::vector<TodaySection::Entry>& entries);
    int todayItemsPerSection() const;  // default 5; 0 or less means no limit
    void setTodayItemsPerSection(int limit);
    QString todayCollapsedText() const;
    bool todayCollapsed(TodaySection section) const;
    // Rewrites the text as the sorted set of its pieces, unknown pieces kept.
    void setTodayCollapsed(TodaySection section, bool collapsed);

    // "list", "board" or "chart"; anything else is stored as it came and reads back as
    // written (the page shows the list for it).
    QString trackerLayout() const;  // default "list"
    void setTrackerLayout(const QString& layout);

    bool advancedOrganising() const;  // default false

Q_SIGNALS:
    void changed(const QString& key);

private:
    QString text(const QString& key, const QString& fallback) const;
    bool flag(const QString& key, bool fallback) const;

    Defaults& defaults_;
};

}  // namespace vantel
