// The words of the tracker item page, by tables.
#include "Home/Views/Tracker/DeadlineText.h"
#include "Home/Views/Tracker/ItemProgressText.h"
#include "Home/Views/Tracker/TrackerItemWords.h"

#include <gtest/gtest.h>

namespace vantel::test {
namespace {

using namespace TrackerItemWords;

// Checks the item page's wording functions by passing in small hand-made values and comparing the
// exact strings that come back. No model or store is involved: locale, time zone and environment
// are arguments, so the machine's own settings do not affect the results. ItemProgressText is also
// constructed, to compare its labels with the words it computes.
TEST(TrackerItemWords, KindAndNameWordsFollowTheTracker) {
    EXPECT_EQ(kindWord(true), "application");
    EXPECT_EQ(kindWord(false), "item");
    EXPECT_EQ(nameWord(true), "Role");
    EXPECT_EQ(nameWord(false), "Name");
}

TEST(TrackerItemWords, Headings) {
    // Builds a checklist of total entries with the first done of them ticked; done must not exceed
    // total, or the index runs past the end.
    const auto steps = [](int done, int total) {
        std::vector<ChecklistEntry> list(static_cast<std::size_t>(total));
        for (int i = 0; i < done; ++i) list[static_cast<std::size_t>(i)].done = true;
        return list;
    };
    // An empty checklist gets the bare heading, not "0 of 0".
    EXPECT_EQ(checklistHeading(steps(0, 0)), "Checklist");
    EXPECT_EQ(checklistHeading(steps(2, 5)), "Checklist · 2 of 5");
    EXPECT_EQ(peopleHeading(1), "People · 1 person wrote");
    EXPECT_EQ(peopleHeading(2), "People · 2 people wrote");
    // Zero takes the plural, so 1 is the single case with "person".
    EXPECT_EQ(peopleHeading(0), "People · 0 people wrote");
    EXPECT_EQ(asksLabel({"Transcript", "Portfolio"}), "They're asking for: Transcript, Portfolio");
}

TEST(TrackerItemWords, DueButtonAndCalendarOffer) {
    ApplicationSummary item;
    item.id = QUuid::createUuid();
    EXPECT_EQ(dueButtonTitle(item), "Set Due Date…");
    EXPECT_FALSE(offersCalendar(item, {}));
    // The date is a default WallTime, so what decides the offer is whose value it is, not when it
    // falls.
    ItemFieldDate other{QUuid::createUuid(), QUuid::createUuid(), "Start", Clock::WallTime{}};
    EXPECT_FALSE(offersCalendar(item, {other}));  // another item's date
    ItemFieldDate own = other;
    own.item = item.id;
    // The list is searched for a match: the foreign value in front of the item's own one does not
    // stop the offer, and the item still has no deadline here.
    EXPECT_TRUE(offersCalendar(item, {other, own}));  // only a date-field value
    // From here the deadline alone is enough, with no date fields at all.
    item.deadline = Clock::WallTime(std::chrono::seconds(1'800'000'000));
    EXPECT_EQ(dueButtonTitle(item), "Change…");
    EXPECT_TRUE(offersCalendar(item, {}));
}

TEST(TrackerItemWords, CurrencyFollowsTheLocaleThenTheEnvironmentElseNone) {
    const auto environment = [](std::initializer_list<std::pair<QString, QString>> values) {
        QProcessEnvironment made;
        for (const auto& [name, value] : values) made.insert(name, value);
        return made;
    };
    EXPECT_EQ(currencyCode(QLocale(QLocale::English, QLocale::UnitedStates), environment({})), "USD");
    EXPECT_EQ(currencyCode(QLocale(QLocale::German, QLocale::Germany), environment({})), "EUR");
    // C.UTF-8 names no country: the environment's other locales may.
    EXPECT_EQ(currencyCode(QLocale::c(), environment({{"LANG", "C.UTF-8"}, {"LC_MONETARY", "en_GB.UTF-8"}})),
              "GBP");
    // The part after @ does not matter: the country DE gives EUR.
    EXPECT_EQ(currencyCode(QLocale::c(), environment({{"LC_ALL", "de_DE@euro"}})), "EUR");
    // With no country to be found the code is empty; no default currency is put in its place.
    EXPECT_EQ(currencyCode(QLocale::c(), environment({{"LANG", "C.UTF-8"}})), "");
    EXPECT_EQ(currencyCode(QLocale::c(), environment({})), "");
}

TEST(TrackerItemWords, MergeConfirmation) {
    ApplicationSummary source, target;
    // Both items share a company, so the role is what tells them apart in the title and message.
    source.companyName = target.companyName = "Acme";
    source.role = "Analyst";
    target.role = "Senior Analyst";
    source.emailCount = 3;
    EXPECT_EQ(mergeTitle(source, target), "Merge “Acme · Analyst” into “Acme · Senior Analyst”?");
    EXPECT_EQ(mergeMessage(source, target, false),
              "The 3 emails, checklist and history of “Acme · Analyst” move into “Acme · Senior Analyst”. "
              "“Acme · Analyst” is removed. This can't be undone.");
    // The opening follows the count: 3 gives "The 3 emails", 1 gives "The email" without a number,
    // and 0 leaves emails out and joins the rest with "and".
    source.emailCount = 1;
    EXPECT_TRUE(mergeMessage(source, target, true).startsWith("The email, checklist"));
    // Passing true adds the sentence about later emails and moves the undo warning into it, in
    // place of the separate "This can't be undone."
    EXPECT_TRUE(mergeMessage(source, target, true)
                    .endsWith(" Later emails that would have gone to “Acme · Analyst” go to “Acme · Senior "
                              "Analyst”, and this can't be undone."));
    source.emailCount = 0;
    EXPECT_TRUE(mergeMessage(source, target, false).startsWith("The checklist and history"));
}

TEST(ItemProgressText, StepsAndArchive) {
    struct Case {
        int done, total;
        bool archived;
        ItemProgressText::Words words;
    };
    // A total of 0 means no step words at all, while 0 of 2 still shows its count. The archived
    // flag is independent of both.
    const std::vector<Case> cases{
        {0, 0, false, {}},
        {3, 5, false, {"3 of 5", "3 of 5 steps done", false}},
        {0, 2, false, {"0 of 2", "0 of 2 steps done", false}},
        {0, 0, true, {std::nullopt, std::nullopt, true}},
        {1, 4, true, {"1 of 4", "1 of 4 steps done", true}},
    };
    for (const Case& c : cases) {
        ApplicationSummary item;
        item.checklistDone = c.done;
        item.checklistTotal = c.total;
        // A default time is enough: an item counts as archived when the value is present, whatever
        // it holds.
        if (c.archived) item.archivedAt = Clock::WallTime{};
        EXPECT_EQ(ItemProgressText::words(item), c.words) << c.done << "/" << c.total;
        const ItemProgressText view(item);
        // A part with nothing to say has no label, so its accessor returns null and callers must
        // check before using it.
        EXPECT_EQ(view.stepsLabel() != nullptr, c.words.steps.has_value());
        EXPECT_EQ(view.archivedLabel() != nullptr, c.archived);
    }
}

TEST(DeadlineText, Cases) {
    const QTimeZone utc("UTC");
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const Clock::WallTime march5(std::chrono::seconds(1'772'712'000));  // 2026-03-05 12:00 UTC
    using Words = std::pair<QString, QString>;
    EXPECT_EQ(DeadlineText::words(DeadlineState::due(march5), utc, english), Words("Due Mar 5", "Due Mar 5"));
    // In each pair "soon" changes the second string alone: the first stays "Due Mar 5" and the
    // second adds "within a week".
    EXPECT_EQ(DeadlineText::words(DeadlineState::soon(march5), utc, english),
              Words("Due Mar 5", "Due Mar 5, within a week"));
    // Once passed, the date is dropped from both strings; with no deadline both are empty.
    EXPECT_EQ(DeadlineText::words(DeadlineState::passed(march5), utc, english), Words("Passed", "Passed"));
    EXPECT_EQ(DeadlineText::words(DeadlineState::none(), utc, english), Words());
}

}  // namespace
}  // namespace vantel::test
