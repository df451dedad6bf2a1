// The counts of every kind of stored data and the delete of one kind as a whole. A
// delete is refused while the note on screen has unsaved changes or is being saved;
// otherwise it runs inside the note editor's freeze, so no autosave races with it, and
// ends by calling afterChange (Home reloads, the search index rebuilds) and reading the
// counts again.
//
// Main thread only. One instance for the life of the process.
#pragma once

#include "Notes/Organizer/OrganizerStore.h"
#include "Notes/Organizer/StoredKind.h"
#include "Support/Actor.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

namespace vantel {

class NoteEditorModel;

class StoredDataModel final : public QObject {
    Q_OBJECT
public:
    using OrganizerActor = Actor<OrganizerStore>;
    // Deletes every note on the note store's own connection; throws on failure.
    using DeleteNotes = std::function<QCoro::Task<void>()>;

    static inline const QString unsavedRefusal =
        QStringLiteral("Save or revert the note you're editing first.");
    static inline const QString failure = QStringLiteral("That couldn't be deleted. Nothing was changed.");

    // Any of the three may be absent: without the store a kind needs, its delete does
    // nothing and counts as done.
    StoredDataModel(OrganizerActor* organizer, DeleteNotes deleteNotes, NoteEditorModel* editor,
                    std::function<void()> afterChange = {});

    const std::map<StoredKind, std::int64_t>& counts() const { return counts_; }
    // A kind missing from the map counts 0.
    std::int64_t count(StoredKind kind) const;
    const std::optional<QString>& problem() const { return problem_; }
    // Whether unencrypted safety copies exist, as last read by refresh().
    bool safetyCopiesExist() const { return safetyCopiesExist_; }
    // Deletes running; the quit guard waits for them.
    bool isBusy() const { return running_ > 0; }

    // Reads the counts again; a failed count leaves them all 0.
    QCoro::Task<void> refresh();
    // Deletes every row of the kind; never throws (see problem()).
    QCoro::Task<void> deleteKind(StoredKind kind);

    std::function<void()> afterChange;
    // Tells whether the Backups folder holds safety copies; unset: it holds none.
    std::function<bool()> safetyCopies;

Q_SIGNALS:
    void countsChanged();
    void problemChanged();
    void busyChanged();

private:
    void setProblem(std::optional<QString> problem);

    OrganizerActor* organizer_;
    DeleteNotes deleteNotes_;
    NoteEditorModel* editor_;
    std::map<StoredKind, std::int64_t> counts_;
    std::optional<QString> problem_;
    bool safetyCopiesExist_ = false;
    int running_ = 0;
};

}  // namespace vantel
