/*
 * Answers a quit request at once when nothing is pending, and otherwise holds it while a task
 * settles the open work. The task waits for busy stored data, then lets QuitGuard deal with the
 * note, then commits pending deletes. Each path through finish() that runs to its end calls the
 * reply hook once.
 */
#include "Notes/Editor/QuitRequest.h"

#include "Notes/Editor/EditorTimers.h"
#include "Notes/Editor/NoteEditorModel.h"

#include <QPointer>

namespace vantel {

namespace {

constexpr std::chrono::milliseconds busyPoll{20};

// An unset hook counts as not busy.
bool busy(const QuitRequest::Hooks& hooks) {
    return hooks.storedDataBusy && hooks.storedDataBusy();
}

}  // namespace

QuitRequest::QuitRequest(Hooks hooks, Timers& timers) : hooks_(std::move(hooks)), timers_(timers) {}

QuitRequest::Reply QuitRequest::shouldTerminate() {
    NoteEditorModel* editor = hooks_.editor ? hooks_.editor() : nullptr;
    if (!editor) return Reply::terminateNow;
    const bool needsGuard = editor->isDirty() || editor->isSaving();
    const bool deletePending =
        editor->isDeletePending() || (hooks_.otherDeletesPending && hooks_.otherDeletesPending());
    // Ending in the middle of a restore, import or backup would leave it half done.
    if (!needsGuard && !deletePending && !busy(hooks_)) return Reply::terminateNow;
    // The task is not awaited here: the caller gets terminateLater, and the real answer comes
    // through the reply hook.
    finish(hooks_, &timers_, needsGuard);
    return Reply::terminateLater;
}

// Static and given its own copy of the hooks, so it does not reach into the QuitRequest after a
// suspension.
QCoro::Task<void> QuitRequest::finish(Hooks hooks, Timers* timers, bool needsGuard) {
    while (busy(hooks)) co_await *EditorDelay::start(*timers, busyPoll);
    // Fetched again because the editor may have changed during the wait. The flags are read again
    // too, since the note may have been edited after needsGuard was computed.
    QPointer<NoteEditorModel> editor(hooks.editor ? hooks.editor() : nullptr);
    if (editor && (needsGuard || editor->isDirty() || editor->isSaving())) {
        QuitGuard guard;
        guard.prompt = [hooks, editor](bool canSave) -> QCoro::Task<QuitGuard::Choice> {
            std::optional<QString> subject;
            if (editor && editor->session()) subject = editor->session()->summary.subject;
            co_return co_await hooks.askUser(canSave, subject);
        };
        const QuitGuard::Outcome outcome = co_await guard.outcome(*editor, *timers);
        if (outcome == QuitGuard::Outcome::stillSaving) {
            co_await hooks.inform(
                QStringLiteral("Your note is still being saved."),
                QStringLiteral("Vantel stayed open. Wait for the save to finish, then try quitting again."));
            hooks.reply(false);
            co_return;
        }
        if (outcome == QuitGuard::Outcome::stayOpen) {
            // A recorded error gets an explanation; a plain Cancel without one stays open
            // silently.
            if (editor && editor->operationError())
                co_await hooks.inform(
                    QStringLiteral("Your note couldn't be saved."),
                    QStringLiteral(
                        "Vantel stayed open so you don't lose it. Try Save again from the note window."));
            hooks.reply(false);
            co_return;
        }
    }
    // Comes last, so a refused quit leaves the deletes pending.
    if (hooks.commitPendingDeletes) co_await hooks.commitPendingDeletes();
    hooks.reply(true);
}

}  // namespace vantel
