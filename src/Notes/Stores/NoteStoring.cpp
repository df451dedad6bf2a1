/*
 * Supplies the default read-then-save edit: `change` gets the stored text, or none for a missing
 * note, and a none from it skips the save.
 */
#include "Notes/Stores/NoteStoring.h"

namespace vantel {

QCoro::Task<std::optional<Note>> NoteStoring::change(ResolvedIdentity identity, NoteChange change) {
    auto reading = note(identity);
    const std::optional<Note> current = co_await reading;
    const std::optional<QString> content = change(current ? std::optional(current->content) : std::nullopt);
    if (!content) co_return std::nullopt;
    auto saving = save(*content, identity);
    co_return co_await saving;
}

}  // namespace vantel
