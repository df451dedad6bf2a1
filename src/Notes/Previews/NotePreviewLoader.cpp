/*
 * Makes short previews for a list of notes by reading them one after another up to a fixed
 * maximum, and returns them keyed by note id.
 */
#include "Notes/Previews/NotePreviewLoader.h"

#include "Notes/Stores/NoteSearchEngine.h"

namespace vantel {

QCoro::Task<QHash<QUuid, QString>> NotePreviewLoader::previews(QList<QUuid> ids, NoteBrowsing* notes,
                                                               std::function<bool()> isCancelled) {
    QHash<QUuid, QString> result;
    if (notes == nullptr) co_return result;
    const qsizetype count = std::min(ids.size(), maximumNotes);
    for (qsizetype i = 0; i < count; ++i) {
        // Asked before each read, so cancelling keeps the previews already made.
        if (isCancelled && isCancelled()) break;
        std::optional<NoteRecord> record;
        try {
            record = co_await notes->noteRecord(ids[i]);
        } catch (...) {
            continue;  // an unreadable note only loses its preview
        }
        // An id without a record is left out of the result.
        if (record) result.insert(ids[i], NoteSearchEngine::preview(record->content, previewLimit));
    }
    co_return result;
}

}  // namespace vantel
