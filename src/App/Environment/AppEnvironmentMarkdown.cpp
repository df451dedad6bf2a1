// What the Markdown import and the restored-accounts offer take from the environment.
#include "App/Environment/AppEnvironment.h"

#include "Backup/RestoredAccounts.h"
#include "Notes/Stores/NoteStoreActor.h"

#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>

namespace vantel {

// Gathers what an import needs as callbacks over the environment's own objects. They capture plain
// pointers, so the context may be used only while the environment's stores and models exist.
// Without an organizer store knownIdentity stays empty, and without a search index so does
// refreshSearchIndex.
MarkdownImportFlow::Context AppEnvironment::markdownImport(
    std::function<QStringList(const MarkdownImportFlow::Panel&)> choose, Alerting& alerts) {
    MarkdownImportFlow::Context context;
    if (OrganizerActor* organizer = threads_.get())
        context.knownIdentity =
            [organizer](MarkdownImport::EmailName name) -> QCoro::Task<std::optional<ResolvedIdentity>> {
            // The lookup takes its own copy of the name, and the captured pointer is read before
            // the first suspension, so nothing here needs the closure afterwards.
            QFuture<std::optional<ResolvedIdentity>> asking = organizer->call([name](OrganizerStore& store) {
                // A name without a message ID can be matched only by account and fingerprint.
                if (name.messageID.isEmpty()) return store.knownFingerprint(name.account, name.fingerprint);
                return store.knownIdentity(name.messageID, name.account);
            });
            co_return co_await asking;
        };
    context.notes = noteStore_.get();
    NoteEditorModel* editor = editor_.get();
    context.shownEmail = [editor]() -> std::optional<ResolvedIdentity> {
        if (const auto& shown = editor->session()) return shown->identity;
        return std::nullopt;
    };
    context.editorBusy = [editor] { return editor->isDirty() || editor->isSaving(); };
    context.freezeEditor = [editor] { editor->beginRestore(); };
    context.thawEditor = [editor] { editor->finishRestore(true); };
    HomeModel* home = home_.get();
    context.refreshHome = [home]() -> QCoro::Task<void> {
        auto loading = home->refresh();
        co_await std::move(loading);
    };
    if (SpotlightRefreshing* index = spotlight_.get())
        context.refreshSearchIndex = [index] { index->refreshSoon(); };
    context.choose = std::move(choose);
    context.alerts = &alerts;
    context.journal = markdownImportJournal();
    return context;
}

QString AppEnvironment::markdownImportJournal() const {
    // An empty result means there is no database path; otherwise the journal sits beside the
    // database, so /data/notes.db gives /data/markdown-import-unfinished.
    if (!databasePath_) return {};
    return QFileInfo(*databasePath_).dir().filePath(QStringLiteral("markdown-import-unfinished"));
}

void AppEnvironment::offerRestoredAccounts(Alerting& alerts) {
    // The offer works on NoteStoreActor only: with another kind of store, or none, the cast gives
    // null and nothing is offered.
    auto* store = dynamic_cast<NoteStoreActor*>(noteStore_.get());
    if (!store) return;
    // The email on screen was read before the link: its note may be one of those linked.
    QPointer<NoteEditorModel> editor = editor_.get();
    auto linked = [editor] {
        if (!editor) return;
        // Queued, so the reload runs later from the event loop of the editor's thread; the editor
        // may be gone by then, hence the second check.
        QMetaObject::invokeMethod(
            editor.data(),
            [editor] {
                if (editor) editor->reloadShown();
            },
            Qt::QueuedConnection);
    };
    // The values are passed as parameters because a coroutine keeps those in its frame, while
    // captures would die with this temporary lambda. The task is not kept, so the references must
    // stay valid until the offer ends.
    [](NoteStoreActor& store, PreferencesStore& preferences, Alerting& alerts,
       std::function<void()> linked) -> QCoro::Task<void> {
        co_await RestoredAccounts::offer(store, preferences, alerts, RestoredAccounts::mailAccounts(),
                                         std::move(linked));
    }(*store, *preferences_, alerts, std::move(linked));
}

}  // namespace vantel
