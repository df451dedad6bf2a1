/*
 * Keeps the drafts in one hash keyed by item and field: typing replaces an entry, and a save marks
 * it, then removes it or flags it as refused.
 */
#include "Home/Views/Tracker/FieldDrafts.h"

namespace vantel {

std::optional<FieldDrafts::Draft> FieldDrafts::draft(const QUuid& item, const QUuid& field) const {
    const auto found = drafts_.constFind({item, field});
    if (found == drafts_.constEnd()) return std::nullopt;
    return *found;
}

void FieldDrafts::edit(const QUuid& item, const QUuid& field, const QString& text) {
    // Replacing the entry also clears its saving mark, so newer text can be sent while an older
    // save still runs.
    drafts_.insert({item, field}, Draft{text, false, false});
    Q_EMIT changed(item, field);
}

void FieldDrafts::sending(const QUuid& item, const QUuid& field) {
    const auto found = drafts_.find({item, field});
    if (found != drafts_.end()) found->saving = true;
}

void FieldDrafts::settle(const QUuid& item, const QUuid& field, const QString& sent, bool stored) {
    const auto found = drafts_.find({item, field});
    // With "A" sent and "AB" typed meanwhile, the result for "A" is dropped here and "AB" stays
    // pending.
    if (found == drafts_.end() || found->text != sent) return;
    if (stored) {
        drafts_.erase(found);
    } else {
        found->refused = true;
        found->saving = false;
    }
    Q_EMIT changed(item, field);
}

}  // namespace vantel
