// The application's answer to a request to quit. It answers at once when nothing is at
// stake; otherwise it answers "later" and, in a main-thread task, waits for a running
// restore, import or backup to end, runs the QuitGuard when the note is unsaved or
// saving, explains a refusal, commits the pending deletes and then replies. The
// platform delegate supplies the windows and alerts through Hooks.
#pragma once

#include "Notes/Editor/QuitGuard.h"

#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace vantel {

class Timers;
class NoteEditorModel;

class QuitRequest {
public:
    enum class Reply { terminateNow, terminateLater };

    struct Hooks {
        // The running editor; none when no environment exists.
        std::function<NoteEditorModel*()> editor;
        // An undoable delete of Home or the note extras waits for its undo.
        std::function<bool()> otherDeletesPending;
        // A backup restore, Markdown import or backup is rewriting or reading the notes.
        std::function<bool()> storedDataBusy;
        std::function<QCoro::Task<void>()> commitPendingDeletes;
        std::function<QCoro::Task<QuitGuard::Choice>(bool canSave, std::optional<QString> subject)> askUser;
        std::function<QCoro::Task<void>(QString message, QString informative)> inform;
        // The late answer to a held request.
        std::function<void(bool quit)> reply;
    };

    QuitRequest(Hooks hooks, Timers& timers);

    Reply shouldTerminate();

private:
    static QCoro::Task<void> finish(Hooks hooks, Timers* timers, bool needsGuard);

    Hooks hooks_;
    Timers& timers_;
};

}  // namespace vantel
