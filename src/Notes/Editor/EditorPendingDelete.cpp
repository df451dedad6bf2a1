/*
 * Holds one delete back for a while so that it can be undone. Scheduling first commits the delete
 * that was waiting, then stores both actions and starts the wait. The end of the wait, an early
 * commit and an undo each take the commit action out of its field, so whichever comes first leaves
 * the others nothing to commit.
 */
#include "Notes/Editor/EditorPendingDelete.h"

#include <QPointer>

namespace vantel {

EditorPendingDelete::EditorPendingDelete(EditorTimers& timers, std::chrono::nanoseconds window)
    : timers_(timers), window_(window) {}

QCoro::Task<void> EditorPendingDelete::schedule(QUuid id, QString message, Action undo, Action commit) {
    QPointer<EditorPendingDelete> self(this);
    co_await commitNow();
    // The awaited commit may have let this object be destroyed.
    if (!self) co_return;
    setPending(Pending{id, message});
    commit_ = std::move(commit);
    undone_ = std::move(undo);
    announcement_ = message + QStringLiteral(". Undo is available.");
    wait_ = timers_.start(window_);
    // Not awaited: schedule ends here while the window runs on.
    waitThenCommit(self, wait_);
}

QCoro::Task<void> EditorPendingDelete::waitThenCommit(QPointer<EditorPendingDelete> self,
                                                      std::shared_ptr<EditorDelay> wait) {
    const bool elapsed = co_await *wait;
    if (!elapsed || !self) co_return;  // a cancelled wait commits nothing
    co_await self->commitNow();
}

QCoro::Task<void> EditorPendingDelete::commitNow() {
    if (wait_) std::exchange(wait_, nullptr)->cancel();
    if (!commit_) co_return;
    // Taken before awaiting, so a second call meanwhile finds nothing to do.
    Action commit = std::exchange(commit_, nullptr);
    undone_ = nullptr;
    const std::optional<QUuid> committing = pending_ ? std::optional(pending_->id) : std::nullopt;
    QPointer<EditorPendingDelete> self(this);
    co_await commit();
    if (!self) co_return;
    // Another delete may have been scheduled during the commit; its different id then keeps it
    // pending.
    const std::optional<QUuid> now = pending_ ? std::optional(pending_->id) : std::nullopt;
    if (now == committing) setPending(std::nullopt);
}

QCoro::Task<void> EditorPendingDelete::undo() {
    if (wait_) std::exchange(wait_, nullptr)->cancel();
    commit_ = nullptr;
    Action undone = std::exchange(undone_, nullptr);
    setPending(std::nullopt);
    if (undone) co_await undone();
}

void EditorPendingDelete::setPending(std::optional<Pending> pending) {
    if (pending_ == pending) return;
    pending_ = std::move(pending);
    Q_EMIT pendingChanged();
}

}  // namespace vantel
