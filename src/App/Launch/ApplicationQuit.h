// The route of a request to quit that does not come from a window (a termination
// signal). The windows replace the handler with the application delegate's quit
// path; until then the default saves a dirty draft through the editor's own save,
// commits the deletes waiting for their undo and ends the event loop. GUI thread only.
#pragma once

#include <QPointer>

#include <QCoroTask>

#include <chrono>
#include <functional>

namespace vantel {

class NoteEditorModel;

namespace ApplicationQuit {

using Handler = std::function<void()>;

void setHandler(Handler handler);
// Asks the handler; without one, ends the event loop at once.
void request();

// How long the default route waits for a save that is already running.
inline constexpr std::chrono::seconds runningSaveWait{3};

// The default route. Ends the event loop when it is done, whatever the save's outcome:
// a failed save leaves the draft where the editor keeps it.
QCoro::Task<void> saveThenQuit(QPointer<NoteEditorModel> editor,
                               std::function<QCoro::Task<void>()> commitPendingDeletes);

}  // namespace ApplicationQuit

}  // namespace vantel
