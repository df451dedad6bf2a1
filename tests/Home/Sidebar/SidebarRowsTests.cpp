/*
 * Feeds hand-built HomeSidebarInputs to HomeSidebarRows and compares the tiles, sections and rows
 * that come back with tables of expected titles, symbols, badges and picks. The helpers make
 * records with predictable ids, so an expected pick or stored order is written from the same small
 * number as the input. Sections are looked up by kind, not by position, and a missing section is a
 * result in its own right. The last test checks only the reordering of a list of ids.
 */
#include "Home/Sidebar/HomeSidebarRows.h"

#include <gtest/gtest.h>

using namespace vantel;
using namespace std::chrono_literals;

namespace {

// Pads n to twelve decimal digits, so 99 ends the id in 000000000099. The same n gives the same id
// on each call, which lets input and expectation name a record independently.
QUuid uuid(int n) {
    return QUuid(QStringLiteral("00000000-0000-0000-0000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

// The item count is n as well, so a row's badge shows which company it came from. A day of 10
// becomes 240 hours of wall time; without a day lastMailDate is left as ThreadSummary starts it.
ThreadSummary company(int n, const QString& name, std::optional<int> day) {
    ThreadSummary thread;
    thread.id = uuid(n);
    thread.name = name;
    thread.itemCount = n;
    if (day) thread.lastMailDate = Clock::WallTime(std::chrono::hours(24 * *day));
    return thread;
}

ChainRecord list(int n, const QString& name, int count = 0) {
    ChainRecord record;
    record.id = uuid(n);
    record.name = name;
    record.itemCount = count;
    return record;
}

SavedViewRecord view(int n, const QString& name) {
    SavedViewRecord record;
    record.id = uuid(n);
    record.name = name;
    return record;
}

QStringList rowTitles(const std::vector<SidebarRow>& rows) {
    QStringList out;
    for (const SidebarRow& row : rows) out << row.title;
    return out;
}

// Returns a copy of the first section of that kind, or nullopt. The copy lets callers pass the
// temporary result of sections() and still read rows from what comes back.
std::optional<SidebarSection> sectionOf(const std::vector<SidebarSection>& sections,
                                        SidebarSection::Kind kind) {
    for (const SidebarSection& section : sections)
        if (section.kind == kind) return section;
    return std::nullopt;
}

QString id(int n) {
    return HomeSidebarRows::idText(uuid(n));
}

}  // namespace

// An even number of tiles fills rows of two. With an odd number Today takes the whole first row
// and the others pair up from row 1: with Pinned hidden, Waiting lands at (1, 0) and Companies at
// (1, 1).
TEST(SidebarTiles, GridOfFourThreeAndOneWithTodaySpanningAnOddCount) {
    struct Case {
        QString hidden;
        QStringList titles;
        // Per tile: row, column, spans.
        std::vector<std::tuple<int, int, bool>> places;
    };
    // The last case holds blank entries, an unknown name and Waiting with a capital; none of them
    // hides a tile, so names have to match exactly, case included.
    const std::vector<Case> cases{
        {"",
         {"Today", "Waiting", "Pinned", "Companies"},
         {{0, 0, false}, {0, 1, false}, {1, 0, false}, {1, 1, false}}},
        {"pinned", {"Today", "Waiting", "Companies"}, {{0, 0, true}, {1, 0, false}, {1, 1, false}}},
        {"waiting,pinned,companies", {"Today"}, {{0, 0, true}}},
        // Absent from the key: the default hides only smart places, so all four show.
        {SidebarPlace::defaultHidden(),
         {"Today", "Waiting", "Pinned", "Companies"},
         {{0, 0, false}, {0, 1, false}, {1, 0, false}, {1, 1, false}}},
        {",,bogus,Waiting,",
         {"Today", "Waiting", "Pinned", "Companies"},
         {{0, 0, false}, {0, 1, false}, {1, 0, false}, {1, 1, false}}},
    };
    for (const Case& c : cases) {
        HomeSidebarInputs in;
        in.hiddenText = c.hidden;
        const auto tiles = HomeSidebarRows::tiles(in);
        QStringList shown;
        for (const SidebarTile& tile : tiles) shown << tile.title;
        EXPECT_EQ(shown, c.titles) << c.hidden.toStdString();
        // Stops the test on a mismatch, because the loop uses one index for both vectors.
        ASSERT_EQ(tiles.size(), c.places.size());
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            const auto [row, column, spans] = c.places[i];
            EXPECT_EQ(tiles[i].spans, spans) << c.hidden.toStdString() << " tile " << i;
            // A spanning tile's row and column are not compared, so the zeros beside true in the
            // table are fillers.
            if (!spans) {
                EXPECT_EQ(tiles[i].row, row) << c.hidden.toStdString() << " tile " << i;
                EXPECT_EQ(tiles[i].column, column) << c.hidden.toStdString() << " tile " << i;
            }
        }
    }
}

// A count of zero leaves the label as the bare title, as for Today; the other counts follow after
// a comma, as in Waiting, 3.
TEST(SidebarTiles, CountsBadgesAndLabels) {
    HomeSidebarInputs in;
    in.hiddenText = "";
    in.todayCount = 0;
    in.waitingCount = 3;
    in.pinnedCount = 1;
    in.companiesCount = 12;
    const auto tiles = HomeSidebarRows::tiles(in);
    ASSERT_EQ(tiles.size(), 4u);
    EXPECT_EQ(tiles[0].accessibleLabel(), "Today");
    EXPECT_EQ(tiles[1].accessibleLabel(), "Waiting, 3");
    EXPECT_EQ(tiles[2].accessibleLabel(), "Pinned, 1");
    EXPECT_EQ(tiles[3].accessibleLabel(), "Companies, 12");
    EXPECT_EQ(tiles[3].section, HomeModel::Section::threads);
    EXPECT_FALSE(tiles[0].hides.has_value());
    EXPECT_EQ(tiles[3].hides, SidebarPlace{SidebarPlace::Case::companies});
    EXPECT_EQ(tiles[1].symbol, "hourglass");
}

// Days 30, 30, 25, 20 and 10 make the cut; Elm at 5 and Fir at 1 fall off the end, and the undated
// company is left out. Birch comes before Dune on the shared day 30 because it stands earlier in
// the input.
TEST(SidebarRows, RecentKeepsFiveNewestDatedCompaniesAndTiesKeepModelOrder) {
    HomeSidebarInputs in;
    in.threads = {company(1, "Undated", std::nullopt),
                  company(2, "Acme", 10),
                  company(3, "Birch", 30),
                  company(4, "Cedar", 20),
                  company(5, "Dune", 30),
                  company(6, "Elm", 5),
                  company(7, "Fir", 1),
                  company(8, "Gale", 25)};
    EXPECT_EQ(rowTitles(sectionOf(HomeSidebarRows::sections(in), SidebarSection::Kind::recent)->rows),
              (QStringList{"Birch", "Dune", "Gale", "Cedar", "Acme"}));
    const SidebarRow row = sectionOf(HomeSidebarRows::sections(in), SidebarSection::Kind::recent)->rows[0];
    EXPECT_EQ(row.symbol, "building.2");
    EXPECT_EQ(row.badge, 3);
    EXPECT_EQ(row.help, "Open Birch");
    EXPECT_EQ(row.pick, HomeSidebarPick{SidebarPicks::Thread{uuid(3)}});
    EXPECT_FALSE(row.draggable);

    // With no dated company the section is absent, not returned with no rows.
    in.threads = {company(1, "Undated", std::nullopt)};
    EXPECT_EQ(sectionOf(HomeSidebarRows::sections(in), SidebarSection::Kind::recent), std::nullopt);
}

// The built-in tracker appears when usesInternships is set or when it holds items; with neither it
// is dropped even though it is in the input. When it is used but absent from the input, a row for
// it is made all the same.
TEST(SidebarRows, TrackersFollowUsesInternshipsSharingAndStoredOrder) {
    const TrackerInfo builtIn{TrackerInfo::internshipsID(), "Applications", true, std::nullopt};
    const TrackerInfo mine{uuid(1), "Grants", false, std::nullopt};
    const TrackerInfo shared{uuid(2), "Hiring", false, QString("team-9")};
    struct Case {
        std::vector<TrackerInfo> trackers;
        bool uses;
        // Unset and a list without the tracker's team lead to the same help text, Shared with your
        // team; a match such as team-9 puts the team's name there.
        std::optional<std::vector<SidebarTeam>> teams;
        // Ids of trackers to put first. In the case with ids 2, 99 and 2, Hiring leads, the
        // unknown 99 and the repeat add nothing, and the two trackers not named follow in input
        // order.
        QString order;
        QStringList titles;
        QStringList symbols;
        QStringList helps;
        bool holds = false;  // the built-in tracker holds items
    };
    const std::vector<Case> cases{
        {{}, false, {}, "", {}, {}, {}},
        {{builtIn, mine},
         false,
         {},
         "",
         {"Applications", "Grants"},
         {"briefcase", "square.stack.3d.up"},
         {"", ""},
         true},
        {{}, true, {}, "", {"Applications"}, {"briefcase"}, {""}},
        {{builtIn, mine, shared},
         false,
         {},
         "",
         {"Grants", "Hiring"},
         {"square.stack.3d.up", "person.2"},
         {"", "Shared with your team"}},
        {{builtIn, mine, shared},
         true,
         std::vector<SidebarTeam>{{"team-9", "Design"}},
         id(2) + "," + id(99) + "," + id(2),
         {"Hiring", "Applications", "Grants"},
         {"person.2", "briefcase", "square.stack.3d.up"},
         {"Shared with Design", "", ""}},
        {{shared},
         false,
         std::vector<SidebarTeam>{{"other", "Other"}},
         "",
         {"Hiring"},
         {"person.2"},
         {"Shared with your team"}},
    };
    for (const Case& c : cases) {
        HomeSidebarInputs in;
        in.trackers = c.trackers;
        in.usesInternships = c.uses;
        in.internshipsHoldItems = c.holds;
        in.teams = c.teams;
        in.trackerOrder = c.order;
        const auto section = sectionOf(HomeSidebarRows::sections(in), SidebarSection::Kind::trackers);
        if (c.titles.isEmpty()) {
            EXPECT_EQ(section, std::nullopt);
            continue;
        }
        ASSERT_NE(section, std::nullopt);
        QStringList symbols, helps;
        for (const SidebarRow& row : section->rows) {
            symbols << row.symbol;
            helps << row.help;
            EXPECT_EQ(row.accessibilityHint, row.help);
            EXPECT_TRUE(row.draggable);
            EXPECT_EQ(row.badge, 0);
        }
        EXPECT_EQ(rowTitles(section->rows), c.titles);
        EXPECT_EQ(symbols, c.symbols);
        EXPECT_EQ(helps, c.helps);
    }
    HomeSidebarInputs none;
    none.usesInternships = true;
    EXPECT_EQ(sectionOf(HomeSidebarRows::sections(none), SidebarSection::Kind::trackers)->rows[0].pick,
              HomeSidebarPick{SidebarPicks::Tracker{TrackerInfo::internshipsID()}});
}

// The header is Lists as soon as there is a list, a saved view or the advanced setting, and Review
// otherwise. Smart places come after the lists and views whatever the stored order says, and the
// section is returned even when it has no rows.
TEST(SidebarRows, ListsOrReviewWithSmartPlacesAndOrderTexts) {
    struct Case {
        const char* name;
        std::vector<ChainRecord> lists;
        std::vector<SavedViewRecord> views;
        bool advanced;
        QString hidden;
        QString order;
        QString header;
        QStringList titles;
    };
    // In the last case the order reads 3, 77, blank, 1, 3, 2. That gives Hot, Apply and Read; New,
    // which the order doesn't name, follows them, and the visible smart places close the section.
    const std::vector<Case> cases{
        {"nothing",
         {},
         {},
         false,
         SidebarPlace::defaultHidden(),
         "",
         "Review",
         {"No Reply in 7 Days", "Weekly Review"}},
        {"all smart places hidden",
         {},
         {},
         false,
         "openChecklist,notedNotTagged,quiet,weeklyReview",
         "",
         "Review",
         {}},
        {"advanced alone",
         {},
         {},
         true,
         "",
         "",
         "Lists",
         {"Open Checklist Items", "Noted but Not Tagged", "No Reply in 7 Days", "Weekly Review"}},
        {"lists before views",
         {list(1, "Apply"), list(2, "Read")},
         {view(3, "Hot")},
         false,
         "quiet,weeklyReview",
         "",
         "Lists",
         {"Apply", "Read", "Hot", "Open Checklist Items", "Noted but Not Tagged"}},
        {"stored order interleaves, deleted and repeated ids ignored",
         {list(1, "Apply"), list(2, "Read"), list(4, "New")},
         {view(3, "Hot")},
         false,
         SidebarPlace::defaultHidden(),
         id(3) + "," + id(77) + ",," + id(1) + "," + id(3) + "," + id(2),
         "Lists",
         {"Hot", "Apply", "Read", "New", "No Reply in 7 Days", "Weekly Review"}},
    };
    for (const Case& c : cases) {
        HomeSidebarInputs in;
        in.collections = c.lists;
        in.savedViews = c.views;
        in.advanced = c.advanced;
        in.hiddenText = c.hidden;
        in.listOrder = c.order;
        const auto section = sectionOf(HomeSidebarRows::sections(in), SidebarSection::Kind::lists);
        ASSERT_NE(section, std::nullopt) << c.name;
        EXPECT_EQ(section->header, c.header) << c.name;
        EXPECT_EQ(rowTitles(section->rows), c.titles) << c.name;
    }

    HomeSidebarInputs in;
    in.collections = {list(1, "Empty", 0), list(2, "Full", 4)};
    in.savedViews = {view(3, "Hot")};
    const auto rows = sectionOf(HomeSidebarRows::sections(in), SidebarSection::Kind::lists)->rows;
    EXPECT_EQ(rows[0].badge, 0);
    EXPECT_EQ(rows[1].badge, 4);
    EXPECT_EQ(rows[1].symbol, "list.bullet");
    EXPECT_EQ(rows[2].symbol, "line.3.horizontal.decrease.circle");
    EXPECT_EQ(rows[2].pick, HomeSidebarPick{SidebarPicks::View{uuid(3)}});
    EXPECT_TRUE(rows[2].draggable);
    const SidebarRow& quiet = rows[3];
    EXPECT_EQ(quiet.kind, SidebarRow::Kind::smartPlace);
    EXPECT_EQ(quiet.symbol, "hourglass");
    EXPECT_EQ(quiet.badge, 0);
    EXPECT_FALSE(quiet.draggable);
    EXPECT_EQ(quiet.pick, HomeSidebarPick{SidebarPicks::Smart{SmartFilter{SmartFilter::Case::quiet}}});
    EXPECT_EQ(quiet.help,
              "Open or waiting emails from companies whose latest email is more than 7 days old.");
}

TEST(SidebarRows, TagsOnlyWhenThereAreSomeAndCollapsible) {
    HomeSidebarInputs in;
    EXPECT_EQ(sectionOf(HomeSidebarRows::sections(in), SidebarSection::Kind::tags), std::nullopt);
    TagRecord tag;
    tag.id = uuid(5);
    tag.name = "Urgent";
    tag.emailCount = 2;
    in.tags = {tag};
    const auto tags = sectionOf(HomeSidebarRows::sections(in), SidebarSection::Kind::tags);
    ASSERT_NE(tags, std::nullopt);
    EXPECT_TRUE(tags->collapsible);
    EXPECT_EQ(tags->rows[0].symbol, "tag.fill");
    EXPECT_FALSE(tags->rows[0].tagColor.has_value());
    EXPECT_EQ(tags->rows[0].badge, 2);
    EXPECT_EQ(tags->rows[0].pick, HomeSidebarPick{SidebarPicks::Tag{uuid(5)}});
}

// The destination counts positions in the list as it was before the move. Moving A from 0 to 2
// puts it in front of C: once A is taken out that slot is index 1, which gives B, A, C, D. With
// four ids, 4 is the largest destination and means the end.
TEST(SidebarRows, DragsMoveInsideASectionAndRefuseEverythingElse) {
    const QStringList ids{"A", "B", "C", "D"};
    struct Case {
        std::vector<int> offsets;
        int destination;
        std::optional<QStringList> result;
    };
    // A move onto its own place, 1 to 1, is accepted and returns the ids unchanged; nullopt is
    // kept for offsets or destinations out of range and for an empty set of offsets.
    const std::vector<Case> cases{
        {{3}, 0, QStringList{"D", "A", "B", "C"}},
        {{0}, 4, QStringList{"B", "C", "D", "A"}},
        {{0}, 2, QStringList{"B", "A", "C", "D"}},
        {{1, 2}, 0, QStringList{"B", "C", "A", "D"}},
        {{1}, 1, QStringList{"A", "B", "C", "D"}},
        {{4}, 0, std::nullopt},  // a row from outside the section
        {{0}, 5, std::nullopt},  // past the section's end
        {{}, 0, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(HomeSidebarRows::moved(ids, c.offsets, c.destination), c.result);
}
