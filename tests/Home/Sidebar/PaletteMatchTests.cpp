/*
 * Searches a small list of palette entries and checks which ones are shown, in what order, and how
 * many are left out by the limit. Two helpers turn titles into entries and results back into
 * titles, so the cases can be written as plain lists. Most rules are checked on the plain search;
 * the search over a prepared list is then only compared with it, query by query. The recent
 * choices are static state shared by the whole process, so their test clears them before and
 * after.
 */
#include "Home/Sidebar/PaletteMatch.h"

#include <gtest/gtest.h>

using namespace vantel;

namespace {

// Each id is the title with id- in front, which lets a case name a recent entry by its title.
std::vector<PaletteItem> entries(const QStringList& titles) {
    std::vector<PaletteItem> out;
    for (const QString& title : titles)
        out.push_back({QStringLiteral("id-") + title, title, QStringLiteral("Kind"), {}, {}});
    return out;
}

QStringList titles(const PaletteMatch::Result& result) {
    QStringList out;
    for (const PaletteItem& item : result.shown) out << item.title;
    return out;
}

// There are ten entries, two more than the limit of eight used below, so a blank query reports 2
// left out. The order matters: Report a Problem… stands before Problems, so only the rule that a
// title beginning with the query goes first can swap them.
const QStringList places{"Today",
                         "Waiting",
                         "Pinned",
                         "Companies",
                         "New Note",
                         "Customize Today…",
                         "Edit Sidebar…",
                         "Mail Connection Diagnostics…",
                         "Report a Problem…",
                         "Problems"};

}  // namespace

TEST(PaletteMatchTest, OrdersMatchesAsTheEntriesAndQueryGiveThem) {
    struct Case {
        const char* query;
        QStringList recent;
        QStringList shown;
        int more;
    };
    const std::vector<Case> cases{
        // Blank: recents first (most recent first, unknown ids skipped), then the rest in order.
        {"",
         {"id-Pinned", "id-gone", "id-Today"},
         {"Pinned", "Today", "Waiting", "Companies", "New Note", "Customize Today…", "Edit Sidebar…",
          "Mail Connection Diagnostics…"},
         2},
        {" \t ",
         {},
         {"Today", "Waiting", "Pinned", "Companies", "New Note", "Customize Today…", "Edit Sidebar…",
          "Mail Connection Diagnostics…"},
         2},
        // Case is ignored, accents are not.
        {"TODAY", {"id-Customize Today…"}, {"Today", "Customize Today…"}, 0},
        {"é", {}, {}, 0},
        // Only the tag's title begins with the query: it comes before the earlier action.
        {"problem", {}, {"Problems", "Report a Problem…"}, 0},
        // Two spaces still match both words, but the title does not begin with the text.
        {"new  note", {}, {"New Note"}, 0},
        {"note new", {}, {"New Note"}, 0},
        {"  note ", {}, {"New Note"}, 0},
        {"zzz", {}, {}, 0},
    };
    for (const Case& c : cases) {
        // The recents reorder the entries for a blank query. For TODAY, the recent Customize
        // Today… still comes after Today, whose title begins with the query.
        const auto result = PaletteMatch::search(entries(places), QString::fromUtf8(c.query), 8, c.recent);
        EXPECT_EQ(titles(result), c.shown) << c.query;
        EXPECT_EQ(result.more, c.more) << c.query;
    }
}

TEST(PaletteMatchTest, CountsWhatIsLeftOutBeyondTheLimit) {
    QStringList eight, nine;
    // The numbers 0 to 7 go into the first list and 8 into the second, which then becomes all
    // nine. Exactly eight matches leave nothing out; nine leave out one.
    for (int i = 0; i < 9; ++i) (i < 8 ? eight : nine) << QStringLiteral("Acme %1").arg(i);
    nine = eight + nine;
    EXPECT_EQ(PaletteMatch::search(entries(eight), "acme", 8, {}).more, 0);
    const auto overflowing = PaletteMatch::search(entries(nine), "acme", 8, {});
    EXPECT_EQ(overflowing.shown.size(), 8u);
    EXPECT_EQ(overflowing.more, 1);
}

TEST(PaletteMatchTest, TrimsSpacesAndTabsButKeepsLineBreaks) {
    EXPECT_EQ(PaletteMatch::trimmed(QStringLiteral("  note ")), QStringLiteral("note"));
    // A no-break space and an em space are trimmed too, not just the ASCII ones. QString::trimmed
    // would not do here, as it also strips the line breaks kept in the next check.
    EXPECT_EQ(PaletteMatch::trimmed(QString::fromUtf8("\t\u00A0note\u2003")), QStringLiteral("note"));
    EXPECT_EQ(PaletteMatch::trimmed(QStringLiteral("\nnote\n")), QStringLiteral("\nnote\n"));
}

TEST(PaletteRecentsTest, MovesAChoiceToTheFrontAndKeepsTwelve) {
    PaletteRecents::clear();
    for (int i = 1; i <= 12; ++i) PaletteRecents::note(QString::number(i));
    // The list is full at this point. Choosing 3 again must move it rather than add it, or an
    // older choice would be pushed out.
    PaletteRecents::note(QStringLiteral("3"));
    EXPECT_EQ(PaletteRecents::ids().size(), 12);
    EXPECT_EQ(PaletteRecents::ids().front(), QStringLiteral("3"));
    EXPECT_EQ(PaletteRecents::ids().count(QStringLiteral("3")), 1);
    // The thirteenth distinct choice drops the oldest.
    PaletteRecents::note(QStringLiteral("13"));
    EXPECT_EQ(PaletteRecents::ids().size(), 12);
    EXPECT_FALSE(PaletteRecents::ids().contains(QStringLiteral("1")));
    EXPECT_EQ(PaletteRecents::ids().front(), QStringLiteral("13"));
    PaletteRecents::clear();
}

TEST(PaletteMatchTest, IgnoresCaseButNotAccents) {
    const auto items = entries({QString::fromUtf8("Café Nord")});
    // Letters are lowercased but keep their accents, so e and é remain different.
    EXPECT_TRUE(PaletteMatch::search(items, QStringLiteral("cafe"), 8, {}).shown.empty());
    EXPECT_EQ(PaletteMatch::search(items, QString::fromUtf8("CAFÉ"), 8, {}).shown.size(), 1u);
    // Lowercasing, not case folding: the Kelvin sign lowercases to k; a long s stays itself.
    EXPECT_EQ(PaletteMatch::search(entries({QString::fromUtf8("\u212Ailn")}), "kiln", 8, {}).shown.size(),
              1u);
    // Case folding would turn the long s into s and make this match.
    EXPECT_TRUE(PaletteMatch::search(entries({"Seed"}), QString::fromUtf8("\u017Feed"), 8, {}).shown.empty());
}

TEST(PaletteMatchTest, KeystrokesOverOnePreparedListMatchAsAFreshSearchDoes) {
    // Each keystroke narrows the previous one's matches; a deleted letter or a new text
    // looks at every entry again.
    const auto items =
        entries(places + QStringList{"Note Two", "Notebook", QString::fromUtf8("\u212Aey Notes")});
    // One prepared list serves the whole loop, because the matches of one query are the starting
    // point of the next. Made anew for each query, it would have nothing to narrow.
    const PaletteMatch::Prepared prepared(items);
    const char* typed[] = {"n",  "no",   "not", "note",  "note ", "note t", "note tw", "note t",
                           "no", "note", "kEY", "key n", "e",     "ed",     "",        "today"};
    for (const char* query : typed) {
        // The limit of 3 is smaller than the number of matches for no, which include New Note,
        // Note Two, Notebook and Key Notes. Narrowing must start from all the matches, not from
        // the three shown, or the titles and the count would drift from the fresh search.
        const auto narrowed = PaletteMatch::search(items, prepared, QString::fromUtf8(query), 3, {});
        const auto fresh = PaletteMatch::search(items, QString::fromUtf8(query), 3, {});
        EXPECT_EQ(titles(narrowed), titles(fresh)) << query;
        EXPECT_EQ(narrowed.more, fresh.more) << query;
    }
}
