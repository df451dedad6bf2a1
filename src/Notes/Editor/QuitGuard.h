// Decides whether the application may end while the shown note is unsaved or saving:
// waits a bounded time (pollInterval steps up to maxWait, counted in steps, not measured)
// for a running save, asks the user once, saves when asked. Runs as a main-thread task;
// it never spins a nested event loop.
#pragma once

#include <QCoroTask>

#include <chrono>
#include <functional>

namespace vantel {

class Timers;
class NoteEditorModel;

struct QuitGuard {
    enum class Choice { save, discard, cancel };
    enum class Outcome { quit, stayOpen, stillSaving };

    // Called at most once with the editor's canSave; gives the user's answer.
    std::function<QCoro::Task<Choice>(bool canSave)> prompt;
    std::chrono::nanoseconds pollInterval = std::chrono::milliseconds(20);
    std::chrono::nanoseconds maxWait = std::chrono::seconds(3);

    QCoro::Task<Outcome> outcome(NoteEditorModel& editor, Timers& timers) const;
};

}  // namespace vantel
