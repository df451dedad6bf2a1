// The interactive Markdown import, on the GUI thread: refuses to start without the
// organiser's database or while the note editor holds unsaved work, asks for files and
// folders, freezes the editor while notes change underneath it, imports, refreshes Home
// and the search index once, and tells the outcome in one alert.
//
// Every outside service comes in through the context, so the flow runs in tests with
// scripted answers; the application builds the context from its environment.
#pragma once

#include "Appearance/Alerting.h"
#include "Backup/MarkdownImport.h"

#include <QCoroTask>
#include <QStringList>

#include <functional>
#include <optional>

namespace vantel {

class MarkdownImportFlow {
public:
    // The open panel: files and folders, several at once.
    struct Panel {
        QString prompt;
        QString message;
        QStringList extensions;  // without dots
        bool operator==(const Panel&) const = default;
    };

    struct Context {
        // The organiser's lookup of a file's email; empty when its database is not open.
        MarkdownImport::Lookup knownIdentity;
        // The email the note window shows (none without one): it counts as seen even before
        // the organiser has recorded it.
        std::function<std::optional<ResolvedIdentity>()> shownEmail;
        NoteStoring* notes = nullptr;      // the note editor's store
        std::function<bool()> editorBusy;  // unsaved changes, or a save in flight
        std::function<void()> freezeEditor;
        std::function<void()> thawEditor;                 // reloads the note of the current selection
        std::function<QCoro::Task<void>()> refreshHome;   // empty: no Home
        std::function<void()> refreshSearchIndex;         // empty: no index
        std::function<QStringList(const Panel&)> choose;  // empty list: cancelled
        Alerting* alerts = nullptr;
        QString journal;  // where an import under way is recorded; empty: nowhere
    };

    static Panel panel();
    // The report of the import, or none when it did not run.
    static QCoro::Task<std::optional<MarkdownImport::Report>> run(Context context);
    // At launch: tells of an import that a kill or a crash cut short, once.
    static void tellUnfinished(const QString& journal, Alerting& alerts);
};

}  // namespace vantel
