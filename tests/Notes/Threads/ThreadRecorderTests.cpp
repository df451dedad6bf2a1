/*
 * Files emails under company threads as the note editor shows or saves them, against in-memory
 * stores. The fixture attaches a ThreadRecorder to a set of EditorHooks, and most tests then call
 * those hooks as an editor would. The recorder turns each call into work on the organizer, and the
 * tests read the result from the organizer, from the reload counter and from the failure count.
 * The work runs at once on the test's thread, so a result can be checked on the next line without
 * an event loop.
 */
#include "Doubles/InMemoryNoteStore.h"
#include "Doubles/InMemoryOrganizer.h"
#include "Notes/Organizer/OrganizerError.h"
#include "Notes/Threads/ThreadRecorder.h"

#include <QCoroFuture>
#include <QPromise>

#include <gtest/gtest.h>

namespace vantel {
namespace {

// Runs each body at once, on this thread, as a finished future; the call numbered
// `failing` (from 1) throws instead.
ThreadCalls immediately(ThreadServing& service, std::shared_ptr<int> failing = std::make_shared<int>(0)) {
    // Held by shared pointer because std::function may copy the lambda, and all copies have to go
    // on with one count.
    auto count = std::make_shared<int>(0);
    return [&service, failing, count](std::function<void(ThreadServing&)> body) {
        QPromise<void> promise;
        promise.start();
        try {
            // The count rises before the comparison, so the first call is 1 and a `failing` of 0
            // never matches. A call that throws here is counted too, though its body never runs.
            if (++*count == *failing) throw OrganizerError::database(5, QStringLiteral("database is locked"));
            body(service);
        } catch (...) {
            // The error travels in the future, as it would from another thread, instead of leaving
            // through the caller. finish() still has to follow, or whoever awaits the future would
            // wait for good.
            promise.setException(std::current_exception());
        }
        promise.finish();
        return promise.future();
    };
}

ResolvedIdentity rfc(const QString& messageID) {
    return {MessageIdentity::rfc(QStringLiteral("acct"), messageID), std::nullopt};
}

// Both sender fields get the same text, so the company is found whichever of them is read.
MessageSummary from(const QString& sender, const QString& subject = QStringLiteral("Hello")) {
    MessageSummary summary;
    summary.subject = subject;
    summary.senderAddress = sender;
    summary.sender = sender;
    return summary;
}

class Recorder : public ::testing::Test {
protected:
    InMemoryOrganizer organizer;
    bool remember = false;
    int recorded = 0;
    InMemoryNoteStore notes;
    NoteEditorModel editor{notes, MessageIdentityService({false, false})};
    // Declared before the recorder, whose initializer copies this pointer. A test can then choose
    // the failing call after the recorder is built.
    std::shared_ptr<int> failing = std::make_shared<int>(0);
    // `remember` is read through `this` at each call, so a test may switch it midway.
    ThreadRecorder recorder{immediately(organizer, failing), [this] { return remember; }};
    EditorHooks hooks;

    void SetUp() override {
        recorder.attach(hooks, editor);
        recorder.setOnRecorded([this] { ++recorded; });
    }
    // Adds up the emails in all threads, so two emails of one company count as two.
    int filed() {
        int count = 0;
        for (const ThreadSummary& thread : organizer.threads()) count += thread.itemCount;
        return count;
    }
    std::size_t viewed() { return organizer.recentlyViewed(10).size(); }
};

TEST_F(Recorder, ShownEmailsAreFiledOnlyWhileRemembering) {
    const auto identity = rfc(QStringLiteral("a@northwind.example"));
    const auto summary = from(QStringLiteral("Ann <ann@northwind.example>"));
    hooks.messageShown(identity, summary);
    EXPECT_EQ(filed(), 0);
    EXPECT_EQ(recorded, 0);

    // Saving files it, without a view stamp.
    hooks.noteSaved(identity, summary);
    ASSERT_EQ(organizer.threads().size(), 1u);
    // The name comes from the domain, not from Ann: northwind.example gives Northwind.
    EXPECT_EQ(organizer.threads().front().name, QStringLiteral("Northwind"));
    EXPECT_EQ(organizer.threads().front().domain, QStringLiteral("northwind.example"));
    EXPECT_EQ(viewed(), 0u);
    EXPECT_EQ(recorded, 1);

    remember = true;
    const auto other = rfc(QStringLiteral("b@contoso.example"));
    hooks.messageShown(other, from(QStringLiteral("bob@contoso.example")));
    hooks.messageShown(other, from(QStringLiteral("bob@contoso.example")));
    EXPECT_EQ(filed(), 2);  // the second show changes nothing in the thread
    EXPECT_EQ(viewed(), 1u);
    // One save and two shows make three reloads, although the second show filed nothing new.
    EXPECT_EQ(recorded, 3);
}

TEST_F(Recorder, SkipsFingerprintsAndPeopleWithoutACompany) {
    remember = true;
    const ResolvedIdentity fingerprint{
        MessageIdentity::fingerprint(QStringLiteral("acct"), QStringLiteral("d")), std::nullopt};
    hooks.messageShown(fingerprint, from(QStringLiteral("ann@northwind.example")));
    hooks.noteSaved(fingerprint, from(QStringLiteral("ann@northwind.example")));
    // A personal mailbox provider's domain names no company, so even an explicit save is not
    // filed.
    hooks.noteSaved(rfc(QStringLiteral("c@x")), from(QStringLiteral("Carla <carla@gmail.com>")));
    hooks.noteSaved(rfc(QStringLiteral("d@x")), MessageSummary{});
    // Zero calls, not just zero emails: the recorder turns these away before it reaches the
    // organizer.
    EXPECT_EQ(organizer.calls(), 0);
    EXPECT_EQ(filed(), 0);
    EXPECT_EQ(viewed(), 0u);
    EXPECT_EQ(recorded, 0);
}

TEST_F(Recorder, AFailedFilingIsCountedAndReloadsNothing) {
    organizer.failNext(OrganizerError::database(5, QStringLiteral("database is locked")));
    hooks.noteSaved(rfc(QStringLiteral("a@x")), from(QStringLiteral("ann@northwind.example")));
    EXPECT_EQ(recorder.failures(), 1);
    EXPECT_EQ(recorded, 0);
    EXPECT_EQ(filed(), 0);

    // A failed view stamp (the second call of this show) is not counted and still reloads.
    remember = true;
    *failing = 3;
    hooks.messageShown(rfc(QStringLiteral("b@x")), from(QStringLiteral("ann@northwind.example")));
    EXPECT_EQ(recorded, 1);
    EXPECT_EQ(recorder.failures(), 1);
}

TEST_F(Recorder, ForgettingReloadsEvenWithNothingToForget) {
    // The recorder is passed as a parameter, not captured, because the lambda object is gone after
    // this statement while a coroutine's parameters live in its own frame. The task starts at once
    // and its calls are already finished futures, so the check below needs no waiting.
    [](ThreadRecorder& recorder) -> QCoro::Task<void> {
        co_await recorder.forgetEmailsWithoutNotes();
    }(recorder);
    EXPECT_EQ(recorded, 1);
    organizer.failNext(OrganizerError::database(5, QStringLiteral("locked")));
    [](ThreadRecorder& recorder) -> QCoro::Task<void> {
        co_await recorder.forgetEmailsWithoutNotes();
    }(recorder);
    // Still 1 from the first run: a failed forgetting is counted as a failure and reloads nothing.
    EXPECT_EQ(recorded, 1);
    EXPECT_EQ(recorder.failures(), 1);
}

TEST_F(Recorder, HooksHoldTheRecorderWeakly) {
    EditorHooks own;
    {
        // Remembering is on here, so a recorder still reachable through the hooks would file both
        // emails below.
        ThreadRecorder shortLived(immediately(organizer), [] { return true; });
        shortLived.attach(own, editor);
    }
    own.noteSaved(rfc(QStringLiteral("a@x")), from(QStringLiteral("ann@northwind.example")));
    own.messageShown(rfc(QStringLiteral("a@x")), from(QStringLiteral("ann@northwind.example")));
    EXPECT_EQ(organizer.calls(), 0);
}

TEST(ThreadItemSource, ReadsOnlyItsTwoTexts) {
    EXPECT_EQ(threadItemSource(QStringLiteral("auto")), ThreadItemSource::automatic);
    EXPECT_EQ(threadItemSource(QStringLiteral("manual")), ThreadItemSource::manual);
    // No trimming and no change of case: anything but the two exact texts gives nullopt, where the
    // row rule falls back to automatic.
    for (const char* text : {"Manual", "AUTO", " auto", "", "manual "})
        EXPECT_EQ(threadItemSource(QString::fromUtf8(text)), std::nullopt) << text;
    // The store's row rule stays lenient.
    EXPECT_EQ(threadItemSourceFromRaw(QStringLiteral("Manual")), ThreadItemSource::automatic);
    EXPECT_EQ(rawValue(ThreadItemSource::automatic), QStringLiteral("auto"));
}

}  // namespace
}  // namespace vantel
