/*
 * Turns each store call into a closure queued for the worker thread and a coroutine that awaits
 * its future, while a second thread may run the checks the open left behind. The two threads meet
 * in failure_, which the checking thread sets at most once and the worker reads before each call.
 * The promise behind fileChecked() is fulfilled once, by the constructor or by the checking
 * thread.
 */
#include "Notes/Stores/NoteStoreActor.h"

#include "Support/Allocator.h"

#include <QCoroFuture>

namespace vantel {

// Each call names its future before awaiting it: g++ 12 destroys the captured copies of a
// coroutine's parameters twice when the call and the co_await share one expression.
namespace {

// std::function needs a copyable target and a unique_ptr is not one, so the store travels in a
// shared holder. The function yields the store once; a second call would return null.
std::function<std::unique_ptr<NoteStore>()> handOver(std::unique_ptr<NoteStore> store) {
    auto holder = std::make_shared<std::unique_ptr<NoteStore>>(std::move(store));
    return [holder] { return std::move(*holder); };
}

}  // namespace

// checks_ is declared before actor_ and so is initialised first: takeLaterChecks() needs the store
// that the next initialiser moves away.
NoteStoreActor::NoteStoreActor(std::unique_ptr<NoteStore> store)
    : checks_(store->takeLaterChecks()), actor_(handOver(std::move(store))) {
    if (!checks_) {
        checking_.set_value(true);
        return;
    }
    checker_ = std::thread([this] {
        bool sound = false;
        try {
            sound = checks_->run();
        } catch (const NoteStoreError& error) {
            const std::lock_guard lock(failureMutex_);
            failure_ = error;
        } catch (...) {
            // An exception leaving the thread function would end the process, so errors of other
            // kinds become a NoteStoreError too.
            const std::lock_guard lock(failureMutex_);
            failure_ = NoteStoreError::cannotPrepareStorage();
        }
        // Set after failure_, so whoever reads false because of an error finds that error in
        // place. A stop also gives false, but leaves failure_ empty, so calls are not refused.
        checking_.set_value(sound);
        HeapTrim::afterLargeWork();
    });
}

NoteStoreActor::~NoteStoreActor() {
    stopChecks();
    // The thread uses this object's members, and destroying a joinable std::thread terminates the
    // process. The thread was never started when no checks were left.
    if (checker_.joinable()) checker_.join();
}

std::optional<NoteStoreError> NoteStoreActor::failure() const {
    const std::lock_guard lock(failureMutex_);
    return failure_;
}

template <typename Body>
auto NoteStoreActor::call(Body body) {
    return actor_.call([this, body = std::move(body)](NoteStore& store) mutable {
        // Tested when the call's turn comes, not when it is queued: a waiting call is refused if
        // the checks fail before it starts, while one already running finishes.
        if (const auto failed = failure()) throw *failed;
        return body(store);
    });
}

QCoro::Task<std::optional<Note>> NoteStoreActor::note(ResolvedIdentity identity) {
    auto future = call([identity](NoteStore& store) { return store.note(identity); });
    co_return co_await future;
}

QCoro::Task<Note> NoteStoreActor::save(QString content, ResolvedIdentity identity) {
    auto future = call([content, identity](NoteStore& store) { return store.save(content, identity); });
    co_return co_await future;
}

QCoro::Task<bool> NoteStoreActor::deleteNote(ResolvedIdentity identity) {
    auto future = call([identity](NoteStore& store) { return store.deleteNote(identity); });
    co_return co_await future;
}

QCoro::Task<std::optional<Note>> NoteStoreActor::change(ResolvedIdentity identity, NoteChange change) {
    // The store applies `change` on the worker thread, so whatever it captures must be usable
    // there.
    auto future = call([identity, change](NoteStore& store) { return store.change(identity, change); });
    co_return co_await future;
}

QCoro::Task<std::optional<NoteRecord>> NoteStoreActor::noteRecord(QUuid id) {
    auto future = call([id](NoteStore& store) { return store.noteRecord(id); });
    co_return co_await future;
}

QCoro::Task<std::vector<NoteVersion>> NoteStoreActor::versions(ResolvedIdentity identity) {
    auto future = call([identity](NoteStore& store) { return store.versions(identity); });
    co_return co_await future;
}

QCoro::Task<bool> NoteStoreActor::keepVersion(ResolvedIdentity identity) {
    auto future = call([identity](NoteStore& store) { return store.keepVersion(identity); });
    co_return co_await future;
}

QCoro::Task<NoteAttachment> NoteStoreActor::addAttachment(QString name, QString type, QByteArray data,
                                                          ResolvedIdentity identity) {
    // The closure holds its own copies, so it does not depend on the coroutine's parameters;
    // copying the QByteArray shares its bytes instead of duplicating them.
    auto future = call([name, type, data, identity](NoteStore& store) {
        return store.addAttachment(name, type, data, identity);
    });
    co_return co_await future;
}

QCoro::Task<std::vector<NoteAttachment>> NoteStoreActor::attachments(ResolvedIdentity identity) {
    auto future = call([identity](NoteStore& store) { return store.attachments(identity); });
    co_return co_await future;
}

QCoro::Task<std::optional<QByteArray>> NoteStoreActor::attachmentData(QUuid id) {
    auto future = call([id](NoteStore& store) { return store.attachmentData(id); });
    co_return co_await future;
}

QCoro::Task<bool> NoteStoreActor::removeAttachment(QUuid id) {
    auto future = call([id](NoteStore& store) { return store.removeAttachment(id); });
    co_return co_await future;
}

QCoro::Task<std::optional<Note>> NoteStoreActor::tickTask(QUuid email, QString item, int occurrence) {
    auto future =
        call([email, item, occurrence](NoteStore& store) { return store.tickTask(email, item, occurrence); });
    co_return co_await future;
}

QCoro::Task<std::int64_t> NoteStoreActor::deleteEverything() {
    auto future = call([](NoteStore& store) { return store.deleteEverything(); });
    co_return co_await future;
}

QCoro::Task<QSet<QString>> NoteStoreActor::accountKeys() {
    auto future = call([](NoteStore& store) { return store.accountKeys(); });
    co_return co_await future;
}

QCoro::Task<> NoteStoreActor::setAdoptableAccounts(QSet<QString> accounts,
                                                   NoteStore::AdoptableChanged onChange) {
    // The closure returns nothing, so awaiting it only waits for the end of the call and passes on
    // its error.
    auto future =
        call([accounts, onChange](NoteStore& store) { store.setAdoptableAccounts(accounts, onChange); });
    co_await future;
}

}  // namespace vantel
