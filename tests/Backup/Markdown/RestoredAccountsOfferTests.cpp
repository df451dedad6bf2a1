/*
 * Runs the offer to link restored notes to this computer's mail accounts, from the alert to the
 * saved set of adoptable accounts. Each fixture starts with one note under account A and one under
 * B. A test then passes in a scripted list of the accounts present here and a scripted button. The
 * database folder and the defaults outlive the store and preferences objects built on them, so a
 * test can rebuild those two to imitate a relaunch.
 */
#include "Backup/RestoredAccounts.h"
#include "Doubles/InMemoryDefaults.h"
#include "Mail/ScanError.h"
#include "MarkdownTestSupport.h"
#include "Notes/Stores/NoteStore.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace vantel::test {
namespace {

// Returns the same answer until a test changes it, and keeps each alert so that tests can count
// them and read their wording.
class ScriptedAlerts final : public Alerting {
public:
    int answer = 0;
    std::vector<Alert> asked;
    int ask(const Alert& alert) override {
        asked.push_back(alert);
        return answer;
    }
};

ResolvedIdentity rfcOf(const QString& account, const QString& id) {
    return {MessageIdentity::rfc(account, id), std::nullopt};
}

// The keys live in the closure and not in the coroutine frame, so the callable must outlive a task
// that has yet to read them.
RestoredAccounts::Live listing(QStringList keys) {
    return [keys]() -> QCoro::Task<QStringList> { co_return keys; };
}

RestoredAccounts::Live mailNotRunning() {
    return []() -> QCoro::Task<QStringList> {
        // The co_return after the throw is never reached, but it makes the lambda a coroutine: the
        // exception then surfaces when the task is awaited, not from the call itself.
        throw ScanError::mailNotRunning();
        co_return QStringList{};
    };
}

class RestoredAccountsOffer : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the folder goes after the store that has its
    // database open there, and the defaults after the preferences that use them.
    TemporaryFolder folder;
    InMemoryDefaults defaults;
    std::unique_ptr<PreferencesStore> preferences = std::make_unique<PreferencesStore>(defaults);
    ScriptedAlerts alerts;
    std::unique_ptr<NoteStoreActor> store;

    // Notes under accounts A and B, as a restore from another computer leaves them.
    void SetUp() override {
        auto notes = std::make_unique<NoteStore>(folder.file("vantel.sqlite"));
        notes->save("from A", rfcOf("A", "a@x"));
        notes->save("from B", rfcOf("B", "b@x"));
        store = std::make_unique<NoteStoreActor>(std::move(notes));
    }
    void offer(RestoredAccounts::Live live) {
        await(RestoredAccounts::offer(*store, *preferences, alerts, std::move(live), [this] { ++linked; }));
    }
    int linked = 0;  // times the note window was told the link is made
    std::set<QString> adoptable() const { return preferences->adoptableAccounts(); }
};

TEST_F(RestoredAccountsOffer, AsksAboutForeignAccountsAndLinksOnlyThem) {
    offer(listing({"A"}));
    ASSERT_EQ(alerts.asked.size(), 1u);
    EXPECT_EQ(alerts.asked[0].message,
              QString("Link the restored notes to this computer\u2019s Mail Stand-in?"));
    EXPECT_EQ(alerts.asked[0].buttons, (QStringList{"Link Notes", "Not Now"}));
    EXPECT_EQ(adoptable(), std::set<QString>{"B"});
    EXPECT_EQ(linked, 1);
}

TEST_F(RestoredAccountsOffer, StaysQuietWhenEveryAccountIsHereOrMailCannotBeAsked) {
    // " A\n" still counts as A, so listed keys are compared without surrounding whitespace. C has
    // no notes here and changes nothing.
    offer(listing({" A\n", "B", "C"}));
    offer(mailNotRunning());
    EXPECT_TRUE(alerts.asked.empty());
    EXPECT_TRUE(adoptable().empty());
}

TEST_F(RestoredAccountsOffer, IgnoresListedKeysThatCannotBeAccounts) {
    const QString tooLong(129, 'B');
    const auto others = await(RestoredAccounts::foreign(QSet<QString>{"A", "B", tooLong, "C\tD"},
                                                        listing({"A", "B\u0001", tooLong, "C\tD"})));
    EXPECT_EQ(others, (QSet<QString>{"B", tooLong, "C\tD"}));
    EXPECT_EQ(await(RestoredAccounts::foreign(QSet<QString>{"A"}, listing({}))), QSet<QString>{"A"});
}

TEST_F(RestoredAccountsOffer, NotNowChangesNothingAndTheNextRestoreAsksAgain) {
    alerts.answer = 1;
    offer(listing({"A"}));
    EXPECT_TRUE(adoptable().empty());
    EXPECT_EQ(linked, 0);
    // Neither button has index -1, and it links nothing, just like Not Now.
    alerts.answer = -1;
    offer(listing({"A"}));
    EXPECT_EQ(alerts.asked.size(), 2u);
    EXPECT_TRUE(adoptable().empty());
}

TEST_F(RestoredAccountsOffer, MergesWithAnEarlierSet) {
    preferences->setAdoptableAccounts({"OLD"});
    offer(listing({"A"}));
    EXPECT_EQ(adoptable(), (std::set<QString>{"B", "OLD"}));
}

// The store adopts the restored note when this computer's account selects its email, and
// the preferences follow; a relaunch hands the stored set to the store again.
TEST_F(RestoredAccountsOffer, LinkReachesTheStoreAndThePreferencesAcrossALaunch) {
    offer(listing({"A"}));
    ASSERT_EQ(adoptable(), std::set<QString>{"B"});

    // Closes the first store before a second one opens the same file.
    store.reset();
    preferences = std::make_unique<PreferencesStore>(defaults);  // the next launch
    store = std::make_unique<NoteStoreActor>(std::make_unique<NoteStore>(folder.file("vantel.sqlite")));
    RestoredAccounts::relink(*store, *preferences);

    const auto adopted = await(store->note(rfcOf("HERE", "b@x")));
    ASSERT_TRUE(adopted);
    EXPECT_EQ(adopted->content, "from B");
    EXPECT_EQ(await(store->note(rfcOf("HERE", "a@x"))), std::nullopt);  // A was never adoptable

    // Account B shows up here after all: the store drops it and the preferences follow.
    EXPECT_EQ(await(store->note(rfcOf("B", "new@x"))), std::nullopt);
    // The preferences may follow only once queued events run, so this gives them up to 20 passes
    // and stops as soon as the set is empty.
    for (int i = 0; i < 20 && !adoptable().empty(); ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(adoptable().empty());
}

}  // namespace
}  // namespace vantel::test
