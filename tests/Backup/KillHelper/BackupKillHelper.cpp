// The child of the backup kill test: starts as a launch of the application does (removing
// what killed launches left), then runs one operation on the notes database, so that the
// test can kill it with SIGKILL at any moment of it.
//   backup_kill_helper migrate  <database>                  (the note store's open)
//   backup_kill_helper restore  <database> <backup file>    (replacing everything)
//   backup_kill_helper back-up  <database> <destination>    (Back Up Now, plain)
//   backup_kill_helper markdown <database> <folder>         (the Markdown export)
//   backup_kill_helper markdown-import <database> <folder> <journal>
//                                   (the Markdown import, every Message-ID known)
#include "Backup/BackupDatabase.h"
#include "Backup/BackupExporter.h"
#include "Backup/BackupLeftovers.h"
#include "Backup/BackupReader.h"
#include "Backup/MarkdownImportFlow.h"
#include "Backup/MarkdownNoteExport.h"
#include "Notes/Stores/NoteStore.h"
#include "Notes/Stores/NoteStoreActor.h"
#include "QtThreadsAtExit.h"

#include <QCoreApplication>
#include <QDateTime>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

using namespace vantel;

namespace {

class PrintedAlerts final : public Alerting {
public:
    int ask(const Alert& alert) override {
        std::printf("%s\n%s\n", qPrintable(alert.message), qPrintable(alert.explanation));
        return 0;
    }
};

// The import as the application runs it, over the note store's worker.
void importMarkdown(const QString& database, const QString& folder, const QString& journal) {
    NoteStoreActor notes(std::make_unique<NoteStore>(database));
    PrintedAlerts alerts;
    MarkdownImportFlow::Context context;
    context.knownIdentity =
        [](MarkdownImport::EmailName name) -> QCoro::Task<std::optional<ResolvedIdentity>> {
        co_return ResolvedIdentity{MessageIdentity::rfc(QStringLiteral("acct"), name.messageID),
                                   std::nullopt};
    };
    context.notes = &notes;
    context.choose = [folder](const MarkdownImportFlow::Panel&) { return QStringList{folder}; };
    context.alerts = &alerts;
    context.journal = journal;
    MarkdownImportFlow::tellUnfinished(journal, alerts);
    bool done = false;
    auto running = [](MarkdownImportFlow::Context context, bool& done) -> QCoro::Task<void> {
        auto importing = MarkdownImportFlow::run(std::move(context));
        co_await std::move(importing);
        done = true;
        QCoreApplication::quit();
    }(std::move(context), done);
    if (!done) QCoreApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
    // The import's pooled threads free their own data after Qt counts them done: the leak
    // check at the end of a run that is not killed must not catch that data on its way out.
    std::atexit(vantel::test::waitForQtThreadsToEnd);
    if (argc < 3) return 2;
    const char* kind = argv[1];
    const QString database = QString::fromLocal8Bit(argv[2]);
    const QString other = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    try {
        BackupLeftovers::startLaunch(database);
        if (std::strcmp(kind, "migrate") == 0) {
            NoteStore store(database);
        } else if (std::strcmp(kind, "restore") == 0) {
            const auto loaded = BackupReader::load(other, BackupLimits{});
            BackupDatabase::restore(loaded.plaintext, RestoreMode::replaceAll, database);
        } else if (std::strcmp(kind, "back-up") == 0) {
            BackupExporter::exportBackup(database, other, QStringLiteral("1"), now, BackupLimits{});
        } else if (std::strcmp(kind, "markdown-import") == 0 && argc > 4) {
            QCoreApplication application(argc, argv);
            importMarkdown(database, other, QString::fromLocal8Bit(argv[4]));
        } else if (std::strcmp(kind, "markdown") == 0) {
            MarkdownNoteExport::exportNotes(database, other, now);
        } else {
            return 2;
        }
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", kind, error.what());
        return 1;
    }
}
