// The note store as the note editor, quick capture and the Markdown import see it.
// Every call may complete later and may throw NoteStoreError.
#pragma once

#include "Notes/ResolvedIdentity.h"
#include "Notes/Stores/Note.h"
#include "Notes/Stores/NoteChange.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace vantel {

class NoteStoring {
public:
    virtual ~NoteStoring() = default;
    virtual QCoro::Task<std::optional<Note>> note(ResolvedIdentity identity) = 0;
    virtual QCoro::Task<Note> save(QString content, ResolvedIdentity identity) = 0;
    virtual QCoro::Task<bool> deleteNote(ResolvedIdentity identity) = 0;
    // Reads the note, computes its new text and stores it as one step that no other
    // write comes between; answers the stored note, or none when `change` gave none.
    // This default reads and then saves, which is one step only for a store whose
    // calls never interleave (one that completes every call at once); others override it.
    virtual QCoro::Task<std::optional<Note>> change(ResolvedIdentity identity, NoteChange change);
};

}  // namespace vantel
