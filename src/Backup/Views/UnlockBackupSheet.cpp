/*
 * Asks for the secret of an encrypted backup and passes it to the model, which does the checking.
 * Input flows one way, from the field through go() to unlockBackup(); results come back through
 * the model's activityChanged and passphraseRequestChanged signals. update() derives the button,
 * spinner and notice from the model's current state, while requestChanged() also reacts to a newly
 * reported problem.
 */
#include "Backup/Views/UnlockBackupSheet.h"

#include "Appearance/Announcements/Announcer.h"
#include "Appearance/Views/InlineNotice.h"
#include "Appearance/Views/SmallSpinner.h"
#include "Appearance/Views/VantelSheet.h"
#include "Backup/BackupModel.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantel {

// Keeps references to the model and the announcer, so both must outlive the sheet.
UnlockBackupSheet::UnlockBackupSheet(BackupModel& model, const QString& fileName, Announcer& announcer,
                                     QWidget* parent)
    : QWidget(parent), model_(model), announcer_(announcer) {
    setAccessibleName(QStringLiteral("Restore from Backup"));
    auto* form = new QWidget;
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    field_ = new QLineEdit;
    field_->setEchoMode(QLineEdit::Password);
    field_->setPlaceholderText(QStringLiteral("Passphrase or recovery key"));
    field_->setAccessibleName(QStringLiteral("Passphrase or recovery key"));
    column->addWidget(field_);
    problem_ = new InlineNotice(InlineNotice::Kind::error, QString());
    column->addWidget(problem_);
    auto* row = new QHBoxLayout;
    spinner_ = new SmallSpinner;
    spinner_->setAccessibleName(QStringLiteral("Checking the passphrase"));
    row->addWidget(spinner_);
    row->addStretch();
    column->addLayout(row);

    VantelSheet::Options options;
    options.title = QStringLiteral("Restore from Backup");
    options.help =
        fileName + QStringLiteral(": This backup is encrypted. Enter its passphrase or recovery key.");
    options.primary = QStringLiteral("Open");
    // Matches the empty field; update() takes over from here.
    options.canSubmit = false;
    options.cancel = [this] { cancel(); };
    options.submit = [this] { go(); };
    sheet_ = new VantelSheet(std::move(options), form, announcer);
    sheet_->setFixedWidth(380);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(sheet_);

    // A problem already present when the sheet opens is recorded as shown, so it is displayed but
    // not announced as new.
    shownProblem_ = model_.passphraseRequest() ? model_.passphraseRequest()->problem : std::nullopt;
    connect(field_, &QLineEdit::textChanged, this, &UnlockBackupSheet::update);
    connect(&model_, &BackupModel::activityChanged, this, &UnlockBackupSheet::update);
    connect(&model_, &BackupModel::passphraseRequestChanged, this, &UnlockBackupSheet::requestChanged);
    update();
}

// Safe to repeat at any time, since it only copies state into widgets. The name hides
// QWidget::update(), so it requests no repaint by itself.
void UnlockBackupSheet::update() {
    const bool idle = model_.activity() == BackupModel::Activity::idle;
    sheet_->setCanSubmit(idle && !field_->text().isEmpty());
    spinner_->setVisible(model_.activity() == BackupModel::Activity::unlocking);
    const auto problem = model_.passphraseRequest() ? model_.passphraseRequest()->problem : std::nullopt;
    problem_->setNotice(InlineNotice::Kind::error, problem.value_or(QString()));
    problem_->setVisible(problem.has_value());
    // Gives the wrapped text its full height: at a sheet width of 380 it is measured at 348.
    problem_->setMinimumHeight(problem_->heightForWidth(sheet_->width() - 32));
}

void UnlockBackupSheet::requestChanged() {
    const auto problem = model_.passphraseRequest() ? model_.passphraseRequest()->problem : std::nullopt;
    // The signal can also fire when the request goes away or its problem is unchanged; neither
    // should empty the field.
    const bool newProblem = problem && problem != shownProblem_;
    shownProblem_ = problem;
    update();
    if (!newProblem) return;
    // Clearing also emits textChanged, which runs update() and disables "Open" until something is
    // typed.
    field_->clear();
    field_->setFocus();
    announcer_.post(*problem);
}

void UnlockBackupSheet::go() {
    // Repeats the button's conditions because go() is public and can be called without the button.
    if (field_->text().isEmpty() || model_.activity() != BackupModel::Activity::idle) return;
    // The returned value is not read; the outcome arrives through the model's signals.
    [[maybe_unused]] auto unlocking = model_.unlockBackup(field_->text());
}

void UnlockBackupSheet::cancel() {
    // Emptied first, so the field no longer holds the secret when the model reacts.
    field_->clear();
    model_.cancelUnlock();
}

void UnlockBackupSheet::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    field_->setFocus();
}

// Covers every way the sheet can disappear, not only Cancel.
void UnlockBackupSheet::hideEvent(QHideEvent* event) {
    field_->clear();
    QWidget::hideEvent(event);
}

}  // namespace vantel
