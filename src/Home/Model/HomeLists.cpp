// Lists of emails, saved views, and the undoable deletes of lists, saved views and tags.
#include "Home/Model/HomeModel.h"
#include "Notes/Organizer/OrganizerError.h"
#include "Notes/Organizer/OrganizerNaming.h"

#include <QPointer>

namespace vantel {

namespace {

// Puts the email into the list; already being there counts as done.
void addToList(OrganizerServing& organizer, const ThreadItem& email, const QUuid& list) {
    try {
        organizer.addItem(list, ResolvedIdentity{email.identity, std::nullopt},
                          MessageLabel{email.title, std::nullopt, email.mailDate});
    } catch (const OrganizerError& error) {
        // Any other error goes on to the caller's job, where it counts as a failure.
        if (error.which() != OrganizerError::Case::alreadyInChain) throw;
    }
}

}  // namespace

QCoro::Task<std::optional<ChainRecord>> HomeModel::createCollection(QString name,
                                                                    std::optional<ThreadItem> email) {
    // cleanName only decides here whether the name is usable; the store is sent the name as given.
    // An unusable name answers nothing without a job or a reload.
    if (!offer_.organizer || !OrganizerNaming::cleanName(name)) co_return std::nullopt;
    std::shared_ptr<bool> alive = alive_;
    auto creating =
        attempt([name](const HomeServices& s) { return s.organizer->createChain(name, std::nullopt); });
    std::optional<ChainRecord> created = co_await creating;
    // The record is a local and can still be answered, but no member may be touched from here on.
    if (!*alive) co_return created;
    if (created && email) {
        const QUuid list = created->id;
        auto adding = attempt([email = *email, list](const HomeServices& s) {
            addToList(*s.organizer, email, list);
            return true;
        });
        // The new list stays, empty, when the email cannot go into it: the list is
        // answered (its name was fine) and the failed add is flagged like any other.
        const auto addedAnswer = co_await adding;
        if (!*alive) co_return created;
        if (!addedAnswer) setActionFailed(true);
    }
    // One reload serves both jobs, and it runs after a failed one too, so the lists show what is
    // stored.
    auto loading = reload();
    co_await loading;
    co_return created;
}

QCoro::Task<void> HomeModel::add(ThreadItem email, QUuid collection) {
    if (!offer_.organizer) co_return;
    auto writing = write([email, collection](const HomeServices& s) {
        addToList(*s.organizer, email, collection);
        return true;
    });
    co_await writing;
}

QCoro::Task<void> HomeModel::removeFromCollection(QUuid reference, QUuid collection) {
    if (!offer_.organizer) co_return;
    auto writing = write([reference, collection](const HomeServices& s) {
        // The store takes the list first and the reference second, the reverse of this method.
        // Both are QUuid, so the compiler would not notice a swap.
        return s.organizer->removeItem(collection, reference);
    });
    co_await writing;
}

QCoro::Task<bool> HomeModel::renameCollection(QUuid collection, QString name) {
    if (!offer_.organizer) co_return false;
    auto renaming = answerThenReload(
        [collection, name](const HomeServices& s) { return s.organizer->renameChain(collection, name); });
    const auto renamed = co_await renaming;
    // Only whether an answer came back counts; its content is dropped, since the reload brings the
    // new name into the lists.
    co_return renamed.has_value();
}

QCoro::Task<std::optional<SavedViewRecord>> HomeModel::createView(QString name,
                                                                  SavedViewDefinition definition) {
    if (!offer_.organizer || !OrganizerNaming::cleanName(name)) co_return std::nullopt;
    auto creating = answerThenReload(
        [name, definition](const HomeServices& s) { return s.organizer->createSavedView(name, definition); });
    // Nothing after this await touches the model, so no check of alive_ is needed.
    co_return co_await creating;
}

QCoro::Task<bool> HomeModel::renameView(QUuid view, QString name) {
    if (!offer_.organizer) co_return false;
    auto renaming = answerThenReload(
        [view, name](const HomeServices& s) { return s.organizer->renameSavedView(view, name); });
    const auto renamed = co_await renaming;
    co_return renamed.has_value();
}

QCoro::Task<bool> HomeModel::updateView(QUuid view, SavedViewDefinition definition) {
    if (!offer_.organizer) co_return false;
    auto updating = answerThenReload(
        [view, definition](const HomeServices& s) { return s.organizer->updateSavedView(view, definition); });
    const auto updated = co_await updating;
    co_return updated.has_value();
}

// Schedules the delete instead of writing it. While it waits the store still has the row, and
// hidden() answers its ID. Undoing therefore needs only a reload, and the real delete happens when
// the commit function runs.
QCoro::Task<void> HomeModel::deleteUndoably(QUuid id, QString message,
                                            std::function<QCoro::Task<void>(HomeModel&)> commit) {
    // The two actions are kept by PendingDelete and run later, so they hold a QPointer, which
    // turns null with the model. The flag below does the same for this coroutine.
    QPointer<HomeModel> self(this);
    std::shared_ptr<bool> alive = alive_;
    // Captures live in the lambda object, not in the coroutine's frame, so this action and the
    // next read them only before their first suspension.
    PendingDelete::Action committing = [self, commit]() -> QCoro::Task<void> {
        if (!self) co_return;
        auto deleting = commit(*self);
        co_await deleting;
    };
    PendingDelete::Action undoing = [self]() -> QCoro::Task<void> {
        if (!self) co_return;
        auto loading = self->reload();
        co_await loading;
    };
    // Commits a delete still waiting first.
    auto scheduling = deletes_->schedule(id, message, undoing, committing);
    co_await scheduling;
    // Scheduling may first have to write an earlier delete, which leaves time for the model to go.
    if (!*alive) co_return;
    auto loading = reload();
    co_await loading;
}

QCoro::Task<void> HomeModel::deleteCollectionUndoably(QUuid collection) {
    // The outer lambda is not a coroutine. It calls an inner one without captures and hands it the
    // ID as a parameter, because parameters are copied into the coroutine's frame and stay valid
    // across the await, while captures would depend on the closure. The view and tag deletes below
    // follow the same pattern.
    auto scheduling = deleteUndoably(collection, tr("List deleted"), [collection](HomeModel& model) {
        return [](HomeModel& model, QUuid id) -> QCoro::Task<void> {
            if (!model.offer_.organizer) co_return;
            auto writing = model.write([id](const HomeServices& s) { return s.organizer->deleteChain(id); });
            co_await writing;
        }(model, collection);
    });
    co_await scheduling;
}

QCoro::Task<void> HomeModel::deleteViewUndoably(QUuid view) {
    auto scheduling = deleteUndoably(view, tr("Smart list deleted"), [view](HomeModel& model) {
        return [](HomeModel& model, QUuid id) -> QCoro::Task<void> {
            // Checked when the delete is committed, not when it is scheduled; without the
            // organizer the commit ends without a write.
            if (!model.offer_.organizer) co_return;
            auto writing =
                model.write([id](const HomeServices& s) { return s.organizer->deleteSavedView(id); });
            co_await writing;
        }(model, view);
    });
    co_await scheduling;
}

QCoro::Task<void> HomeModel::deleteTagUndoably(QUuid tag) {
    auto scheduling = deleteUndoably(tag, tr("Tag deleted"), [tag](HomeModel& model) {
        return [](HomeModel& model, QUuid id) -> QCoro::Task<void> {
            if (!model.offer_.organizer) co_return;
            // Captures the ID by value again, since this job outlasts the call that posts it.
            auto writing = model.write([id](const HomeServices& s) { return s.organizer->deleteTag(id); });
            co_await writing;
        }(model, tag);
    });
    co_await scheduling;
}

// Writes a waiting delete now instead of leaving it open to undo. It has to finish while the model
// lives: once the model is gone, the commit action returns without deleting anything.
QCoro::Task<void> HomeModel::commitPendingDeletes() {
    auto committing = deletes_->commitNow();
    co_await committing;
}

}  // namespace vantel
