/*
 * Builds the backup form, keeps what it shows in step with the input, and hands one finished
 * choice to the model. Changes to the encrypted option, the two fields and the tick lead to
 * update(), which rereads the widgets and sets what is visible and whether the sheet can be
 * submitted, so no second copy of that state exists. The sheet's submit runs go() and its cancel
 * runs cancel(); both empty the fields before emitting finished(). The model is called from a
 * later turn of the event loop, with values copied beforehand.
 */
#include "Backup/Views/ExportBackupSheet.h"

#include "Appearance/Views/InlineNotice.h"
#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/KitLabel.h"
#include "Appearance/Views/VantelSheet.h"
#include "Backup/BackupModel.h"
#include "Backup/EncryptionWording.h"
#include "Backup/SecretBytes.h"
#include "Backup/Views/BackupViewKit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

namespace vantel {

namespace {

// A warning line: the attention-ink triangle and its text, read as one element.
QWidget* warning(QWidget* owner, const QString& text, QFont::Weight weight) {
    // The box has no parent yet and gets one when the caller adds it to a layout. That is why the
    // symbol's colour is looked up through the owner; it is looked up once, when the line is
    // built.
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(BackupViewKit::symbol(QStringLiteral("exclamationmark.triangle.fill"), 14,
                                         KitEnvironment::color(owner, VantelTheme::Token::attentionInk)),
                   0, Qt::AlignTop);
    row->addWidget(new KitLabel(text, VantelStyle::TextStyle::callout, VantelTheme::Token::ink, weight), 1);
    box->setAccessibleName(QStringLiteral("Warning: ") + text);
    return box;
}

// The placeholder vanishes as soon as something is typed, so the same title is also set as the
// accessible name, which stays.
QLineEdit* secureField(const QString& title) {
    auto* field = new QLineEdit;
    field->setEchoMode(QLineEdit::Password);
    field->setPlaceholderText(title);
    field->setAccessibleName(title);
    return field;
}

}  // namespace

// The order matters: the widgets come first, then sheet_, then the connections. update() uses
// sheet_ and both boxes, so no signal may reach it before they exist; the call at the end sets the
// first state.
ExportBackupSheet::ExportBackupSheet(BackupModel& model, Announcer& announcer, QWidget* parent)
    : QWidget(parent), model_(model) {
    setAccessibleName(QStringLiteral("Back Up Now"));
    auto* form = new QWidget;
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(new KitLabel(QStringLiteral("Backup file"), VantelStyle::TextStyle::callout,
                                   VantelTheme::Token::inkSecondary));
    plain_ = new QRadioButton(QStringLiteral("Not encrypted (readable text)"));
    encrypted_ = new QRadioButton(QStringLiteral("Encrypted with a passphrase"));
    auto* group = new QButtonGroup(this);
    group->addButton(plain_);
    group->addButton(encrypted_);
    // Checked before toggled is connected, so this starting choice does not run the handler below.
    plain_->setChecked(true);
    column->addWidget(plain_);
    column->addWidget(encrypted_);

    // Both boxes are built once and stay in the column; update() shows one and hides the other, so
    // switching the option creates or deletes no widgets.
    plainBox_ = new QWidget;
    auto* plainColumn = new QVBoxLayout(plainBox_);
    plainColumn->setContentsMargins(0, 0, 0, 0);
    plainColumn->setSpacing(12);
    plainColumn->addWidget(
        warning(this, QStringLiteral("Readable text unless you add a passphrase"), QFont::Normal));
    plainColumn->addWidget(new KitLabel(
        QStringLiteral("Anyone who can open the file can read your notes. Keep it somewhere protected."),
        VantelStyle::TextStyle::callout, VantelTheme::Token::inkSecondary));
    column->addWidget(plainBox_);

    encryptedBox_ = new QWidget;
    auto* secret = new QVBoxLayout(encryptedBox_);
    secret->setContentsMargins(0, 0, 0, 0);
    secret->setSpacing(12);
    passphrase_ = secureField(QStringLiteral("Passphrase"));
    confirmation_ = secureField(QStringLiteral("Confirm passphrase"));
    secret->addWidget(passphrase_);
    secret->addWidget(confirmation_);
    problem_ = new InlineNotice(InlineNotice::Kind::error, QString());
    secret->addWidget(problem_);
    secret->addWidget(new KitLabel(EncryptionWording::lengthGuidance(), VantelStyle::TextStyle::callout,
                                   VantelTheme::Token::inkSecondary));
    secret->addWidget(
        warning(this,
                QStringLiteral("If you lose this passphrase, no one can open this backup, including "
                               "us. Vantel does not store it and cannot reset it. Keep it somewhere "
                               "safe, such as a password manager."),
                QFont::DemiBold));
    secret->addWidget(
        new KitLabel(QStringLiteral("This protects the backup file only. Your notes inside Vantel, and "
                                    "other exports, are not encrypted."),
                     VantelStyle::TextStyle::callout, VantelTheme::Token::ink));
    // A check box does not wrap its text: the box, and beside it the sentence, which ticks it too.
    const QString understood =
        QStringLiteral("I understand this backup cannot be opened without the passphrase");
    acknowledged_ = new QCheckBox;
    acknowledged_->setAccessibleName(understood);
    auto* understoodLine = new QHBoxLayout;
    understoodLine->setSpacing(6);
    understoodLine->addWidget(acknowledged_, 0, Qt::AlignTop);
    auto* understoodText = new KitLabel(understood, VantelStyle::TextStyle::body, VantelTheme::Token::ink);
    // A buddy only receives focus through a mnemonic in the label. Ticking the box by a click on
    // the sentence is the work of the event filter.
    understoodText->setBuddy(acknowledged_);
    understoodText->installEventFilter(this);
    acknowledgedText_ = understoodText;
    understoodLine->addWidget(understoodText, 1);
    secret->addLayout(understoodLine);
    column->addWidget(encryptedBox_);

    VantelSheet::Options options;
    options.title = QStringLiteral("Back Up Now");
    options.primary = QStringLiteral("Export\u2026");
    options.cancel = [this] { cancel(); };
    options.submit = [this] { go(); };
    sheet_ = new VantelSheet(std::move(options), form, announcer);
    sheet_->setFixedWidth(420);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(sheet_);

    // The two options exclude each other, so listening to this one covers both directions. Going
    // back to plain empties the fields and removes the tick, so a later return to encrypted starts
    // afresh.
    connect(encrypted_, &QRadioButton::toggled, this, [this](bool on) {
        if (on) {
            passphrase_->setFocus();
        } else {
            clearSecrets();
        }
        update();
    });
    connect(passphrase_, &QLineEdit::textChanged, this, &ExportBackupSheet::update);
    connect(confirmation_, &QLineEdit::textChanged, this, &ExportBackupSheet::update);
    connect(acknowledged_, &QCheckBox::toggled, this, &ExportBackupSheet::update);
    update();
}

// Says less than canExport() enforces: a field still empty is not reported as a mistake. With a
// passphrase typed and the confirmation empty, a mismatch gives no message here, yet exporting
// stays blocked. Once one character is in the confirmation, the mismatch is shown.
std::optional<QString> ExportBackupSheet::visibleProblem() const {
    if (!encrypted_->isChecked()) return std::nullopt;
    const auto problem = BackupPassphrasePolicy::problem(passphrase_->text(), confirmation_->text());
    if (!problem) return std::nullopt;
    if (*problem == BackupPassphrasePolicy::Problem::mismatch && confirmation_->text().isEmpty())
        return std::nullopt;
    if (*problem == BackupPassphrasePolicy::Problem::tooShort && passphrase_->text().isEmpty())
        return std::nullopt;
    return BackupPassphrasePolicy::message(*problem);
}

// A plain backup needs no input. An encrypted one needs a passphrase and confirmation the policy
// accepts as well as the tick; empty fields get no exception here.
bool ExportBackupSheet::canExport() const {
    if (!encrypted_->isChecked()) return true;
    return !BackupPassphrasePolicy::problem(passphrase_->text(), confirmation_->text()) &&
           acknowledged_->isChecked();
}

// Reads the widgets and changes only visibility, notice and submit state. It must not edit the
// fields or the tick, because their signals call it again.
void ExportBackupSheet::update() {
    const bool encrypted = encrypted_->isChecked();
    plainBox_->setVisible(!encrypted);
    encryptedBox_->setVisible(encrypted);
    const auto problem = visibleProblem();
    problem_->setNotice(InlineNotice::Kind::error, problem.value_or(QString()));
    problem_->setVisible(problem.has_value());
    // The notice wraps, so its height is worked out for the width it gets: with the sheet fixed at
    // 420, that is 420 - 32 = 388. It is recomputed on each update because the message may change.
    problem_->setMinimumHeight(problem_->heightForWidth(sheet_->width() - 32));
    sheet_->setCanSubmit(canExport());
}

void ExportBackupSheet::go() {
    // go() is public, so the condition is checked here too and does not rest on the state of the
    // sheet's button.
    if (!canExport()) return;
    const bool encrypted = encrypted_->isChecked();
    // The copies must be taken before clearSecrets(), which empties both fields. It also removes
    // the tick, so in encrypted mode a second go() stops at the check above.
    QString passphrase = passphrase_->text();
    QString confirmation = confirmation_->text();
    clearSecrets();
    Q_EMIT finished();
    // The model asks for the destination once the sheet has gone.
    QPointer<BackupModel> model(&model_);
    // The closure holds copies and no pointer to the sheet, so the sheet may be deleted on
    // finished() before this runs. With the model as the timer's context, the call is dropped if
    // the model is destroyed first.
    QTimer::singleShot(0, &model_, [model, encrypted, passphrase, confirmation] {
        if (!model) return;
        if (encrypted) {
            [[maybe_unused]] auto exporting = model->exportEncryptedBackup(passphrase, confirmation);
        } else {
            [[maybe_unused]] auto exporting = model->exportBackup();
        }
    });
}

void ExportBackupSheet::cancel() {
    clearSecrets();
    Q_EMIT finished();
}

// Clearing a filled field or removing a set tick emits a signal, so update() runs along the way
// and submitting an encrypted backup is blocked again.
void ExportBackupSheet::clearSecrets() {
    passphrase_->clear();
    confirmation_->clear();
    acknowledged_->setChecked(false);
}

bool ExportBackupSheet::eventFilter(QObject* watched, QEvent* event) {
    // The base class's result is returned even after toggling, so the click is not consumed and
    // the label still handles it.
    if (watched == acknowledgedText_ && event->type() == QEvent::MouseButtonRelease) acknowledged_->toggle();
    return QWidget::eventFilter(watched, event);
}

// Covers the ways of leaving the sheet that pass through neither go() nor cancel(). After those
// two it finds the fields empty and changes nothing.
void ExportBackupSheet::hideEvent(QHideEvent* event) {
    clearSecrets();
    QWidget::hideEvent(event);
}

}  // namespace vantel
