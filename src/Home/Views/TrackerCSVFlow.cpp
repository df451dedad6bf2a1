/*
 * Takes a tracker out to a CSV file and brings one in through the file panels. An export gets its
 * text ready made, asks for a path and writes it; an import asks for a path, reads the file within
 * the limit and hands the text to the model, whose answer becomes the alert's explanation.
 * Cancelling a panel ends either one silently. An export speaks up only when the write failed,
 * while an import also reports how it went.
 */
#include "Home/Views/TrackerCSVFlow.h"

#include "Appearance/Alerting.h"
#include "Appearance/Views/FileChoosing.h"
#include "Support/BoundedRead.h"
#include "Support/PrivateFiles.h"
#include "Tracker/InternshipsModel.h"
#include "Tracker/TrackerCSV.h"

#include <QByteArray>
#include <QFile>
#include <QPointer>

namespace vantel {

namespace {

const QString csvFilter = QStringLiteral("CSV files (*.csv)");

}  // namespace

QString TrackerCSVFlow::exportMessage() {
    return QStringLiteral(
        "The file lists this tracker's items, archived ones too: company, name, stage, due day, last email, "
        "how many "
        "emails and its fields. No notes or addresses.");
}

QString TrackerCSVFlow::importMessage(const QString& trackerName) {
    return QStringLiteral(
               "Choose a CSV file with a Company column, and optionally Role, Stage and Due (YYYY-MM-DD). "
               "Rows ") +
           trackerName + QStringLiteral(" already has are skipped.");
}

QString TrackerCSVFlow::tooLarge() {
    return QStringLiteral("That file is too large or isn't plain text (UTF-8).");
}

std::optional<QString> TrackerCSVFlow::readImport(const QString& path) {
    return readUtf8File(path, importLimit);
}

bool TrackerCSVFlow::writeExport(const QString& path, const QString& text) {
    // A failed write arrives as an exception; it becomes false here, so that exportCSV needs just
    // one check to decide on its alert.
    try {
        exportFileAtomically(path, text.toUtf8());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void TrackerCSVFlow::exportCSV(QWidget* parent, FileChoosing& files, Alerting& alerts,
                               const QString& trackerName, const QString& text) {
    const auto path =
        files.chooseSaveFile(parent, {exportMessage(), TrackerCSV::fileName(trackerName), csvFilter});
    if (!path || path->isEmpty()) return;
    if (writeExport(*path, text)) return;
    alerts.ask({QStringLiteral("Couldn't save the tracker"),
                QStringLiteral("Choose another folder, or check there's free disk space."),
                {}});
}

// `alerts` is used again after the co_await, so it has to live until the import has ended, not
// just until this call returns.
QCoro::Task<void> TrackerCSVFlow::importCSV(QWidget* parent, FileChoosing& files, Alerting& alerts,
                                            InternshipsModel& trackers, QString trackerName) {
    // Turns null if the model is destroyed while the panel is open; the import then ends without
    // an alert.
    QPointer<InternshipsModel> model(&trackers);
    const auto path = files.chooseFile(parent, {importMessage(trackerName), {}, csvFilter});
    if (!path || path->isEmpty()) co_return;
    // Starts with the failure text, so a file that readImport turns down needs no branch of its
    // own.
    Alert alert{QStringLiteral("Import into ") + trackerName, tooLarge(), {}};
    if (const auto text = readImport(*path)) {
        if (!model) co_return;
        auto importing = model->importCSV(*text);
        alert.explanation = co_await importing;
    }
    alerts.ask(alert);
}

}  // namespace vantel
