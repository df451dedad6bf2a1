/*
 * Drives one Markdown import, from the checks before it to the alert after it, as a coroutine
 * whose services all arrive in the Context. run() gives nullopt on each path that ends before the
 * import starts, and otherwise the same report whose summary it has just shown. Progress goes to a
 * journal at Context::journal, and tellUnfinished() reports what a later launch still finds there.
 */
#include "Backup/MarkdownImportFlow.h"

#include "Mail/ChosenMailClient.h"

#include <QFile>
#include <QFileInfo>

#include <exception>

namespace vantel {

MarkdownImportFlow::Panel MarkdownImportFlow::panel() {
    return Panel{QStringLiteral("Import"),
                 QStringLiteral("Choose Markdown files or folders. Each file needs a %1 link (message:) or a "
                                "message_id line to say which email it belongs to.")
                     .arg(ChosenMailClient::name()),
                 {QStringLiteral("md"), QStringLiteral("markdown"), QStringLiteral("txt")}};
}

QCoro::Task<std::optional<MarkdownImport::Report>> MarkdownImportFlow::run(Context context) {
    if (!context.knownIdentity || !context.notes) {
        context.alerts->ask(Alert{QStringLiteral("Vantel's notes database isn't open."), QString(), {}});
        co_return std::nullopt;
    }
    if (context.editorBusy && context.editorBusy()) {
        context.alerts->ask(
            Alert{QStringLiteral("Save or revert the note you're editing first."), QString(), {}});
        co_return std::nullopt;
    }
    const QStringList chosen = context.choose ? context.choose(panel()) : QStringList{};
    if (chosen.isEmpty()) co_return std::nullopt;

    if (context.freezeEditor) context.freezeEditor();
    // The email on show is taken only when its Message-ID equals the file's, so a file without one
    // goes straight to knownIdentity. A lookup that throws counts as an email not found and does
    // not end the import.
    MarkdownImport::Lookup lookup =
        [known = context.knownIdentity, shown = context.shownEmail](
            MarkdownImport::EmailName name) -> QCoro::Task<std::optional<ResolvedIdentity>> {
        if (shown && !name.messageID.isEmpty())
            if (std::optional<ResolvedIdentity> email = shown();
                email && email->primary.messageID() == name.messageID)
                co_return email;
        try {
            auto asking = known(std::move(name));
            co_return co_await std::move(asking);
        } catch (...) {
            co_return std::nullopt;
        }
    };
    // Created by the first progress call, which supplies the total, so an import that never
    // reports progress writes no journal. The callback holds a reference to it, so it must outlive
    // the awaited import.
    std::optional<MarkdownImportJournal> journal;
    const MarkdownImport::Progress progress = [&journal, path = context.journal](qsizetype done,
                                                                                 qsizetype total) {
        if (!journal) journal.emplace(path, total);
        journal->advance(done);
    };
    auto importing = MarkdownImport::run(chosen, *context.notes, std::move(lookup), progress);
    const MarkdownImport::Report report = co_await std::move(importing);
    if (journal) journal->finish();
    if (context.thawEditor) context.thawEditor();
    if (context.refreshHome) {
        auto refreshing = context.refreshHome();
        co_await std::move(refreshing);
    }
    if (context.refreshSearchIndex) context.refreshSearchIndex();

    const bool nothing = report.imported + report.appended == 0;
    context.alerts->ask(
        Alert{nothing ? QStringLiteral("Nothing was imported") : QStringLiteral("Import finished"),
              report.summary(),
              {}});
    co_return report;
}

void MarkdownImportFlow::tellUnfinished(const QString& journal, Alerting& alerts) {
    if (journal.isEmpty() || !QFileInfo::exists(journal)) return;
    const std::optional<MarkdownImportJournal::Unfinished> unfinished = MarkdownImportJournal::read(journal);
    // Removed after reading but before the alert, even when nothing could be read from it, so a
    // later launch does not tell of it again.
    QFile::remove(journal);
    if (!unfinished) return;
    alerts.ask(Alert{QStringLiteral("Your last Markdown import stopped before it finished."),
                     MarkdownImportJournal::sentence(*unfinished),
                     {}});
}

}  // namespace vantel
