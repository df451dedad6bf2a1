/*
 * Shows what a checked backup holds, lets the user pick merge or replace, and reports the outcome
 * through two callbacks; it restores nothing itself. The radio pair is the only record of the
 * choice. The constructor builds the widgets and ends with update(), which redraws everything that
 * depends on the choice and runs again whenever the choice changes. restore() reads the same
 * choice, asks for a second confirmation when a replace would lose something, and then calls
 * choose_. The backup's details are a copy held in pending_, so the figures shown do not move
 * while the sheet is open.
 */
#include "Backup/Views/RestoreChoiceSheet.h"

#include "Mail/ChosenMailClient.h"

#include "Appearance/Views/Confirming.h"
#include "Appearance/Views/DisclosureButton.h"
#include "Appearance/Views/InlineNotice.h"
#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/KitLabel.h"
#include "Appearance/Views/SheetButtons.h"
#include "Appearance/Views/VantelStyle.h"
#include "Backup/Views/BackupViewKit.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantel {

// Builds one paragraph from the flags and counts in `p` alone, so it can be called without a
// sheet. Pieces are appended in reading order and bring their own trailing space. Most flags pick
// between two sentences, because a part the backup lacks still has consequences under Replace and
// must be described too.
QString RestoreChoiceSheet::restoreMessage(const BackupModel::PendingRestore& p) {
    QString text = p.fileName + QStringLiteral(": ") + BackupModel::noteCount(p.noteCount) +
                   QStringLiteral(", exported ") + BackupViewKit::shownDate(p.exportedAt) +
                   QStringLiteral(". ");
    text += p.isEncrypted
                ? QStringLiteral(
                      "This backup is encrypted and was opened with its passphrase or automatic-backup "
                      "recovery key.")
                : QStringLiteral("This backup is not encrypted.");
    // Neither encryption sentence ends in a space, unlike the pieces that follow.
    text += QLatin1Char(' ');
    text += p.integrityVerified ? QStringLiteral("The backup's data checksum was verified. ")
                                : QStringLiteral(
                                      "This format 1 backup has no data checksum; its structure was "
                                      "checked, but its contents were not checksum-verified. ");
    // This count was taken when the backup was checked, not now, which is why the wording is in
    // the past tense.
    text += QStringLiteral("When this backup was checked, you had ") +
            BackupModel::noteCount(p.liveNoteCount) +
            QStringLiteral(
                " in the database. That count may change before you restore; a copy of your current "
                "notes is saved first. ");
    text += QStringLiteral(
        "Merge adds the backup's notes and keeps whichever version of a note was edited later. "
        "Replace deletes your current notes and uses the backup's notes. ");
    // The two branches are not mirror images: without organiser data, Replace keeps lists, labels
    // and tags but drops what hangs on the replaced notes. Wording changed here has to match what
    // the restore does in both cases.
    text += p.hasOrganiserData
                ? QStringLiteral(
                      "Merge adds missing lists and memberships, message labels, tags and tag assignments; "
                      "matching list or tag names and existing message labels are kept. For tracker "
                      "status, the later change wins and a tie keeps yours. Replace also replaces lists, "
                      "memberships, message labels, tags, tag assignments and tracker status with the "
                      "backup's. ")
                : QStringLiteral(
                      "This backup has no lists, memberships, message labels, tags or tracker status to "
                      "merge. Replace keeps your lists and memberships, message labels and tags, but "
                      "removes tag assignments and tracker status attached to replaced notes. ");
    text += p.hasFollowUpsViewsAndTemplates
                ? QStringLiteral(
                      "Merge adds missing follow-up reminders, saved views and templates; for reminders, "
                      "the later change wins and a tie keeps yours, while matching view or template names "
                      "keep yours. Replace also replaces your follow-up reminders, saved views and "
                      "templates with the backup's. ")
                : QStringLiteral(
                      "This backup has no follow-up reminders, saved views or templates to merge. Replace "
                      "keeps your saved views and templates, but removes the reminders of the notes it "
                      "replaces. ");
    // Unlike saved views and templates above, companies do not survive a Replace from a backup
    // without them, so the second branch warns of a removal.
    text += p.hasThreads ? QStringLiteral(
                               "Merge adds missing companies and their emails; an email already in one of "
                               "your companies stays there. Replace also replaces your companies with the "
                               "backup's. ")
                         : QStringLiteral(
                               "This backup has no companies. Replace removes your companies; Merge keeps "
                               "them. ");
    text +=
        p.hasApplications
            ? QStringLiteral(
                  "Merge adds missing trackers, their items and emails; an item you already have keeps "
                  "its stage unless the backup's is further along. Replace also replaces your "
                  "trackers, items and stages with the backup's. ")
            : QStringLiteral("This backup has no tracker items. Replace removes yours; Merge keeps them. ");
    // The client's name is filled in on each short literal before it is joined on. Calling arg()
    // on the whole text instead could also replace a "%1" that happens to stand in the file name.
    // One account gives "account", two give "accounts".
    if (p.accountCount > 0 || p.hasUnscopedNotes)
        text += QStringLiteral("These notes belong to ") + QString::number(p.accountCount) +
                QStringLiteral(" %1 account").arg(ChosenMailClient::name()) +
                (p.accountCount == 1 ? QString() : QStringLiteral("s")) +
                QStringLiteral(
                    "; on a computer whose %1 account ids differ they cannot be opened from their "
                    "email. ")
                    .arg(ChosenMailClient::name());
    // The closing sentence, hence no trailing space.
    text += QStringLiteral("After restore, the note window reloads the current %1 selection.")
                .arg(ChosenMailClient::name());
    return text;
}

// Takes the backup's details and both callbacks by value and moves them into members, so the body
// must read pending_ and not the emptied parameter. `confirming` is kept as a reference and has to
// outlive the sheet. Either callback may be empty.
RestoreChoiceSheet::RestoreChoiceSheet(BackupModel::PendingRestore pending,
                                       std::function<void(RestoreMode)> choose, std::function<void()> cancel,
                                       Confirming& confirming, QWidget* parent)
    : QWidget(parent),
      pending_(std::move(pending)),
      choose_(std::move(choose)),
      cancelAction_(std::move(cancel)),
      confirming_(confirming) {
    setAccessibleName(QStringLiteral("Restore this backup?"));
    // The width is fixed so that wrapped text has a known width: 460 less two margins of 16 leaves
    // 428 for the content, the same 32 that update() subtracts.
    setFixedWidth(460);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);
    column->addWidget(new KitLabel(QStringLiteral("Restore this backup?"), VantelStyle::TextStyle::headline,
                                   VantelTheme::Token::ink));

    // The grid has no parent yet; addLayout() below hands it to the column, and its labels then
    // become children of the sheet.
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(8);
    const std::pair<QString, QString> rows[] = {
        {QStringLiteral("File"), pending_.fileName},
        {QStringLiteral("Exported"), BackupViewKit::shownDate(pending_.exportedAt)},
        {QStringLiteral("Notes in backup"), BackupModel::noteCount(pending_.noteCount)},
        {QStringLiteral("Notes now"), BackupModel::noteCount(pending_.liveNoteCount)},
        {QStringLiteral("Encrypted"), pending_.isEncrypted ? QStringLiteral("Yes") : QStringLiteral("No")},
        {QStringLiteral("Checksum"), pending_.integrityVerified
                                         ? QStringLiteral("Verified")
                                         : QStringLiteral("Not available (format 1; structure checked)")},
    };
    int line = 0;
    // One grid row per pair, with `line` counting the rows. The backup's note count and the
    // current one are neighbours so that they can be compared.
    for (const auto& [label, value] : rows) {
        auto* name = new KitLabel(label, VantelStyle::TextStyle::callout, VantelTheme::Token::inkSecondary);
        name->setAlignment(Qt::AlignRight | Qt::AlignTop);
        name->setWordWrap(false);
        auto* shown = new KitLabel(value, VantelStyle::TextStyle::callout, VantelTheme::Token::ink);
        shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // The value's accessible name carries its label, for example "Encrypted, Yes", so it makes
        // sense when read without the label beside it.
        shown->setAccessibleName(label + QStringLiteral(", ") + value);
        grid->addWidget(name, line, 0);
        grid->addWidget(shown, line, 1);
        ++line;
    }
    // Spare width goes to the values, so the labels stay as narrow as their text.
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);

    auto* copyLine = new QHBoxLayout;
    copyLine->setSpacing(6);
    copyLine->addWidget(BackupViewKit::symbol(QStringLiteral("doc.on.doc"), 14,
                                              KitEnvironment::color(this, VantelTheme::Token::inkSecondary)));
    copyLine->addWidget(new KitLabel(QStringLiteral("A copy of your current notes is saved first."),
                                     VantelStyle::TextStyle::callout, VantelTheme::Token::inkSecondary),
                        1);
    column->addLayout(copyLine);

    column->addWidget(new KitLabel(QStringLiteral("How to restore"), VantelStyle::TextStyle::callout,
                                   VantelTheme::Token::inkSecondary));
    merge_ = new QRadioButton(QStringLiteral("Merge, Keep Newer Notes"));
    replace_ = new QRadioButton(QStringLiteral("Replace All My Notes"));
    // The group is exclusive by default: checking one button clears the other. That is why
    // choice() can look at one button and why one toggled connection is enough.
    auto* group = new QButtonGroup(this);
    group->addButton(merge_);
    group->addButton(replace_);
    // Merge, the choice that keeps the current notes, is preselected. This comes before toggled is
    // connected, so update() cannot run while the widgets it touches are still uncreated.
    merge_->setChecked(true);
    column->addWidget(merge_);
    column->addWidget(replace_);
    // Left empty here; update() at the end of the constructor fills it in.
    description_ = new KitLabel(QString(), VantelStyle::TextStyle::callout, VantelTheme::Token::inkSecondary);
    column->addWidget(description_);
    // The text is fixed for the life of the sheet and only its visibility changes. When there is
    // nothing to warn of, the notice gets an empty text and stays hidden.
    losses_ = new InlineNotice(InlineNotice::Kind::error,
                               BackupModel::replaceWarning(pending_.replaceLosses).value_or(QString()));
    column->addWidget(losses_);

    auto* toggle = new DisclosureButton(QStringLiteral("Everything that changes"));
    toggle_ = toggle;
    column->addWidget(toggle_);
    details_ = new QScrollArea;
    // The label follows the width of the viewport, so the long paragraph wraps and only has to
    // scroll vertically.
    details_->setWidgetResizable(true);
    // Opening the details adds at most 180 pixels of text area to the sheet, however long the
    // paragraph is.
    details_->setMaximumHeight(180);
    details_->setFrameShape(QFrame::NoFrame);
    details_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* text = new KitLabel(restoreMessage(pending_), VantelStyle::TextStyle::callout,
                              VantelTheme::Token::inkSecondary);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    details_->setWidget(text);
    // Starts hidden to match the closed toggle; from then on the toggled handler keeps the two in
    // step.
    details_->setVisible(false);
    column->addWidget(details_);
    // Showing or hiding the details changes the size hint, so the sheet has to be resized in the
    // same step.
    connect(toggle, &QToolButton::toggled, this, [this](bool on) {
        details_->setVisible(on);
        adjustSize();
    });

    // Cancel stays the default: a restore replaces or merges everything.
    QDialogButtonBox* buttons = SheetButtons::row();
    cancel_ = SheetButtons::addCancel(buttons);
    cancel_->setDefault(true);
    restore_ = buttons->addButton(QStringLiteral("Restore"), QDialogButtonBox::AcceptRole);
    // An auto-default button in a dialog becomes the default when it gets focus. Switching that
    // off keeps Return from starting a restore after the user has tabbed here.
    restore_->setAutoDefault(false);
    column->addWidget(buttons);
    // The check matters because calling an empty std::function throws.
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (cancelAction_) cancelAction_();
    });
    connect(restore_, &QPushButton::clicked, this, &RestoreChoiceSheet::restore);
    // Only one button is connected: any change of choice toggles merge_ as well, and connecting
    // both would run update() twice.
    connect(merge_, &QRadioButton::toggled, this, &RestoreChoiceSheet::update);
    // The first run sets the description, the notice and the button for the preselected merge.
    update();
}

// Anything but a checked Replace counts as merge, so the deleting mode is never the fallback.
RestoreMode RestoreChoiceSheet::choice() const {
    return replace_->isChecked() ? RestoreMode::replaceAll : RestoreMode::merge;
}

// Brings every widget that depends on the choice into line with it. The name hides
// QWidget::update(), so calling update() in this class does not request a repaint.
void RestoreChoiceSheet::update() {
    const bool replacing = choice() == RestoreMode::replaceAll;
    description_->setText(
        replacing ? QStringLiteral("Deletes your current notes and uses the backup's notes instead.")
                  : QStringLiteral("Adds the backup's notes. Where both have a note, the one edited "
                                   "later wins."));
    if (replacing)
        description_->setFixedColor(VantelStyle::error());
    else
        description_->setFixedColor(KitEnvironment::color(this, VantelTheme::Token::inkSecondary));
    // The notice needs both conditions: merge hides it even when a replace would lose something,
    // and a replace without losses has nothing to show.
    losses_->setVisible(replacing && pending_.replaceLosses.any());
    // The dialog sizes itself by size hints, which know nothing of a wrapped notice's height.
    losses_->setMinimumHeight(losses_->heightForWidth(width() - 32));
    // The destructive role, as the desktop shows one: the action's name says what it removes.
    restore_->setProperty("destructive", replacing);
    // Set to an empty text for merge, so a description left from an earlier Replace does not
    // linger.
    restore_->setAccessibleDescription(replacing ? QStringLiteral("Replaces all your notes") : QString());
    // Comes last, once the texts, visibility and minimum height that decide the size are settled.
    adjustSize();
}

// Runs when "Restore" is clicked and may also be called directly. It does not close the sheet;
// that is left to the callback.
void RestoreChoiceSheet::restore() {
    // Read once, so the mode that was confirmed is the mode that is passed on.
    const RestoreMode mode = choice();
    // Same condition as the notice in update(): whoever is asked again has already seen the
    // warning on the sheet.
    if (mode == RestoreMode::replaceAll && pending_.replaceLosses.any()) {
        Confirming::Confirmation confirmation;
        confirmation.title = QStringLiteral("Replace all your notes?");
        // The dereference relies on replaceWarning() returning a text whenever replaceLosses.any()
        // is true; the two must stay in agreement.
        confirmation.message = *BackupModel::replaceWarning(pending_.replaceLosses) +
                               QStringLiteral(" A copy of your current notes is saved first.");
        confirmation.action = QStringLiteral("Replace");
        confirmation.destructive = true;
        // Declining leaves the sheet and its choice as they were, so the user can still switch to
        // merge or cancel.
        if (!confirming_.confirm(this, confirmation)) return;
    }
    if (choose_) choose_(mode);
}

// Handles keys pressed on the sheet itself or passed up by a child that did not use them. Return
// and Escape take the same path as the Cancel button.
void RestoreChoiceSheet::keyPressEvent(QKeyEvent* event) {
    // The Enter key of the number pad arrives with KeypadModifier set; masking it out lets that
    // key count as plain. Combinations such as Ctrl+Return are not plain and go to QWidget.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain &&
        (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape)) {
        if (cancelAction_) cancelAction_();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Fills only the area being repainted. The colour is looked up on each paint and not stored.
void RestoreChoiceSheet::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), KitEnvironment::color(this, VantelTheme::Token::window));
}

}  // namespace vantel
