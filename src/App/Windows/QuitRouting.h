// Every way of ending the application meets here and goes through the quit request and
// its guard: the Quit menu item and its shortcut, closing the last window when nothing
// else keeps the application running, SIGTERM (through the hook the entry installs) and
// the session manager's request to save before logging out. A request that is held
// (the note is unsaved, saving, or a delete waits for its undo) answers later; further
// requests while one is held are ignored, except SIGTERM: nobody may be there to answer
// (a logout, a shutdown) and the system kills the application after its time-out, so it
// saves what it can and ends, and the question's late answer changes nothing. Otherwise
// only an answer to quit ends the application.
//
// Main thread only.
#pragma once

#include "App/Windows/QuitAlerts.h"
#include "Notes/Editor/QuitRequest.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QEventLoop;
class QSessionManager;

namespace vantel {

class QuitRouting final : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<NoteEditorModel*()> editor;
        std::function<bool()> otherDeletesPending;
        std::function<bool()> storedDataBusy;
        std::function<QCoro::Task<void>()> commitPendingDeletes;
        // Ends the application; by default QCoreApplication::exit(0). Not quit(): in Qt 6 it
        // first closes every window, and a close of the last window is itself a quit request.
        std::function<void()> terminate;
    };

    QuitRouting(Hooks hooks, QuitAlerts& alerts, Timers& timers, QObject* parent = nullptr);
    ~QuitRouting() override;

    // Menu, shortcut, last window closed.
    void requestQuit();
    // SIGTERM: nobody may be at the screen, and the system kills us after its time-out,
    // so a note that can be saved is saved without asking, and one that cannot be saved
    // (refused, too long, or waiting for another program's lock) is kept for the next
    // launch; the application always ends, no question or alert shown.
    void requestTermination();
    bool isHeld() const { return held_; }

    // Follows the session manager's save request of this application's QGuiApplication.
    void followSessionManager();
    // The save request: true when the session may end, false to ask it to cancel. Waits
    // for a held request in a local event loop, as the session manager waits for us.
    // Without interaction the user cannot be asked: a saveable note is saved, any other
    // unsaved note keeps the session from ending.
    bool sessionMayEnd(bool allowsInteraction);

Q_SIGNALS:
    // A held request was answered: the application stays open.
    void stayedOpen();

private:
    void commitData(QSessionManager& manager);
    void start();
    void replied(bool quit);
    void end();
    static QCoro::Task<void> saveAndEnd(QPointer<QuitRouting> self);

    class SilentAlerts;
    Hooks hooks_;
    QuitAlerts& alerts_;
    std::unique_ptr<QuitAlerts> silent_;
    QuitAlerts* activeAlerts_;
    std::unique_ptr<QuitRequest> request_;
    Timers& timers_;
    bool held_ = false;
    bool ending_ = false;       // SIGTERM came while a request was held
    bool terminating_ = false;  // SIGTERM's request: it ends whatever the answer
    bool inSession_ = false;
    std::optional<bool> sessionAnswer_;
    QEventLoop* sessionLoop_ = nullptr;
};

}  // namespace vantel
