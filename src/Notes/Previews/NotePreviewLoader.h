// One-line previews of a batch of notes for list rows. Reads at most 200 notes, one
// at a time, in the order given; a note that is missing or fails to load has no entry.
#pragma once

#include "Notes/Stores/NoteBrowsing.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QUuid>

#include <functional>

namespace vantel {

class NotePreviewLoader {
public:
    static constexpr qsizetype maximumNotes = 200;
    static constexpr qsizetype previewLimit = 140;

    // Stops between notes, keeping what it has, once `isCancelled` says so.
    static QCoro::Task<QHash<QUuid, QString>> previews(QList<QUuid> ids, NoteBrowsing* notes,
                                                       std::function<bool()> isCancelled = {});
};

}  // namespace vantel
