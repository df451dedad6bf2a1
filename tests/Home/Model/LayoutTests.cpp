// The stored Home layout texts: Today sections, hidden sidebar places, row orders.
#include "Home/Model/HomeLayout.h"

#include <gtest/gtest.h>

namespace vantel::test {
namespace {

// "name" for a shown entry, "-name" for a hidden one: the layout written compactly.
QString spelled(const std::vector<TodaySection::Entry>& layout) {
    return TodaySection::encode(layout);
}

// Spelled out by hand rather than taken from the code under test: six sections shown, then three
// hidden.
const QString defaultLayout =
    "reminders,due,deadlines,waitingLong,todos,recentlyNoted,-pinned,-recentlyViewed,-quiet";

// The first mention of a name wins, with its own visibility. Unknown, empty or inexactly written
// names are dropped, and unnamed sections follow with their default visibility. In
// "due,-due,inbox,,quiet", "-due" repeats, "inbox" is unknown and one entry is empty, which leaves
// due and quiet, both shown, ahead of the other seven.
TEST(TodaySectionLayout, DecodesNamedSectionsFirstThenTheRestInDefaultOrder) {
    const struct {
        const char* text;
        QString layout;
    } cases[] = {
        {"", defaultLayout},
        {"-due,reminders",
         "-due,reminders,deadlines,waitingLong,todos,recentlyNoted,-pinned,-recentlyViewed,-quiet"},
        {"due,-due,inbox,,quiet",
         "due,quiet,reminders,deadlines,waitingLong,todos,recentlyNoted,-pinned,-recentlyViewed"},
        {"Due, due,--due", defaultLayout},
        {"-pinned,pinned,recentlyViewed",
         "-pinned,recentlyViewed,reminders,due,deadlines,waitingLong,todos,recentlyNoted,-quiet"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto layout = TodaySection::decode(c.text);
        // Whatever the text, each section comes back, so a stored layout can't lose one.
        EXPECT_EQ(layout.size(), 9u);
        EXPECT_EQ(spelled(layout), c.layout);
        EXPECT_EQ(TodaySection::decode(TodaySection::encode(layout)), layout) << "a layout survives its text";
    }
}

TEST(SidebarPlaces, HiddenPlacesAreWrittenInDeclarationOrder) {
    // Given in the reverse of the expected order, to show that the output doesn't follow the
    // input.
    EXPECT_EQ(SidebarPlace::encode({SidebarPlace{SidebarPlace::Case::notedNotTagged},
                                    SidebarPlace{SidebarPlace::Case::openChecklist}}),
              "openChecklist,notedNotTagged");
    EXPECT_EQ(SidebarPlace::encode({}), "");
    // A repeated name counts once and an unknown one is ignored.
    EXPECT_EQ(SidebarPlace::hidden("quiet,unknown,quiet"),
              QSet<SidebarPlace>{SidebarPlace{SidebarPlace::Case::quiet}});
    EXPECT_TRUE(SidebarPlace::hidden("").isEmpty());
    EXPECT_EQ(SidebarPlace::hidden(SidebarPlace::defaultHidden()).size(), 2);
    EXPECT_EQ(SidebarPlace{SidebarPlace::Case::quiet}.title(), "No Reply in 7 Days");
    EXPECT_EQ(SidebarPlace{SidebarPlace::Case::openChecklist}.title(), "Open Checklist Items");
    EXPECT_EQ(SidebarPlace{SidebarPlace::Case::companies}.title(), "Companies");
}

// Names without a row and repeats are skipped: "d,,x,b" picks d and b, then a and c follow in
// their given order. With "x,y" nothing matches and the rows stay as they were.
TEST(SidebarRowOrder, StoredRowsFirstThenTheOthersAsGiven) {
    const struct {
        const char* order;
        QStringList result;
    } cases[] = {
        {"c,a", {"c", "a", "b", "d"}},   {"", {"a", "b", "c", "d"}},       {"x,y", {"a", "b", "c", "d"}},
        {"b,a,b", {"b", "a", "c", "d"}}, {"d,,x,b", {"d", "b", "a", "c"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.order);
        const std::vector<QString> rows{"a", "b", "c", "d"};
        // The callback gives the key looked up in the stored text; here each row is its own key.
        const auto sorted = SidebarOrder::apply(rows, [](const QString& row) { return row; }, c.order);
        EXPECT_EQ(QStringList(sorted.begin(), sorted.end()), c.result);
    }
}

}  // namespace
}  // namespace vantel::test
