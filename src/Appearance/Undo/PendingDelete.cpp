#include "Appearance/Undo/PendingDelete.h"

#include <QPointer>

namespace vantel {

PendingDelete::PendingDelete(Announcer& announcer, Timers& timers, std::chrono::nanoseconds window,
                             QObject* parent)
    : QObject(parent), announcer_(announcer), timers_(timers), window_(window) {}

QCoro::Task<void> PendingDelete::schedule(QUuid id, QString message, Action undo, Action commit) {
    QPointer<PendingDelete> self(this);
    co_await commitNow();
    if (!self) co_return;
    setPending(Pending{id, message});
    commit_ = std::move(commit);
    undone_ = std::move(undo);
    announcer_.post(message + QStringLiteral(". Undo is available."));
    // The ticket is ours: when this object goes, the timer goes without committing.
    task_ = timers_.after(window_, [this] {
        task_ = TimerTicket();
        [[maybe_unused]] auto detached = commitNow();  // runs on by itself; nothing waits for it
    });
}

QCoro::Task<void> PendingDelete::commitNow() {
    task_.cancel();
    if (!commit_) co_return;
    // Taken before awaiting, so a timer or second call meanwhile finds nothing to do.
    Action commit = std::move(commit_);
    commit_ = nullptr;
    undone_ = nullptr;
    const std::optional<QUuid> committing = pending_ ? std::optional(pending_->id) : std::nullopt;
    QPointer<PendingDelete> self(this);
    co_await commit();
    if (!self) co_return;
    const std::optional<QUuid> now = pending_ ? std::optional(pending_->id) : std::nullopt;
    // A delete scheduled while this one committed keeps its toast.
    if (now == committing) setPending(std::nullopt);
}

QCoro::Task<void> PendingDelete::undo() {
    task_.cancel();
    commit_ = nullptr;
    Action undone = std::move(undone_);
    undone_ = nullptr;
    setPending(std::nullopt);
    if (undone) co_await undone();
}

void PendingDelete::setPending(std::optional<Pending> pending) {
    if (pending_ == pending) return;
    pending_ = std::move(pending);
    Q_EMIT pendingChanged();
}

}  // namespace vantel
