/*
 * Reduces the editor's flags, error and session to one status value, and words a failed save or
 * delete for the user. NoteStatus::of picks the state, and StorageMessage::operationFailure turns
 * an error, such as the one a failed status carries, into a sentence. Neither keeps any state, so
 * a status is a snapshot that must be asked for again once the editor changes.
 */
#include "Notes/Editor/NoteStatus.h"

namespace vantel {

// The order settles overlaps: an editor with both an error and unsaved edits gives failed, not
// edited. Nullopt is left for an editor with no session to which none of the earlier states
// applies.
std::optional<NoteStatus> NoteStatus::of(const NoteEditorModel& editor) {
    if (editor.isDeleting()) return NoteStatus{Case::deleting, {}, {}};
    if (editor.isSaving()) return NoteStatus{Case::saving, {}, {}};
    if (editor.operationError()) {
        const bool deleteFailed = editor.failedOperation() == NoteEditorModel::FailedOperation::delete_;
        return NoteStatus{deleteFailed ? Case::deleteFailed : Case::failed, {}, editor.operationError()};
    }
    if (editor.isDirty()) return NoteStatus{Case::edited, {}, {}};
    const auto& session = editor.session();
    if (!session) return std::nullopt;
    if (!session->saved) return NoteStatus{Case::new_, {}, {}};
    return NoteStatus{Case::saved, session->saved->updatedAt, {}};
}

QString StorageMessage::operationFailure(const NoteStoreError& error,
                                         std::optional<NoteEditorModel::FailedOperation> during,
                                         const QLocale& locale) {
    // Tested before the error's own case, so a failed delete reads the same for each error. An
    // absent operation is worded like a save.
    if (during == NoteEditorModel::FailedOperation::delete_)
        return QStringLiteral("The note couldn't be deleted. It is still saved. Try Delete again.");
    switch (error.which()) {
        case NoteStoreError::Case::contentTooLong:
            // The locale groups the digits: a limit of 10000 reads 10,000 in US English.
            return QStringLiteral("This note is too long (the limit is ") +
                   locale.toString(static_cast<qlonglong>(error.limit())) +
                   QStringLiteral(" characters). Your draft is still here.");
        case NoteStoreError::Case::emptyContent:
            return QStringLiteral("A note can't be empty. Use Delete to remove a note.");
        case NoteStoreError::Case::notFound:
            return QStringLiteral("This note no longer exists. Your draft is still here.");
        default:
            // A save refused under another program's write lock is tried again by itself.
            if (error.isLockRefusal() && during != NoteEditorModel::FailedOperation::delete_)
                return QStringLiteral(
                    "Your note couldn't be saved yet, but your draft is still here. Vantel saves it by "
                    "itself as "
                    "soon as it can.");
            return QStringLiteral(
                "Your note couldn't be saved, but your draft is still here. Try Save again.");
    }
}

}  // namespace vantel
