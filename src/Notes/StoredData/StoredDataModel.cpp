/*
 * Counts the stored data and deletes one kind at a time, in coroutines that check a QPointer after
 * waiting because the model may be gone by then. Notes are deleted through deleteNotes_, other
 * kinds through the organizer's store. In both cases an exception becomes a problem text, and the
 * counts are read again before the busy count drops.
 */
#include "Notes/StoredData/StoredDataModel.h"

#include "Notes/Editor/NoteEditorModel.h"

#include <QCoroFuture>
#include <QPointer>

namespace vantel {

StoredDataModel::StoredDataModel(OrganizerActor* organizer, DeleteNotes deleteNotes, NoteEditorModel* editor,
                                 std::function<void()> afterChange)
    : afterChange(std::move(afterChange)),
      organizer_(organizer),
      deleteNotes_(std::move(deleteNotes)),
      editor_(editor) {}

std::int64_t StoredDataModel::count(StoredKind kind) const {
    const auto found = counts_.find(kind);
    return found == counts_.end() ? 0 : found->second;
}

void StoredDataModel::setProblem(std::optional<QString> problem) {
    if (problem_ == problem) return;
    problem_ = std::move(problem);
    Q_EMIT problemChanged();
}

QCoro::Task<void> StoredDataModel::refresh() {
    QPointer<StoredDataModel> self(this);
    const bool copies = safetyCopies ? safetyCopies() : false;
    // Settled and signalled before the organizer is needed, so this flag is right even without a
    // store.
    if (copies != safetyCopiesExist_) {
        safetyCopiesExist_ = copies;
        Q_EMIT countsChanged();
    }
    if (!organizer_) co_return;
    std::map<StoredKind, std::int64_t> counts;
    try {
        QFuture<std::map<StoredKind, std::int64_t>> counting =
            organizer_->call([](OrganizerStore& store) { return store.storedCounts(); });
        counts = co_await counting;
    } catch (...) {
        counts.clear();
    }
    if (!self || counts == counts_) co_return;
    counts_ = std::move(counts);
    Q_EMIT countsChanged();
}

QCoro::Task<void> StoredDataModel::deleteKind(StoredKind kind) {
    QPointer<StoredDataModel> self(this);
    setProblem(std::nullopt);
    if (editor_ && (editor_->isDirty() || editor_->isSaving())) {
        setProblem(unsavedRefusal);
        co_return;
    }
    // A count and not a flag: with two overlapping deletes it goes 1, 2, 1, 0, and isBusy() stays
    // true until the second one ends.
    ++running_;
    Q_EMIT busyChanged();
    QPointer<NoteEditorModel> editor(editor_);
    if (editor) editor->beginRestore();
    bool succeeded = true;
    try {
        if (kind == StoredKind::notes) {
            if (deleteNotes_) {
                auto deleting = deleteNotes_();
                co_await deleting;
            }
        } else if (organizer_) {
            QFuture<void> deleting =
                organizer_->call([kind](OrganizerStore& store) { store.deleteStored(kind); });
            co_await deleting;
        }
    } catch (...) {
        succeeded = false;
    }
    // Comes before the check on self, so the editor is released from its freeze even when this
    // model has gone.
    if (editor) editor->finishRestore(succeeded);
    if (!self) co_return;
    if (!succeeded) setProblem(failure);
    if (afterChange) afterChange();
    auto refreshing = refresh();
    co_await refreshing;
    if (!self) co_return;
    --running_;
    Q_EMIT busyChanged();
}

}  // namespace vantel
