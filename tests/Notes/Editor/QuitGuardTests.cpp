/*
 * Checks when quitting goes ahead at once, waits, asks or is refused. Each test sets up the model,
 * the held store or the fixture's flags, then calls shouldTerminate on a request whose hooks read
 * that state and record what was asked, told and replied. An immediate quit shows in the return
 * value, and every other outcome arrives through the reply hook. Waiting runs on the fixture's
 * timers, so advance moves it on without real delay.
 */
#include "EditorFixture.h"
#include "Notes/Editor/QuitRequest.h"

namespace vantel::test {
namespace {

using namespace std::chrono_literals;
using Choice = QuitGuard::Choice;
using Reply = QuitRequest::Reply;

class QuitGuardTest : public EditorFixture {
protected:
    // The hooks capture the fixture and read its fields when they are called, so a flag can change
    // while a request is waiting. Tests use the returned request as a temporary, yet replies still
    // come after it is gone.
    QuitRequest request() {
        QuitRequest::Hooks hooks;
        // A null editor means there is no draft to look at, whatever the model holds.
        hooks.editor = [this]() -> NoteEditorModel* { return hasEnvironment ? &model : nullptr; };
        hooks.otherDeletesPending = [this] { return otherDeletePending; };
        hooks.storedDataBusy = [this] { return restoring; };
        hooks.commitPendingDeletes = [this]() -> QCoro::Task<void> {
            // Counted before the await, so this is the number of commits started, not of those
            // that succeeded.
            ++commits;
            co_await model.deletes().commitNow();
        };
        hooks.askUser = [this](bool canSave, std::optional<QString> subject) -> QCoro::Task<Choice> {
            asked.push_back(canSave);
            askedSubject = subject;
            co_return answer;
        };
        hooks.inform = [this](QString message, QString) -> QCoro::Task<void> {
            informed.push_back(message);
            co_return;
        };
        hooks.reply = [this](bool quit) { replies.push_back(quit); };
        return QuitRequest(hooks, timers);
    }

    bool hasEnvironment = true;
    bool otherDeletePending = false;
    bool restoring = false;
    Choice answer = Choice::cancel;
    int commits = 0;
    std::vector<bool> asked;
    std::optional<QString> askedSubject;
    std::vector<QString> informed;
    std::vector<bool> replies;
};

TEST_F(QuitGuardTest, NothingAtStakeQuitsAtOnce) {
    EXPECT_EQ(request().shouldTerminate(), Reply::terminateNow);
    showNote("a", "saved");
    EXPECT_EQ(request().shouldTerminate(), Reply::terminateNow);
    // The draft is dirty, but the editor hook now gives null, so it can't hold up the quit.
    hasEnvironment = false;
    model.setDraft("dirty");
    EXPECT_EQ(request().shouldTerminate(), Reply::terminateNow);
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(informed.empty());
}

TEST_F(QuitGuardTest, PendingDeletesAreCommittedWithoutAnAlert) {
    showNote("a", "saved");
    model.deleteNoteUndoably();
    EXPECT_EQ(request().shouldTerminate(), Reply::terminateLater);
    // The reply is already there without any advance: terminateLater is returned even when the
    // work ends within the call.
    EXPECT_EQ(replies, std::vector<bool>{true});
    EXPECT_EQ(store.deletes, 1);
    EXPECT_TRUE(asked.empty());
    // The model has nothing left to delete, so this flag alone causes the second commit.
    otherDeletePending = true;
    EXPECT_EQ(request().shouldTerminate(), Reply::terminateLater);
    EXPECT_EQ(commits, 2);
}

TEST_F(QuitGuardTest, DirtyDraftAnswers) {
    struct Row {
        Choice choice;
        bool quits;
        std::optional<QString> stored;
    };
    const std::vector<Row> rows = {
        {Choice::save, true, QString("edited")},
        {Choice::discard, true, QString("saved")},
        {Choice::cancel, false, QString("saved")},
    };
    for (const Row& row : rows) {
        // A new store and a message ID made from the choice keep one row's note from answering for
        // another's.
        store.inner = InMemoryNoteStore();
        replies.clear();
        asked.clear();
        showNote(QString("m%1").arg(static_cast<int>(row.choice)), "saved");
        model.setDraft("edited");
        answer = row.choice;
        EXPECT_EQ(request().shouldTerminate(), Reply::terminateLater);
        EXPECT_EQ(asked, std::vector<bool>{true});
        EXPECT_EQ(askedSubject, model.session()->summary.subject);
        EXPECT_EQ(replies, std::vector<bool>{row.quits});
        EXPECT_EQ(storedContent(QString("m%1").arg(static_cast<int>(row.choice))), row.stored);
        // Clears what is left of the draft, which a cancelled quit leaves unsaved.
        model.revert();
    }
    EXPECT_EQ(commits, 2);  // only the quits commit
    EXPECT_TRUE(informed.empty());
}

TEST_F(QuitGuardTest, BlankDraftCanOnlyBeDiscardedOrKept) {
    showNote("a", "saved");
    // Spaces alone count as blank, so the user is asked with canSave false.
    model.setDraft("  ");
    answer = Choice::discard;
    request().shouldTerminate();
    EXPECT_EQ(asked, std::vector<bool>{false});
    EXPECT_EQ(replies, std::vector<bool>{true});
}

TEST_F(QuitGuardTest, FailedSaveStaysOpenAndExplains) {
    showNote("a", "saved");
    model.setDraft("edited");
    answer = Choice::save;
    store.inner.failNext = NoteStoreError::database(5, "busy");
    request().shouldTerminate();
    EXPECT_EQ(replies, std::vector<bool>{false});
    EXPECT_EQ(informed, std::vector<QString>{"Your note couldn't be saved."});
    // The quit was refused, so pending deletes are left alone.
    EXPECT_EQ(commits, 0);
}

TEST_F(QuitGuardTest, RunningSaveThatFinishesInTimeQuitsWithoutAsking) {
    showNote("a", "saved");
    model.setDraft("edited");
    store.hold = true;
    advance(1s);
    ASSERT_TRUE(model.isSaving());
    EXPECT_EQ(request().shouldTerminate(), Reply::terminateLater);
    // Three seconds in total are allowed, so at two the request is still waiting, without a
    // question.
    advance(2s);
    EXPECT_TRUE(replies.empty());
    store.releaseAll();
    // The request looks again after each 20 ms pause, so the finished save is noticed only at the
    // next one.
    advance(20ms);
    EXPECT_EQ(replies, std::vector<bool>{true});
    EXPECT_TRUE(asked.empty());
}

TEST_F(QuitGuardTest, SaveStillRunningAfterThreeSecondsStaysOpen) {
    showNote("a", "saved");
    model.setDraft("edited");
    store.hold = true;
    advance(1s);
    request().shouldTerminate();
    // 149 pauses of 20 ms make 2980 ms, one short of the limit. The next brings it to 3000 ms and
    // the refusal.
    advance(2980ms);
    EXPECT_TRUE(replies.empty());
    advance(20ms);  // the 150th pause
    EXPECT_EQ(replies, std::vector<bool>{false});
    EXPECT_EQ(informed, std::vector<QString>{"Your note is still being saved."});
    EXPECT_TRUE(asked.empty());
    // Giving up the quit doesn't cancel the save, which still stores the draft once released.
    store.releaseAll();
    EXPECT_EQ(storedContent("a"), "edited");
}

TEST_F(QuitGuardTest, QuitWaitsForARestoreToFinish) {
    showNote("a", "saved");
    restoring = true;
    model.beginRestore();
    EXPECT_EQ(request().shouldTerminate(), Reply::terminateLater);
    // Well past the three seconds a save is given: a restore has no such limit, since the quit
    // must not cut it off.
    advance(10s);
    EXPECT_TRUE(replies.empty());
    restoring = false;
    model.finishRestore(true);
    advance(20ms);
    EXPECT_EQ(replies, std::vector<bool>{true});
}

}  // namespace
}  // namespace vantel::test
