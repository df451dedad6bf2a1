#include "Notes/Extras/NoteExtrasModel.h"

#include "Notes/Stores/NoteExtrasServing.h"

#include <QPointer>

namespace vantel {

NoteExtrasModel::NoteExtrasModel(NoteExtrasServing* notes, QObject* parent) : QObject(parent), notes_(notes) {}

void NoteExtrasModel::setVersions(std::vector<NoteVersion> versions) {
    if (versions == versions_) return;
    versions_ = std::move(versions);
    Q_EMIT versionsChanged();
}

void NoteExtrasModel::show(const std::optional<ResolvedIdentity>& identity) {
    identity_ = identity;
    setVersions({});
}

QCoro::Task<void> NoteExtrasModel::loadVersions() {
    if (!identity_) co_return;
    if (!notes_) {
        setVersions({});
        co_return;
    }
    const ResolvedIdentity asked = *identity_;
    QPointer<NoteExtrasModel> self(this);
    std::vector<NoteVersion> loaded;
    try {
        auto loading = notes_->versions(asked);
        loaded = co_await loading;
    } catch (...) {
        loaded.clear();
    }
    if (self && identity_ == asked) setVersions(std::move(loaded));
}

QCoro::Task<bool> NoteExtrasModel::keepStoredText() {
    if (!identity_ || !notes_) co_return false;
    try {
        auto keeping = notes_->keepVersion(*identity_);
        co_return co_await keeping;
    } catch (...) {
        co_return false;
    }
}

}  // namespace vantel
