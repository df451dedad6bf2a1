// The state of the status line under the note, and the notice of a failed save or delete.
#pragma once

#include "Notes/Editor/NoteEditorModel.h"

#include <QLocale>
#include <QString>

#include <optional>

namespace vantel {

struct NoteStatus {
    enum class Case { saved, failed, deleteFailed, new_, edited, saving, deleting };
    Case which = Case::new_;
    std::optional<Clock::WallTime> savedAt;  // saved
    std::optional<NoteStoreError> error;     // failed, deleteFailed

    // First match wins: deleting, saving, a failure, edited, new, saved.
    static std::optional<NoteStatus> of(const NoteEditorModel& editor);

    bool operator==(const NoteStatus&) const = default;
};

struct StorageMessage {
    static QString operationFailure(const NoteStoreError& error,
                                    std::optional<NoteEditorModel::FailedOperation> during,
                                    const QLocale& locale = QLocale::system());
};

}  // namespace vantel
