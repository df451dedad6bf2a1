/*
 * Drives HomeViewSettings over in-memory stores and checks both sides: what the getters return for
 * a stored value, and what text the setters leave behind. Each test makes its own store, so
 * nothing carries over. Some tests write to the store directly, behind the settings object, and
 * expect the next read to show it.
 */
#include "Doubles/InMemoryDefaults.h"
#include "Home/Sidebar/HomeViewSettings.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace vantel;

TEST(HomeViewSettings, MissingOrMistypedKeysReadAsTheirDefaults) {
    InMemoryDefaults defaults;
    HomeViewSettings settings(defaults);
    EXPECT_EQ(settings.hiddenText(), "openChecklist,notedNotTagged");
    EXPECT_EQ(settings.hiddenPlaces().size(), 2);
    EXPECT_EQ(settings.listOrder(), "");
    EXPECT_TRUE(settings.tagsExpanded());
    EXPECT_TRUE(settings.rowShowsNotes());
    EXPECT_TRUE(settings.rowShowsTags());
    EXPECT_TRUE(settings.rowShowsBadges());
    EXPECT_FALSE(settings.rowsCompact());
    EXPECT_EQ(settings.todayItemsPerSection(), 5);
    EXPECT_EQ(settings.trackerLayout(), "list");
    EXPECT_FALSE(settings.advancedOrganising());

    // The values are of the wrong type, and each getter falls back to its default: the string 7
    // does not become the number 7, so the count stays 5.
    defaults.set(HomeViewSettings::tagsExpandedKey, QStringLiteral("no"));
    defaults.set(HomeViewSettings::todayItemsPerSectionKey, QStringLiteral("7"));
    defaults.set(HomeViewSettings::trackerLayoutKey, true);
    EXPECT_TRUE(settings.tagsExpanded());
    EXPECT_EQ(settings.todayItemsPerSection(), 5);
    EXPECT_EQ(settings.trackerLayout(), "list");

    // Present and empty: nothing hidden.
    defaults.set(HomeViewSettings::hiddenPlacesKey, QString());
    EXPECT_TRUE(settings.hiddenPlaces().isEmpty());
    // A number of the right type is returned as stored, even when negative.
    defaults.set(HomeViewSettings::todayItemsPerSectionKey, qint64(-1));
    EXPECT_EQ(settings.todayItemsPerSection(), -1);
}

TEST(HomeViewSettings, WritesTheNormalForm) {
    InMemoryDefaults defaults;
    HomeViewSettings settings(defaults);
    // Saving puts the places into a fixed order and drops unknown names: quiet, waiting and bogus
    // plus companies is written as waiting, companies, quiet.
    defaults.set(HomeViewSettings::hiddenPlacesKey, QStringLiteral("quiet,waiting,bogus"));
    settings.hide(SidebarPlace{SidebarPlace::Case::companies});
    EXPECT_EQ(defaults.string(HomeViewSettings::hiddenPlacesKey), "waiting,companies,quiet");

    // With the key gone, hiding starts from the two places hidden by default, so they are written
    // out along with the new one.
    defaults.removeObject(HomeViewSettings::hiddenPlacesKey);
    settings.hide(SidebarPlace{SidebarPlace::Case::companies});
    EXPECT_EQ(defaults.string(HomeViewSettings::hiddenPlacesKey), "companies,openChecklist,notedNotTagged");
    settings.hide(SidebarPlace{SidebarPlace::Case::companies});
    EXPECT_EQ(defaults.string(HomeViewSettings::hiddenPlacesKey), "companies,openChecklist,notedNotTagged");

    // Unlike the hidden places, an unknown collapsed section is kept; zzz survives both writes and
    // goes after the known name.
    defaults.set(HomeViewSettings::todayCollapsedKey, QStringLiteral("zzz,due"));
    settings.setTodayCollapsed(TodaySection{TodaySection::Case::due}, false);
    EXPECT_EQ(settings.todayCollapsedText(), "zzz");
    settings.setTodayCollapsed(TodaySection{TodaySection::Case::reminders}, true);
    EXPECT_EQ(settings.todayCollapsedText(), "reminders,zzz");
    EXPECT_TRUE(settings.todayCollapsed(TodaySection{TodaySection::Case::reminders}));

    settings.setTodaySections(TodaySection::decode(QString()));
    EXPECT_EQ(settings.todaySectionsText(),
              "reminders,due,deadlines,waitingLong,todos,recentlyNoted,-pinned,-recentlyViewed,-quiet");
    settings.setListOrder({"B", "A"});
    EXPECT_EQ(settings.listOrder(), "B,A");
}

TEST(HomeViewSettings, EverySettingsObjectOverTheSameDefaultsHearsEveryWrite) {
    InMemoryDefaults defaults;
    HomeViewSettings menu(defaults), list(defaults);
    QSignalSpy heard(&list, &HomeViewSettings::changed);
    menu.setRowsCompact(true);
    ASSERT_EQ(heard.count(), 1);
    EXPECT_EQ(heard[0][0].toString(), HomeViewSettings::rowsCompactKey);
    EXPECT_TRUE(list.rowsCompact());
    // A key outside the settings sends no signal, though it is in the same store.
    defaults.set(QStringLiteral("someoneElsesKey"), true);
    EXPECT_EQ(heard.count(), 1);
}

TEST(HomeViewSettings, TheDemoSuiteLeavesTheUsersDefaultsAlone) {
    InMemoryDefaults user, demo;
    HomeViewSettings settings(demo);
    settings.hide(SidebarPlace{SidebarPlace::Case::waiting});
    settings.setTrackerLayout("board");
    settings.setTagsExpanded(false);
    EXPECT_TRUE(user.dictionaryRepresentation().isEmpty());
    EXPECT_EQ(demo.string(HomeViewSettings::trackerLayoutKey), "board");
}
