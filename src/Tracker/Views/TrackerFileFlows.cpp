/*
 * Runs a tracker's CSV export and import as sequences of chooser, file access and alert, and
 * supplies the Qt dialogs behind both interfaces. Export asks for a path, writes the text and
 * speaks up only when that fails. Import asks for a path, reads size-limited UTF-8 text, awaits
 * the injected import function and shows whichever sentence results. Cancelling either chooser
 * ends the flow silently. The flows hold references to the chooser and the alerts, so both must
 * outlive them.
 */
#include "Tracker/Views/TrackerFileFlows.h"

#include "Support/BoundedRead.h"
#include "Support/PrivateFiles.h"
#include "Tracker/TrackerCSV.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>

namespace vantel {

namespace {

const QString csvFilter = QStringLiteral("Comma-separated text (*.csv)");

class SystemChooser final : public TrackerFileChooser {
public:
    explicit SystemChooser(QWidget* parent) : parent_(parent) {}

    std::optional<QString> saveFile(const QString& suggestedName, const QString& message) override {
        QFileDialog dialog(parent_);
        prepare(dialog, message);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // Appended when the typed name has no suffix: "jobs" is returned as "jobs.csv".
        dialog.setDefaultSuffix(QStringLiteral("csv"));
        dialog.selectFile(suggestedName);
        return run(dialog);
    }
    std::optional<QString> openFile(const QString& message) override {
        QFileDialog dialog(parent_);
        prepare(dialog, message);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        return run(dialog);
    }

private:
    // Qt's own dialog, so the message can stand above the file list.
    static void prepare(QFileDialog& dialog, const QString& message) {
        // Qt's widget dialog has a layout to extend; this is set first because the label below is
        // added through it.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setNameFilter(csvFilter);
        dialog.setWindowModality(Qt::ApplicationModal);
        // If the layout is not a grid, the dialog still opens, just without the message.
        if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
            auto* label = new QLabel(message, &dialog);
            label->setWordWrap(true);
            label->setObjectName(QStringLiteral("fileFlowMessage"));
            grid->addWidget(label, grid->rowCount(), 0, 1, grid->columnCount());
        }
    }
    static std::optional<QString> run(QFileDialog& dialog) {
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        const QStringList chosen = dialog.selectedFiles();
        // An accepted dialog with no path counts as a cancel, so callers get either none or a
        // non-empty path.
        if (chosen.isEmpty() || chosen.front().isEmpty()) return std::nullopt;
        return chosen.front();
    }

    QWidget* parent_;
};

class SystemAlerts final : public TrackerAlerts {
public:
    explicit SystemAlerts(QWidget* parent) : parent_(parent) {}

    void show(const QString& message, const QString& informative) override {
        // Deleted on return even though it may have a parent, so dismissed alerts do not pile up
        // under that widget.
        std::unique_ptr<QMessageBox> box(TrackerFileFlows::alertBox(message, informative, parent_));
        box->exec();
    }

private:
    QWidget* parent_;
};

}  // namespace

TrackerFileFlows::TrackerFileFlows(TrackerFileChooser& chooser, TrackerAlerts& alerts, Import import)
    : chooser_(chooser), alerts_(alerts), import_(std::move(import)) {}

const QString& TrackerFileFlows::exportMessage() {
    static const QString message = QStringLiteral(
        "The file lists this tracker's items, archived ones too: company, name, stage, due day, last email, "
        "how "
        "many emails and its fields. No notes or addresses.");
    return message;
}

QString TrackerFileFlows::importMessage(const QString& trackerName) {
    return QStringLiteral(
               "Choose a CSV file with a Company column, and optionally Role, Stage and Due "
               "(YYYY-MM-DD). Rows ") +
           trackerName + QStringLiteral(" already has are skipped.");
}

bool TrackerFileFlows::writeText(const QString& path, const QString& text) {
    // Written beside the target and moved into place, owner-only from its creation.
    try {
        exportFileAtomically(path, text.toUtf8());
        return true;
    } catch (const std::exception&) {
        // Any standard exception from the write becomes the plain false that exportCSV turns into
        // an alert.
        return false;
    }
}

// The limit is 2,097,152 bytes, that is 2 × 1024 × 1024 (2 MiB).
std::optional<QString> TrackerFileFlows::readText(const QString& path) { return readUtf8File(path, maxFileBytes); }

void TrackerFileFlows::exportCSV(const QString& trackerName, const QString& text) {
    const std::optional<QString> path = chooser_.saveFile(TrackerCSV::fileName(trackerName), exportMessage());
    if (!path || path->isEmpty()) return;
    if (writeText(*path, text)) return;
    alerts_.show(QStringLiteral("Couldn't save the tracker"),
                 QStringLiteral("Choose another folder, or check there's free disk space."));
}

QCoro::Task<void> TrackerFileFlows::importCSV(QString trackerName) {
    const std::optional<QString> path = chooser_.openFile(importMessage(trackerName));
    if (!path || path->isEmpty()) co_return;
    const std::optional<QString> text = readText(*path);
    const QString message = QStringLiteral("Import into ") + trackerName;
    // Stands as the answer only when readText gave none; otherwise the import's own sentence
    // replaces it.
    QString informative = QStringLiteral("That file is too large or isn't plain text (UTF-8).");
    if (text) {
        // After the await, alerts_ is reached through this object, so the flows must live until
        // the task finishes.
        auto importing = import_(*text);
        informative = co_await importing;
    }
    alerts_.show(message, informative);
}

QMessageBox* TrackerFileFlows::alertBox(const QString& message, const QString& informative, QWidget* parent) {
    // With a null parent the caller alone owns the box; SystemAlerts holds it in a unique_ptr
    // either way.
    auto* box = new QMessageBox(parent);
    box->setIcon(QMessageBox::Information);
    box->setText(message);
    box->setInformativeText(informative);
    box->setStandardButtons(QMessageBox::Ok);
    box->setDefaultButton(QMessageBox::Ok);
    box->setWindowModality(Qt::ApplicationModal);
    return box;
}

std::unique_ptr<TrackerFileChooser> TrackerFileFlows::systemChooser(QWidget* parent) {
    return std::make_unique<SystemChooser>(parent);
}

std::unique_ptr<TrackerAlerts> TrackerFileFlows::systemAlerts(QWidget* parent) {
    return std::make_unique<SystemAlerts>(parent);
}

}  // namespace vantel
