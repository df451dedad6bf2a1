/*
 * Checks that email rules act when a message is shown, and once for each pair of rule and email.
 * Showing a message calls the hook the runner attached to. The runner picks the matching rules and
 * sends its work through the fixture's call function to a fake store, which logs every step. A
 * rule whose actions are done is marked in the rules model, so the next showing skips it. Calls
 * can be queued instead of run at once, and drain then works through them together with the Qt
 * event loop.
 */
#include "Doubles/InMemoryDefaults.h"
#include "Doubles/InMemoryNoteStore.h"
#include "Notes/EmailRules/EmailRuleRunner.h"
#include "Notes/Organizer/OrganizerError.h"

#include <QCoreApplication>
#include <QPromise>

#include <gtest/gtest.h>

#include <deque>
#include <map>

using namespace vantel;
using namespace Qt::StringLiterals;

namespace {

// The acting side as the store behaves, with calls that fail on request.
class FakeActing final : public EmailRuleActing {
public:
    QStringList log;                      // every call, in order
    QSet<QString> failing;                // call names that throw, every time
    std::map<QString, QUuid> references;  // Message-ID -> reference
    std::map<QUuid, QStringList> tags;
    std::map<QUuid, std::pair<std::optional<TrackerStatus>, std::optional<QString>>> statuses;
    QSet<QUuid> pins;
    QList<std::optional<Clock::WallTime>> dates;  // the mail date each tag and ensure call had
    QList<std::optional<QString>> senders;        // and the sender

    TagRecord tagEmail(const ResolvedIdentity& message, const std::optional<QString>&, const QString& name,
                       std::optional<Clock::WallTime> mailDate,
                       const std::optional<QString>& sender) override {
        // Recorded before the call can fail, so failed attempts leave their date and sender too.
        dates.append(mailDate);
        senders.append(sender);
        call(u"tag"_s);
        // Comes after the simulated database failure. The two errors differ for the runner: a
        // locked database may work next time, a blank name never will.
        if (name.trimmed().isEmpty()) throw OrganizerError(OrganizerError::Case::invalidName);
        tags[reference(message)].append(name);
        return {};
    }
    QUuid ensureEmail(const ResolvedIdentity& message, const std::optional<QString>&,
                      std::optional<Clock::WallTime> mailDate,
                      const std::optional<QString>& sender) override {
        dates.append(mailDate);
        senders.append(sender);
        call(u"ensure"_s);
        return reference(message);
    }
    std::optional<QString> emailDueDay(const QUuid& email) override {
        call(u"due"_s);
        const auto found = statuses.find(email);
        // No status entry and an entry without a due day both give nullopt. Only an exception
        // tells the caller that the day is unknown.
        return found == statuses.end() ? std::nullopt : found->second.second;
    }
    void setEmailStatus(const std::optional<TrackerStatus>& status, const std::optional<QString>& dueOn,
                        const QUuid& email) override {
        call(u"status"_s);
        // Replaces the status and the due day together, so a caller that wants to keep the day has
        // to read it first and pass it back.
        statuses[email] = {status, dueOn};
    }
    void setPinned(bool pinned, const QUuid& email) override {
        call(u"pin"_s);
        // Unpinning is logged but removes nothing from the set.
        if (pinned) pins.insert(email);
    }

private:
    void call(const QString& name) {
        // Logged before the throw, so the log shows what was tried and not what succeeded.
        log.append(name);
        if (failing.contains(name)) throw OrganizerError::database(5, u"database is locked"_s);
    }
    QUuid reference(const ResolvedIdentity& message) {
        // Needs an identity with a Message-ID, since the value is dereferenced unchecked. The map
        // inserts a null id for a new message, which is then filled in, so tag and ensure agree on
        // one reference per email.
        QUuid& id = references[*message.primary.messageID()];
        if (id.isNull()) id = QUuid::createUuid();
        return id;
    }
};

ResolvedIdentity rfc(const QString& messageID) {
    return {MessageIdentity::rfc(u"acct"_s, messageID), std::nullopt};
}

MessageSummary from(const QString& sender, const QString& subject = u"Hello"_s) {
    MessageSummary summary;
    summary.subject = subject;
    summary.senderAddress = sender;
    // Fixed, so a test can build a second summary and expect the same date.
    summary.date = Clock::WallTime(std::chrono::seconds(1'700'000'000));
    return summary;
}

EmailRule runnerRule(std::optional<QString> tag, std::optional<TrackerStatus> status, bool pin) {
    EmailRule r;
    // Each call makes a new id, and the id is what makes two rules different even if all other
    // fields agree.
    r.id = QUuid::createUuid();
    r.name = u"Recruiting"_s;
    r.senderDomain = u"example.com"_s;
    r.tagName = std::move(tag);
    r.status = status;
    r.pin = pin;
    return r;
}

class Runner : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse: the rules model refers to the
    // defaults, and the runner to the rules.
    FakeActing store;
    InMemoryDefaults defaults;
    EmailRulesModel rules{defaults};
    // Off, store calls run at once. On, they wait in pending until drain, so other work can come
    // in between.
    bool deferred = false;
    std::deque<std::pair<std::function<void(EmailRuleActing&)>, std::shared_ptr<QPromise<void>>>> pending;
    EmailRuleRunner runner{
        rules, [this](std::function<void(EmailRuleActing&)> body) { return call(std::move(body)); }};
    int applied = 0;
    EditorHooks hooks;
    QStringList earlier;

    void SetUp() override {
        // Set before attach, so the tests can see that attaching adds to an existing hook and
        // doesn't replace it.
        hooks.messageShown = [this](const ResolvedIdentity& identity, const MessageSummary&) {
            // A fingerprint identity has no Message-ID: recorded as empty, never dereferenced.
            earlier.append(identity.primary.messageID().value_or(QString()));
        };
        InMemoryNoteStore notes;
        NoteEditorModel editor{notes, MessageIdentityService({false, false})};
        runner.attach(hooks, editor);
        runner.setOnApplied([this] { ++applied; });
    }

    QFuture<void> call(std::function<void(EmailRuleActing&)> body) {
        // Shared, because a queued call needs the promise after this function has returned its
        // future.
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        if (deferred) {
            pending.emplace_back(std::move(body), promise);
        } else {
            finish(body, *promise);
        }
        return promise->future();
    }
    void finish(const std::function<void(EmailRuleActing&)>& body, QPromise<void>& promise) {
        try {
            body(store);
        } catch (...) {
            // The failure travels in the future, so the runner meets it where it awaits the result
            // and not as a throw from the call. The promise is finished either way, or the run
            // would wait forever.
            promise.setException(std::current_exception());
        }
        promise.finish();
    }
    // Runs the waiting calls one by one, letting the runs go on between them.
    void drain() {
        // The limit stops a run that keeps queuing calls from hanging the test.
        for (int guard = 0; guard < 1000; ++guard) {
            QCoreApplication::processEvents();
            if (pending.empty()) {
                // An empty queue may only mean that a run hasn't continued yet, so events are
                // processed once more before it counts as done.
                QCoreApplication::processEvents();
                if (pending.empty()) return;
            }
            // Taken out of the queue before it runs, so calls queued as a result can't disturb it.
            auto [body, promise] = std::move(pending.front());
            pending.pop_front();
            finish(body, *promise);
        }
    }
    void show(const QString& messageID, const QString& sender = u"Ann <ann@example.com>"_s) {
        hooks.messageShown(rfc(messageID), from(sender));
        // Needed even when calls aren't deferred, since the runs go on through the event loop.
        drain();
    }
    // Throws for an email that never got a reference, instead of adding an empty one.
    QUuid email(const QString& messageID) { return store.references.at(messageID); }
};

}  // namespace

TEST_F(Runner, ActsOncePerEmailInOrderAndKeepsEarlierHooks) {
    const EmailRule all = runnerRule(u"Recruiting"_s, TrackerStatus::waiting, true);
    rules.save(all);
    show(u"a@x"_s);
    EXPECT_EQ(earlier, QStringList{u"a@x"_s});
    // Ensure comes before the status and pin because both need the email's reference, and the due
    // day is read before the status write that would overwrite it.
    EXPECT_EQ(store.log, (QStringList{u"tag"_s, u"ensure"_s, u"due"_s, u"status"_s, u"pin"_s}));
    // The label a rule makes carries the mail date and sender, as the thread recorder's does.
    const std::optional<Clock::WallTime> mailDate = from(QString()).date;
    // Two entries for five calls: only tag and ensure take the date and sender.
    EXPECT_EQ(store.dates, (QList{mailDate, mailDate}));
    const std::optional<QString> sender = u"Ann <ann@example.com>"_s;
    EXPECT_EQ(store.senders, (QList{sender, sender}));
    EXPECT_EQ(store.tags[email(u"a@x"_s)], QStringList{u"Recruiting"_s});
    EXPECT_TRUE(store.pins.contains(email(u"a@x"_s)));
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(rules.applied(), QStringList{EmailRulesModel::mark(all.id, u"a@x"_s)});

    // Shown again: nothing, no write, no callback.
    show(u"a@x"_s);
    EXPECT_EQ(store.log.size(), 5);
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(rules.applied().size(), 1);

    // Edited (same id): still done. A new rule with the same fields acts.
    EmailRule edited = all;
    edited.name = u"Renamed"_s;
    rules.save(edited);
    show(u"a@x"_s);
    EXPECT_EQ(store.log.size(), 5);
    // The old rule goes first, so the five new log entries, 5 + 5 = 10, come from the new rule
    // alone.
    rules.remove(all.id);
    EmailRule fresh = all;
    fresh.id = QUuid::createUuid();
    rules.save(fresh);
    show(u"a@x"_s);
    EXPECT_EQ(store.log.size(), 10);
    EXPECT_EQ(applied, 2);
}

TEST_F(Runner, LeavesEmailsAloneWithoutMessageIDOrStoreOrMatch) {
    rules.save(runnerRule(u"T"_s, std::nullopt, true));
    // A fingerprint identity has no Message-ID, and the mark that records a finished rule is made
    // from one.
    hooks.messageShown({MessageIdentity::fingerprint(u"acct"_s, QString(64, u'a')), std::nullopt},
                       from(u"ann@example.com"_s));
    drain();
    show(u"b@x"_s, u"ann@example.org"_s);
    EXPECT_TRUE(store.log.isEmpty());
    EXPECT_EQ(applied, 0);

    // An empty call function means there is no store. The run must leave no mark, or the email
    // would be skipped once a store is there.
    EmailRuleRunner storeless(rules, {});
    [[maybe_unused]] auto running = storeless.run(rfc(u"c@x"_s), from(u"ann@example.com"_s));
    drain();
    EXPECT_TRUE(store.log.isEmpty());
    EXPECT_TRUE(rules.applied().isEmpty());
    // Later, with a store, the same email gets its actions.
    show(u"c@x"_s);
    // The rule sets no status, so the due day isn't read either.
    EXPECT_EQ(store.log, (QStringList{u"tag"_s, u"ensure"_s, u"pin"_s}));
}

// A failed action leaves its pair unmarked, and the next showing applies it.
TEST_F(Runner, FailedActionsAreTriedAgainAtTheNextShowing) {
    const EmailRule all = runnerRule(u"T"_s, TrackerStatus::open, true);
    rules.save(all);
    store.failing = {u"tag"_s};
    show(u"a@x"_s);
    // The status and pin still went through.
    EXPECT_EQ(store.statuses[email(u"a@x"_s)].first, TrackerStatus::open);
    EXPECT_TRUE(store.pins.contains(email(u"a@x"_s)));
    EXPECT_TRUE(rules.applied().isEmpty());
    // The callback and the mark mean different things: something changed, so the callback fires,
    // but the tag is missing, so the rule isn't done.
    EXPECT_EQ(applied, 1);
    store.failing.clear();
    show(u"a@x"_s);
    EXPECT_EQ(store.tags[email(u"a@x"_s)], QStringList{u"T"_s});
    EXPECT_EQ(rules.applied(), QStringList{EmailRulesModel::mark(all.id, u"a@x"_s)});

    // No reference: neither status nor pin.
    store.log.clear();
    store.failing = {u"ensure"_s};
    show(u"b@x"_s);
    // The tag went through, but without a reference nothing can follow. The count below stays at
    // the one mark from a@x.
    EXPECT_EQ(store.log, (QStringList{u"tag"_s, u"ensure"_s}));
    EXPECT_EQ(rules.applied().size(), 1);

    // A tag name that can never be a tag counts as done.
    store.failing.clear();
    // Repeating can't make a blank name valid, so the pair is marked instead of tried at every
    // showing. The earlier rule is removed so that this one acts alone, bringing the marks from
    // one to two.
    rules.save(runnerRule(u"   "_s, std::nullopt, false));
    rules.remove(all.id);
    show(u"c@x"_s);
    EXPECT_EQ(rules.applied().size(), 2);
}

// An unreadable due day is not cleared by the status write; the run goes on.
TEST_F(Runner, FailedDueDayReadKeepsTheDueDay) {
    rules.save(runnerRule(std::nullopt, TrackerStatus::done, true));
    // Gives the email a reference and a due day before any rule has run, so there is something to
    // lose.
    store.references[u"a@x"_s] = QUuid::createUuid();
    store.statuses[email(u"a@x"_s)] = {TrackerStatus::open, u"2026-12-24"_s};
    store.failing = {u"due"_s};
    show(u"a@x"_s);
    // The status write is left out altogether, because without the old due day it could only store
    // a wrong one. The pin doesn't depend on it and still happens.
    EXPECT_EQ(store.statuses[email(u"a@x"_s)],
              std::make_pair(std::optional(TrackerStatus::open), std::optional(u"2026-12-24"_s)));
    EXPECT_TRUE(store.pins.contains(email(u"a@x"_s)));
    EXPECT_TRUE(rules.applied().isEmpty());

    // Readable: the status changes and the due day stays.
    store.failing.clear();
    show(u"a@x"_s);
    EXPECT_EQ(store.statuses[email(u"a@x"_s)],
              std::make_pair(std::optional(TrackerStatus::done), std::optional(u"2026-12-24"_s)));
}

TEST_F(Runner, LaterRuleStatusWinsAndTwoRunsInFlightActOnce) {
    rules.save(runnerRule(std::nullopt, TrackerStatus::open, false));
    rules.save(runnerRule(std::nullopt, TrackerStatus::waiting, false));
    // Makes the first run wait at its first store call, so the second showing arrives before any
    // mark exists.
    deferred = true;
    hooks.messageShown(rfc(u"a@x"_s), from(u"ann@example.com"_s));
    hooks.messageShown(rfc(u"a@x"_s), from(u"ann@example.com"_s));  // while the first acts
    drain();
    // One write for each rule. If the second showing had acted as well, there would be four.
    EXPECT_EQ(store.log.count(u"status"_s), 2);
    EXPECT_EQ(store.statuses[email(u"a@x"_s)].first, TrackerStatus::waiting);
    EXPECT_EQ(rules.applied().size(), 2);
    // Called once for the whole run, not once for each of its two rules.
    EXPECT_EQ(applied, 1);
}
