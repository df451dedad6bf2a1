// The note store as the application reaches it: a NoteStore hosted on its own worker
// thread, its calls run one at a time in the order they were made. Await the tasks on
// a thread with an event loop; a task rethrows the store's NoteStoreError.
#pragma once

#include "Notes/Stores/NoteBrowsing.h"
#include "Notes/Stores/NoteExtrasServing.h"
#include "Notes/Stores/NoteStore.h"
#include "Notes/Stores/NoteStoreError.h"
#include "Notes/Stores/NoteStoring.h"
#include "Support/Actor.h"

#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace vantel {

class NoteStoreActor final : public NoteStoring, public NoteBrowsing, public NoteExtrasServing {
public:
    // Takes an opened store; from here on only the worker thread touches it. The checks
    // its open left for later (NoteStore::Options::verifyLater) run beside the calls, on a
    // thread and a connection of their own, so the first note never waits for them; once
    // they fail, every call fails with their NoteStoreError, as over a store that failed
    // to open.
    explicit NoteStoreActor(std::unique_ptr<NoteStore> store);
    // Stops the checks at their next step (a quit never waits for them).
    ~NoteStoreActor() override;

    // Whether the file passed those checks (true at once when none were left); get() waits
    // for them. Others that reach the same file (the organizer's connection, backups) wait
    // on it, so nothing of theirs reads or writes a file found damaged.
    std::shared_future<bool> fileChecked() const { return checked_; }
    // Ends the checks at their next step, as closing does: whoever waits on fileChecked()
    // then reads the file as unchecked. For a quit, before the others that wait go.
    void stopChecks() {
        if (checks_) checks_->stop();
    }

    QCoro::Task<std::optional<Note>> note(ResolvedIdentity identity) override;
    QCoro::Task<Note> save(QString content, ResolvedIdentity identity) override;
    QCoro::Task<bool> deleteNote(ResolvedIdentity identity) override;
    QCoro::Task<std::optional<Note>> change(ResolvedIdentity identity, NoteChange change) override;
    QCoro::Task<std::optional<NoteRecord>> noteRecord(QUuid id) override;

    QCoro::Task<std::vector<NoteVersion>> versions(ResolvedIdentity identity) override;
    QCoro::Task<bool> keepVersion(ResolvedIdentity identity) override;
    QCoro::Task<NoteAttachment> addAttachment(QString name, QString type, QByteArray data,
                                              ResolvedIdentity identity) override;
    QCoro::Task<std::vector<NoteAttachment>> attachments(ResolvedIdentity identity) override;
    QCoro::Task<std::optional<QByteArray>> attachmentData(QUuid id) override;
    QCoro::Task<bool> removeAttachment(QUuid id) override;

    QCoro::Task<std::optional<Note>> tickTask(QUuid email, QString item, int occurrence);
    QCoro::Task<std::int64_t> deleteEverything();
    QCoro::Task<QSet<QString>> accountKeys();
    // `onChange` is called on the worker thread.
    QCoro::Task<> setAdoptableAccounts(QSet<QString> accounts, NoteStore::AdoptableChanged onChange);

    // Runs on the worker thread after each call (see Actor::afterEachCall).
    void afterEachCall(std::function<void(NoteStore&)> watch) { actor_.afterEachCall(std::move(watch)); }

private:
    template <typename Body>
    auto call(Body body);

    std::optional<NoteStoreError> failure() const;

    mutable std::mutex failureMutex_;
    std::optional<NoteStoreError> failure_;  // under failureMutex_
    std::promise<bool> checking_;
    std::shared_future<bool> checked_ = checking_.get_future().share();
    std::unique_ptr<NoteStore::LaterChecks> checks_;  // taken before the store moves to actor_
    Actor<NoteStore> actor_;
    std::thread checker_;
};

}  // namespace vantel
