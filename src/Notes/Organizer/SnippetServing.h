// The reply snippets the user keeps for quick copying, as the snippets model reaches
// them. Names are cleaned and unique by name key (nameTaken); a refused body gives
// invalidTemplate; notFound means the snippet is gone. Every operation may throw
// OrganizerError.
#pragma once

#include "Notes/Organizer/NoteTemplateRecord.h"

#include <QString>
#include <QUuid>

#include <vector>

namespace vantel {

class SnippetServing {
public:
    virtual ~SnippetServing() = default;

    // In order: sort key, then name key, then id.
    virtual std::vector<NoteTemplateRecord> snippets() = 0;
    // Adds a snippet at the end.
    virtual NoteTemplateRecord createSnippet(const QString& name, const QString& body) = 0;
    virtual NoteTemplateRecord renameSnippet(const QUuid& id, const QString& name) = 0;
    virtual NoteTemplateRecord updateSnippet(const QUuid& id, const QString& body) = 0;
    // True when one was deleted.
    virtual bool deleteSnippet(const QUuid& id) = 0;
};

}  // namespace vantel
