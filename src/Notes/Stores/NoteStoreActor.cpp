#include "Notes/Stores/NoteStoreActor.h"

#include <QCoroFuture>

namespace vantel {

namespace {

std::function<std::unique_ptr<NoteStore>()> handOver(std::unique_ptr<NoteStore> store) {
    auto holder = std::make_shared<std::unique_ptr<NoteStore>>(std::move(store));
    return [holder] { return std::move(*holder); };
}

}  // namespace

NoteStoreActor::NoteStoreActor(std::unique_ptr<NoteStore> store) : actor_(handOver(std::move(store))) {}

QCoro::Task<std::optional<Note>> NoteStoreActor::note(ResolvedIdentity identity) {
    co_return co_await actor_.call([identity](NoteStore& store) { return store.note(identity); });
}

QCoro::Task<Note> NoteStoreActor::save(QString content, ResolvedIdentity identity) {
    co_return co_await actor_.call([content, identity](NoteStore& store) { return store.save(content, identity); });
}

QCoro::Task<bool> NoteStoreActor::deleteNote(ResolvedIdentity identity) {
    co_return co_await actor_.call([identity](NoteStore& store) { return store.deleteNote(identity); });
}

QCoro::Task<std::optional<NoteRecord>> NoteStoreActor::noteRecord(QUuid id) {
    co_return co_await actor_.call([id](NoteStore& store) { return store.noteRecord(id); });
}

QCoro::Task<std::vector<NoteVersion>> NoteStoreActor::versions(ResolvedIdentity identity) {
    co_return co_await actor_.call([identity](NoteStore& store) { return store.versions(identity); });
}

QCoro::Task<NoteAttachment> NoteStoreActor::addAttachment(QString name, QString type, QByteArray data,
                                                          ResolvedIdentity identity) {
    co_return co_await actor_.call(
        [name, type, data, identity](NoteStore& store) { return store.addAttachment(name, type, data, identity); });
}

QCoro::Task<std::vector<NoteAttachment>> NoteStoreActor::attachments(ResolvedIdentity identity) {
    co_return co_await actor_.call([identity](NoteStore& store) { return store.attachments(identity); });
}

QCoro::Task<std::optional<QByteArray>> NoteStoreActor::attachmentData(QUuid id) {
    co_return co_await actor_.call([id](NoteStore& store) { return store.attachmentData(id); });
}

QCoro::Task<bool> NoteStoreActor::removeAttachment(QUuid id) {
    co_return co_await actor_.call([id](NoteStore& store) { return store.removeAttachment(id); });
}

QCoro::Task<std::optional<Note>> NoteStoreActor::tickTask(QUuid email, QString item, int occurrence) {
    co_return co_await actor_.call(
        [email, item, occurrence](NoteStore& store) { return store.tickTask(email, item, occurrence); });
}

QCoro::Task<std::int64_t> NoteStoreActor::deleteEverything() {
    co_return co_await actor_.call([](NoteStore& store) { return store.deleteEverything(); });
}

QCoro::Task<QSet<QString>> NoteStoreActor::accountKeys() {
    co_return co_await actor_.call([](NoteStore& store) { return store.accountKeys(); });
}

QCoro::Task<> NoteStoreActor::setAdoptableAccounts(QSet<QString> accounts, NoteStore::AdoptableChanged onChange) {
    co_await actor_.call(
        [accounts, onChange](NoteStore& store) { store.setAdoptableAccounts(accounts, onChange); });
}

}  // namespace vantel
