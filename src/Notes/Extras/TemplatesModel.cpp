/*
 * Keeps a list of named texts, either templates or snippets, over a store reached asynchronously.
 * The two factories differ in the store calls they bind into a Library of five functions; the rest
 * of the class works through those and doesn't know which store is behind them. Changes go to the
 * store first and the list is then read again, so records_ is filled only from what the store
 * lists. Store exceptions end here and reach callers as an empty result, false or an unchanged
 * list.
 */
#include "Notes/Extras/TemplatesModel.h"

#include "Notes/Organizer/NoteTemplateRules.h"
#include "Notes/Organizer/OrganizerError.h"
#include "Platform/Defaults.h"

#include <QClipboard>
#include <QPointer>

namespace vantel {

namespace {

// Runs `body` on the store's thread; the caller is held until the result is back.
template <typename R, typename Caller, typename Body>
QCoro::Task<R> through(std::shared_ptr<Caller> caller, Body body) {
    auto calling = caller->call(std::move(body));
    co_return co_await calling;
}

// The co_return is not reached, but it makes this a coroutine, so the exception travels in the
// task and surfaces where the task is awaited, inside the caller's try.
template <typename R>
QCoro::Task<R> refused() {
    throw OrganizerError(OrganizerError::Case::notFound);
    co_return R{};
}

// Wraps a result that is already known in a task, to fit the Library's function types.
template <typename R>
QCoro::Task<R> value(R result) {
    co_return result;
}

}  // namespace

const std::vector<TemplatesModel::Starter>& TemplatesModel::starterSnippets() {
    static const std::vector<Starter> starters{
        {QStringLiteral("Follow-up after applying"),
         QStringLiteral(
             "Hi [name],\n\nI applied for the [role] position on [date] and wanted to check in on its "
             "status. I'm still very interested and happy to share anything else that would help.\n\n"
             "Thank you,\n[your name]")},
        {QStringLiteral("Thank you after an interview"),
         QStringLiteral(
             "Hi [name],\n\nThank you for taking the time to speak with me about the [role] position "
             "today. I enjoyed learning about [something from the conversation], and I'm excited about "
             "the chance to join the team.\n\nBest,\n[your name]")},
    };
    return starters;
}

// Each bound function shares ownership of the store, which therefore lives at least as long as the
// model. If a parent is given, the returned pointer must be destroyed or released before the
// parent, because a QObject parent deletes its children.
std::unique_ptr<TemplatesModel> TemplatesModel::templates(std::shared_ptr<OrganizerCaller> store,
                                                          QObject* parent) {
    Library library;
    if (store) {
        using S = OrganizerServing&;
        library.list = [store] {
            return through<std::vector<NoteTemplateRecord>>(store, [](S s) { return s.templates(); });
        };
        library.make = [store](QString name, QString body) {
            // The inner function copies the name and body, since it runs on the store's thread and
            // can't rely on this call's parameters.
            return through<NoteTemplateRecord>(store, [=](S s) { return s.createTemplate(name, body); });
        };
        library.setBody = [store](QUuid id, QString body) {
            return through<NoteTemplateRecord>(store, [=](S s) { return s.updateTemplate(id, body); });
        };
        library.setName = [store](QUuid id, QString name) {
            return through<NoteTemplateRecord>(store, [=](S s) { return s.renameTemplate(id, name); });
        };
        library.remove = [store](QUuid id) {
            return through<bool>(store, [=](S s) { return s.deleteTemplate(id); });
        };
    }
    return std::unique_ptr<TemplatesModel>(
        new TemplatesModel(std::move(library), false, bool(store), parent));
}

// The same binding over the snippet store. The true passed to the constructor is what lets
// addStarterSnippetsIfNeeded() act.
std::unique_ptr<TemplatesModel> TemplatesModel::snippets(std::shared_ptr<SnippetCaller> store,
                                                         QObject* parent) {
    Library library;
    if (store) {
        using S = SnippetServing&;
        library.list = [store] {
            return through<std::vector<NoteTemplateRecord>>(store, [](S s) { return s.snippets(); });
        };
        library.make = [store](QString name, QString body) {
            return through<NoteTemplateRecord>(store, [=](S s) { return s.createSnippet(name, body); });
        };
        library.setBody = [store](QUuid id, QString body) {
            return through<NoteTemplateRecord>(store, [=](S s) { return s.updateSnippet(id, body); });
        };
        library.setName = [store](QUuid id, QString name) {
            return through<NoteTemplateRecord>(store, [=](S s) { return s.renameSnippet(id, name); });
        };
        library.remove = [store](QUuid id) {
            return through<bool>(store, [=](S s) { return s.deleteSnippet(id); });
        };
    }
    return std::unique_ptr<TemplatesModel>(new TemplatesModel(std::move(library), true, bool(store), parent));
}

TemplatesModel::TemplatesModel(Library library, bool isSnippets, bool available, QObject* parent)
    : QObject(parent), isSnippets_(isSnippets), available_(available), library_(std::move(library)) {
    // Without a store the functions still have to be callable: listing is empty, removing gives
    // false and the rest throw notFound. remove() depends on this, as it doesn't check available_
    // itself.
    if (!available_) {
        library_.list = [] { return value(std::vector<NoteTemplateRecord>{}); };
        library_.make = [](QString, QString) { return refused<NoteTemplateRecord>(); };
        library_.setBody = [](QUuid, QString) { return refused<NoteTemplateRecord>(); };
        library_.setName = [](QUuid, QString) { return refused<NoteTemplateRecord>(); };
        library_.remove = [](QUuid) { return value(false); };
    }
}

void TemplatesModel::setRecords(std::vector<NoteTemplateRecord> records) {
    // Every change is followed by a reload, so this keeps an unchanged list from signalling.
    if (records == records_) return;
    records_ = std::move(records);
    Q_EMIT recordsChanged();
}

QCoro::Task<void> TemplatesModel::refresh() {
    if (!available_) co_return;
    QPointer<TemplatesModel> self(this);
    std::optional<std::vector<NoteTemplateRecord>> loaded;
    try {
        auto listing = library_.list();
        loaded = co_await listing;
    } catch (...) {
        // keep the list shown
    }
    // loaded stays empty after an exception, which is how a failed listing differs from an empty
    // store; only the latter clears the list.
    if (self && loaded) setRecords(std::move(*loaded));
}

QCoro::Task<std::optional<NoteTemplateRecord>> TemplatesModel::create(QString name, QString body) {
    // The body is checked before the store is asked. The caller gets the same empty result for an
    // invalid body, a missing store and a store that threw.
    if (!available_ || !NoteTemplateRules::isValidBody(body)) co_return std::nullopt;
    QPointer<TemplatesModel> self(this);
    std::optional<NoteTemplateRecord> created;
    try {
        auto making = library_.make(name, body);
        created = co_await making;
    } catch (...) {
    }
    // The store's work is already done, so its result is returned even if the model is gone; only
    // the reload is skipped.
    if (!self) co_return created;
    auto reloading = refresh();
    // Awaited before returning, so a caller that resumes finds the new record in the list,
    // provided the reload succeeded.
    co_await reloading;
    co_return created;
}

// The name goes to the store unchecked, unlike a body. True means that the store call didn't
// throw; the record it returns is ignored because the reload fetches it.
QCoro::Task<bool> TemplatesModel::rename(QUuid id, QString name) {
    if (!available_) co_return false;
    QPointer<TemplatesModel> self(this);
    bool renamed = false;
    try {
        auto renaming = library_.setName(id, name);
        co_await renaming;
        renamed = true;
    } catch (...) {
    }
    if (!self) co_return renamed;
    auto reloading = refresh();
    co_await reloading;
    co_return renamed;
}

// Works as rename() does, except that an invalid body is turned away before the store is called.
QCoro::Task<bool> TemplatesModel::update(QUuid id, QString body) {
    if (!available_ || !NoteTemplateRules::isValidBody(body)) co_return false;
    QPointer<TemplatesModel> self(this);
    bool updated = false;
    try {
        auto updating = library_.setBody(id, body);
        co_await updating;
        updated = true;
    } catch (...) {
    }
    if (!self) co_return updated;
    auto reloading = refresh();
    co_await reloading;
    co_return updated;
}

QCoro::Task<void> TemplatesModel::remove(QUuid id) {
    QPointer<TemplatesModel> self(this);
    try {
        auto removing = library_.remove(id);
        co_await removing;
    } catch (...) {
    }
    if (!self) co_return;
    // Runs after a failed removal too, so the list shows what the store really holds.
    auto reloading = refresh();
    co_await reloading;
}

// Reads the list in memory, not the store. An unknown ID leaves the clipboard as it was.
void TemplatesModel::copy(const QUuid& id, QClipboard* clipboard) const {
    if (!clipboard) return;
    for (const NoteTemplateRecord& record : records_) {
        if (record.id != id) continue;
        clipboard->clear();
        clipboard->setText(record.body);
        return;
    }
}

QCoro::Task<void> TemplatesModel::addStarterSnippetsIfNeeded(Defaults& defaults) {
    // The stored flag makes this a one-time step, and templates never get starters.
    if (!isSnippets_ || !available_ || defaults.boolean(startersAddedKey)) co_return;
    QPointer<TemplatesModel> self(this);
    auto loading = refresh();
    co_await loading;
    if (!self) co_return;
    // Snippets that already exist keep the starters out, yet the flag is still set below. Deleting
    // every snippet later therefore doesn't bring the starters in.
    if (records_.empty()) {
        for (const Starter& starter : starterSnippets()) {
            if (!NoteTemplateRules::isValidBody(starter.body)) continue;
            try {
                auto making = library_.make(starter.name, starter.body);
                co_await making;
            } catch (...) {
            }
            if (!self) co_return;
            auto reloading = refresh();
            co_await reloading;
            // Leaving early because the model is gone skips the flag, so a later call tries again.
            if (!self) co_return;
        }
    }
    defaults.set(startersAddedKey, true);
}

}  // namespace vantel
