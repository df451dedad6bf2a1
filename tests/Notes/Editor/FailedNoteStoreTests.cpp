/*
 * Runs the editor model over a store that answers with the error it was built with, and checks
 * that each selection ends in that error as the reason shown, with no session. A direct call then
 * shows that the error arrives as an exception.
 */
#include "Doubles/ManualTimers.h"
#include "EditorFixture.h"
#include "Notes/Editor/FailedNoteStore.h"

namespace vantel::test {
namespace {

TEST(NoteEditorModelFailedStoreTest, EverySelectionEndsInTheStoresError) {
    FailedNoteStore failed(NoteStoreError::openLockTimedOut());
    ManualClock clock;
    ManualTimers timers;
    NoteEditorModel model(failed, MessageIdentityService(), clock, timers);
    for (const QString& name : {QString("a"), QString("b")}) {
        model.selectionChanged({MailAccess::message(selectedMessage(name)), 0, clock.now()});
        EXPECT_EQ(model.unavailable(),
                  NoteEditorModel::Unavailable::storage(NoteStoreError::openLockTimedOut()));
        EXPECT_FALSE(model.session());
    }
    bool threw = false;
    auto probe = [&]() -> QCoro::Task<void> {
        try {
            co_await failed.noteRecord(QUuid::createUuid());
        } catch (const NoteStoreError& error) {
            threw = error == NoteStoreError::openLockTimedOut();
        }
    };
    // The flag is checked right after this call, so the coroutine has to finish without an event
    // loop.
    probe();
    EXPECT_TRUE(threw);
}

}  // namespace
}  // namespace vantel::test
