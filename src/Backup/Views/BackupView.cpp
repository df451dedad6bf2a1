/*
 * Builds the backup window's content and keeps it in step with the backup model. Buttons and
 * sheets ask the model for work; its signals then call the private handlers, which read the
 * model's current state and redraw the matching part. The unlock and restore dialogs therefore
 * follow the model, while the export dialog is opened here and closed on its sheet's finished
 * signal. Restores and text exports start from a zero timer, so they do not run inside a click or
 * a sheet's callback. The model is held by reference and must outlive the view.
 */
#include "Backup/Views/BackupView.h"

#include "Mail/ChosenMailClient.h"

#include "Appearance/Views/DisclosureButton.h"
#include "Appearance/Views/KitLabel.h"
#include "Appearance/Views/SmallSpinner.h"
#include "Appearance/Views/VantelWindowBackground.h"
#include "Backup/BackupModel.h"
#include "Backup/BackupStatusStore.h"
#include "Backup/Views/AutomaticBackupStatusRow.h"
#include "Backup/Views/BackupViewKit.h"
#include "Backup/Views/ExportBackupSheet.h"
#include "Backup/Views/OutcomeRow.h"
#include "Backup/Views/RestoreChoiceSheet.h"
#include "Backup/Views/UnlockBackupSheet.h"

#include <QDialog>
#include <QDir>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantel {

namespace {

// The slash is part of the test so that a sibling folder does not match: with home /home/ann,
// /home/ann/notes becomes ~/notes, but /home/anna/notes stays whole. Without a folder, a
// description takes the place of the path.
QString shownFolder(const std::optional<QString>& folder) {
    if (!folder) return QStringLiteral("the Backups folder of Vantel's data folder");
    const QString home = QDir::homePath();
    if (folder->startsWith(home + QLatin1Char('/'))) return QStringLiteral("~") + folder->mid(home.size());
    return *folder;
}

// Each entry becomes one label. arg() replaces every %1 in the literal it is called on, so one
// call fills both places in the third paragraph. The folder is joined with plus instead, so a
// percent sign in a path is not taken for a placeholder.
QStringList learnMore(const std::optional<QString>& folder) {
    const QString settings = QStringLiteral(" Settings are not included. ");
    return {
        QStringLiteral(
            "Vantel creates one encrypted automatic backup each time it starts, unless your notes have not "
            "changed since the last one, and keeps the 30 most recent. Files are stored in ") +
            shownFolder(folder) + QStringLiteral(".") + settings +
            QStringLiteral(
                "The recovery key is shown on first launch until you confirm that you saved it. If the "
                "computer asks you to unlock your keyring for Vantel's backup key, unlock it so automatic "
                "backups continue."),
        QStringLiteral(
            "A manual JSON backup contains your notes, %1 identifiers and any older organizer data still "
            "in the database, including message labels that can contain a subject, date and stable "
            "sender-address hash. These hashes are not anonymous. Without a passphrase the manual backup "
            "is readable text; passphrase encryption is optional and off by default. Manual JSON backups "
            "also preserve any existing lists, message labels (including a stable, unsalted sender-address "
            "hash), tags, tracker status, reminders, saved views and templates.")
                .arg(ChosenMailClient::name()) +
            settings +
            QStringLiteral(
                "The notes database and safety copies are not encrypted. A copy on this computer's drive "
                "does not protect you if the drive fails."),
        QStringLiteral(
            "Notes remember the %1 account they were written under. After restoring on another computer, "
            "or after re-adding an account in %1, those notes appear in the notes list but cannot be "
            "opened from their email.")
            .arg(ChosenMailClient::name()),
        QStringLiteral(
            "If Vantel is interrupted during a JSON backup export, a hidden temporary file may remain in "
            "the folder you chose. Without a passphrase, it may contain the full readable backup. In the "
            "file manager, press Ctrl+H to show hidden items. Look for a file named .tobrenz-write- "
            "followed by eight hexadecimal characters and ending in .tmp; compare its modified time with "
            "when the export stopped. Remove it manually only if you recognize it as that export. If you "
            "are unsure, leave it alone."),
        QStringLiteral("A manual export saved to a cloud-synced folder may be uploaded by its provider."),
    };
}

}  // namespace

BackupView::BackupView(BackupModel& model, AutomaticBackupController* automaticBackups, Services services,
                       QWidget* parent)
    : QWidget(parent), model_(model), services_(std::move(services)) {
    // These three are dereferenced later without a check, and the assertion is compiled out of
    // release builds, so the caller has to set them. automaticFolder may stay empty.
    Q_ASSERT(services_.announcer && services_.revealer && services_.confirming);
    setMinimumSize(460, 360);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* background = new VantelWindowBackground;
    outer->addWidget(background);
    auto* backgroundLayout = new QVBoxLayout(background);
    backgroundLayout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    backgroundLayout->addWidget(scroll);
    auto* form = new QWidget;
    form->setAutoFillBackground(false);
    scroll->setWidget(form);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);

    // Without a controller statusRow_ stays null, and callers of statusRow() must allow for that.
    if (automaticBackups) {
        statusRow_ =
            new AutomaticBackupStatusRow(*automaticBackups, services_.automaticFolder, *services_.revealer);
        column->addWidget(statusRow_);
    }

    auto* manual = new QVBoxLayout;
    manual->setSpacing(8);
    actions_ = new QWidget;
    auto* row = new QHBoxLayout(actions_);
    row->setContentsMargins(0, 0, 0, 0);
    backUp_ = new QPushButton(QStringLiteral("Back Up Now\u2026"));
    backUp_->setToolTip(QStringLiteral("Save a backup file you can restore later"));
    restore_ = new QPushButton(QStringLiteral("Restore\u2026"));
    restore_->setToolTip(QStringLiteral("Bring back notes from a backup file"));
    exportText_ = new QPushButton(QStringLiteral("Export as Text Files\u2026"));
    exportText_->setToolTip(QStringLiteral("Write every note as a readable Markdown file"));
    row->addWidget(backUp_);
    row->addWidget(restore_);
    row->addWidget(exportText_);
    row->addStretch();
    spinner_ = new SmallSpinner;
    spinner_->setAccessibleName(QStringLiteral("Working"));
    row->addWidget(spinner_);
    manual->addWidget(actions_);
    lastBackup_ = new KitLabel(QString(), VantelStyle::TextStyle::callout, VantelTheme::Token::inkSecondary);
    manual->addWidget(lastBackup_);
    column->addLayout(manual);

    auto* toggle = new DisclosureButton(QStringLiteral("Learn more"));
    column->addWidget(toggle);
    auto* details = new QWidget;
    auto* detailColumn = new QVBoxLayout(details);
    detailColumn->setContentsMargins(0, 0, 0, 0);
    detailColumn->setSpacing(4);
    // The folder is asked for once, so the text keeps the path known when the view was built. The
    // test comes first because calling an empty std::function throws.
    for (const QString& text :
         learnMore(services_.automaticFolder ? services_.automaticFolder() : std::nullopt)) {
        QLabel* paragraph = BackupViewKit::detailText(text);
        paragraphs_ << paragraph;
        detailColumn->addWidget(paragraph);
    }
    details->setVisible(false);
    column->addWidget(details);
    connect(toggle, &QToolButton::toggled, details, &QWidget::setVisible);

    // Holds the outcome's place above the stretch; outcomeChanged() fills it when there is
    // something to show.
    outcomeSection_ = new QVBoxLayout;
    column->addLayout(outcomeSection_);
    column->addStretch();

    connect(backUp_, &QPushButton::clicked, this, &BackupView::startExport);
    connect(restore_, &QPushButton::clicked, this, [this] {
        // Two lifetimes are covered: the view is the timer's context, so the call is dropped if
        // the view goes first, and the QPointer turns null if the model does.
        QPointer<BackupModel> model(&model_);
        // After the click returns, so the panel's own event loop does not run inside it.
        QTimer::singleShot(0, this, [model] {
            if (model) [[maybe_unused]]
                auto choosing = model->chooseBackupToRestore();
        });
    });
    connect(exportText_, &QPushButton::clicked, this, [this] {
        QPointer<BackupModel> model(&model_);
        QTimer::singleShot(0, this, [model] {
            if (model) [[maybe_unused]]
                auto exporting = model->exportMarkdown();
        });
    });
    connect(&model_, &BackupModel::activityChanged, this, &BackupView::activityChanged);
    connect(&model_, &BackupModel::outcomeChanged, this, &BackupView::outcomeChanged);
    connect(&model_.status(), &BackupStatusStore::lastExportChanged, this, &BackupView::lastExportChanged);
    connect(&model_, &BackupModel::passphraseRequestChanged, this, &BackupView::passphraseRequestChanged);
    connect(&model_, &BackupModel::pendingRestoreChanged, this, &BackupView::pendingRestoreChanged);
    // The connections report later changes only, so each handler runs once now to show what the
    // model already holds.
    activityChanged();
    outcomeChanged();
    lastExportChanged();
    passphraseRequestChanged();
    pendingRestoreChanged();
}

// present() parents the dialogs to the enclosing window, so deleting the view alone would leave
// them open with callbacks that capture it. A dialog that has already gone reads as null, which
// delete accepts.
BackupView::~BackupView() {
    for (QPointer<QDialog>* dialog : {&exportDialog_, &unlockDialog_, &restoreDialog_}) delete dialog->data();
}

ExportBackupSheet* BackupView::exportSheet() const {
    return exportSheet_;
}
UnlockBackupSheet* BackupView::unlockSheet() const {
    return unlockSheet_;
}
RestoreChoiceSheet* BackupView::restoreSheet() const {
    return restoreSheet_;
}

// Closes without running the dialog's dismissed callback, so nothing is cancelled by it. The
// dialog is deleted later, from the event loop, and until then the QPointer would stay set;
// clearing it lets startExport() and passphraseRequestChanged() see at once that no dialog is up.
void BackupView::closeDialog(QPointer<QDialog>& dialog) {
    if (dialog) BackupViewKit::close(dialog);
    dialog = nullptr;
}

void BackupView::startExport() {
    // Refuses a second sheet while the model works or the first sheet is still open.
    if (model_.activity() != BackupModel::Activity::idle || exportDialog_) return;
    auto* sheet = new ExportBackupSheet(model_, *services_.announcer);
    exportSheet_ = sheet;
    // The lambda can hold the bare sheet pointer because the sheet becomes a child of the dialog
    // that keeps the lambda. Escape only asks the sheet to cancel; the dialog waits for the
    // finished signal.
    exportDialog_ =
        BackupViewKit::present(this, sheet, QStringLiteral("Back Up Now"), [sheet] { sheet->cancel(); });
    connect(sheet, &ExportBackupSheet::finished, this, [this] { closeDialog(exportDialog_); });
}

// The backup is taken from the model at once but restored from the event loop, after the sheet's
// callback has returned. The timer's lambda owns the moved-out value, so it does not depend on the
// sheet. When the model has nothing to hand over, no restore starts.
void BackupView::startRestore(RestoreMode mode) {
    auto confirmed = model_.takeConfirmedRestore();
    if (!confirmed) return;
    QPointer<BackupModel> model(&model_);
    QTimer::singleShot(0, this, [model, confirmed = std::move(*confirmed), mode] {
        if (model) [[maybe_unused]]
            auto restoring = model->restore(confirmed, mode);
    });
}

void BackupView::activityChanged() {
    const bool idle = model_.activity() == BackupModel::Activity::idle;
    actions_->setEnabled(idle);
    spinner_->setVisible(!idle);
}

void BackupView::outcomeChanged() {
    // The row's own dismiss callback can lead here through setOutcome(), with the row's code still
    // on the stack, so it must not be deleted directly. hide() takes it off the screen at once,
    // since deleteLater() waits for the event loop.
    if (outcome_) {
        outcome_->hide();
        outcome_->deleteLater();
        outcome_ = nullptr;
    }
    const auto& outcome = model_.outcome();
    if (!outcome) return;
    QPointer<BackupModel> model(&model_);
    outcome_ = new OutcomeRow(
        *outcome,
        [model] {
            if (model) model->setOutcome(std::nullopt);
        },
        *services_.announcer, *services_.revealer);
    outcomeSection_->addWidget(outcome_);
}

void BackupView::lastExportChanged() {
    const auto last = model_.status().lastExport();
    lastBackup_->setText(last ? QStringLiteral("Last manual backup: ") + BackupViewKit::shownDate(*last)
                              : QStringLiteral("No manual backup yet"));
}

void BackupView::passphraseRequestChanged() {
    const auto& request = model_.passphraseRequest();
    if (!request) {
        shownRequest_.reset();
        closeDialog(unlockDialog_);
        return;
    }
    // If the signal comes again for the request already on screen, its dialog stays, along with
    // whatever the user has typed. Both tests are needed: a dialog that has gone must be built
    // again even for the same id.
    if (shownRequest_ == request->id && unlockDialog_) return;
    closeDialog(unlockDialog_);
    shownRequest_ = request->id;
    auto* sheet = new UnlockBackupSheet(model_, request->fileName, *services_.announcer);
    unlockSheet_ = sheet;
    unlockDialog_ = BackupViewKit::present(this, sheet, QStringLiteral("Restore from Backup"),
                                           [sheet] { sheet->cancel(); });
}

void BackupView::pendingRestoreChanged() {
    const auto& pending = model_.pendingRestore();
    // An earlier dialog goes first, whether or not another backup waits. Because closeDialog()
    // bypasses the dismissed callback, replacing a dialog does not call cancelPendingRestore() and
    // drop the backup that has just arrived.
    closeDialog(restoreDialog_);
    if (!pending) return;
    QPointer<BackupModel> model(&model_);
    auto* sheet = new RestoreChoiceSheet(
        *pending, [this](RestoreMode mode) { startRestore(mode); },
        [model] {
            if (model) model->cancelPendingRestore();
        },
        *services_.confirming);
    restoreSheet_ = sheet;
    // Dismissal cancels in the model, as the sheet's second callback does, and leaves the closing
    // to this handler.
    restoreDialog_ = BackupViewKit::present(this, sheet, QStringLiteral("Restore this backup?"), [model] {
        if (model) model->cancelPendingRestore();
    });
}

}  // namespace vantel
