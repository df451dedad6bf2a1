/*
 * Throws the stored error from coroutines: the co_return after each throw is never reached but
 * makes the method one, so the error surfaces when the task is awaited.
 */
#include "Notes/Editor/FailedNoteStore.h"

namespace vantel {

QCoro::Task<std::optional<Note>> FailedNoteStore::note(ResolvedIdentity) {
    throw error;
    co_return std::nullopt;
}

QCoro::Task<Note> FailedNoteStore::save(QString, ResolvedIdentity) {
    throw error;
    co_return Note{};
}

QCoro::Task<bool> FailedNoteStore::deleteNote(ResolvedIdentity) {
    throw error;
    co_return false;
}

QCoro::Task<std::optional<NoteRecord>> FailedNoteStore::noteRecord(QUuid) {
    throw error;
    co_return std::nullopt;
}

}  // namespace vantel
