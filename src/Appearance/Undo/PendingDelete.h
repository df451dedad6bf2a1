// Runs the undo window of one area's deletes: the thing disappears from view at once,
// the real delete (`commit`) runs after 8 seconds, earlier when the area starts another
// delete or the application quits (commitNow), never when the user undoes. Each delete
// is committed at most once, and a second delete never drops or undoes the first.
//
// Main thread only. Destroying the object does not commit: the waiting timer belongs
// to it and goes with it. Holders keep one for the life of the process and call
// commitNow() before quitting.
#pragma once

#include "Appearance/Announcements/Announcer.h"
#include "Support/Timers.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

namespace vantel {

class PendingDelete : public QObject {
    Q_OBJECT
public:
    struct Pending {
        QUuid id;
        QString message;

        bool operator==(const Pending&) const = default;
    };
    using Action = std::function<QCoro::Task<void>()>;

    static constexpr std::chrono::seconds undoWindow{8};

    explicit PendingDelete(Announcer& announcer, Timers& timers = Timers::system(),
                           std::chrono::nanoseconds window = undoWindow, QObject* parent = nullptr);

    // Commits a delete still waiting, then starts a new undo window for this one.
    QCoro::Task<void> schedule(QUuid id, QString message, Action undo, Action commit);
    // Runs the waiting commit at once; nothing when none waits.
    QCoro::Task<void> commitNow();
    // Drops the waiting commit and runs its undo action.
    QCoro::Task<void> undo();

    const std::optional<Pending>& pending() const { return pending_; }
    bool isWaiting() const { return static_cast<bool>(commit_); }

Q_SIGNALS:
    // Only on a real change of pending().
    void pendingChanged();

private:
    void setPending(std::optional<Pending> pending);

    std::optional<Pending> pending_;
    Action commit_;
    Action undone_;
    TimerTicket task_;
    Announcer& announcer_;
    Timers& timers_;
    std::chrono::nanoseconds window_;
};

}  // namespace vantel
