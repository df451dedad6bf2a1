// The note editor's undo window of one delete: the commit runs after the window (8 s),
// earlier when another delete is scheduled, the editor moves to another note or the
// application quits (commitNow), never after undo. Each delete commits at most once.
// Main thread only. Destroying the object commits nothing.
#pragma once

#include "Notes/Editor/EditorTimers.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vantel {

class EditorPendingDelete : public QObject {
    Q_OBJECT
public:
    struct Pending {
        QUuid id;
        QString message;
        bool operator==(const Pending&) const = default;
    };
    using Action = std::function<QCoro::Task<void>()>;

    static constexpr std::chrono::seconds undoWindow{8};

    explicit EditorPendingDelete(EditorTimers& timers = EditorTimers::system(),
                                 std::chrono::nanoseconds window = undoWindow);

    QCoro::Task<void> schedule(QUuid id, QString message, Action undo, Action commit);
    QCoro::Task<void> commitNow();
    QCoro::Task<void> undo();

    const std::optional<Pending>& pending() const { return pending_; }
    // The text the toast announces for assistive technologies.
    const QString& lastAnnouncement() const { return announcement_; }

Q_SIGNALS:
    void pendingChanged();

private:
    static QCoro::Task<void> waitThenCommit(QPointer<EditorPendingDelete> self,
                                            std::shared_ptr<EditorDelay> wait);
    void setPending(std::optional<Pending> pending);

    std::optional<Pending> pending_;
    Action commit_;
    Action undone_;
    std::shared_ptr<EditorDelay> wait_;
    QString announcement_;
    EditorTimers& timers_;
    std::chrono::nanoseconds window_;
};

}  // namespace vantel
