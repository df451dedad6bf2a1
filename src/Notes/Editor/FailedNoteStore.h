// A note store whose every operation fails with one error: given to the note editor
// when the notes database cannot be opened, so each selection explains the problem.
#pragma once

#include "Notes/Stores/NoteBrowsing.h"
#include "Notes/Stores/NoteStoreError.h"
#include "Notes/Stores/NoteStoring.h"

namespace vantel {

class FailedNoteStore final : public NoteStoring, public NoteBrowsing {
public:
    explicit FailedNoteStore(NoteStoreError error) : error(std::move(error)) {}

    QCoro::Task<std::optional<Note>> note(ResolvedIdentity identity) override;
    QCoro::Task<Note> save(QString content, ResolvedIdentity identity) override;
    QCoro::Task<bool> deleteNote(ResolvedIdentity identity) override;
    QCoro::Task<std::optional<NoteRecord>> noteRecord(QUuid id) override;

    NoteStoreError error;
};

}  // namespace vantel
