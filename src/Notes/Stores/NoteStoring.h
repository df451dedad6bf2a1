// The note store as the note editor, quick capture and the Markdown import see it.
// Every call may complete later and may throw NoteStoreError.
#pragma once

#include "Notes/ResolvedIdentity.h"
#include "Notes/Stores/Note.h"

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
};

}  // namespace vantel
