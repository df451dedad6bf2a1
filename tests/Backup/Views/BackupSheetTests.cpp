/*
 * Drives the export, unlock, restore and recovery key sheets with keys, clicks and typed text, and
 * checks what they show and what they pass on. The export and unlock sheets work on the fixture's
 * model, whose chooser records the file names it was asked for and whose announcer records spoken
 * texts. The restore sheet has no model and reports through two callbacks that the tests count.
 * Sheets act partly after the event that triggers them, so the tests check the immediate state
 * first, then call settle or waitUntil and check again. The later tests put the sheets into a
 * dialog at their largest and check that no button is cut off.
 */
#include "Appearance/Views/InlineNotice.h"
#include "Appearance/Views/KeyboardFocus.h"
#include "Appearance/Views/KitLabel.h"
#include "Appearance/Views/SheetWindow.h"
#include "Appearance/Views/SmallSpinner.h"
#include "Appearance/Views/VantelCard.h"
#include "Appearance/Views/VantelSheet.h"
#include "Appearance/Views/VantelStyle.h"
#include "Backup/AutomaticBackupRecoveryKey.h"
#include "Backup/Views/BackupViewKit.h"
#include "Backup/Views/ExportBackupSheet.h"
#include "Backup/Views/KeychainUpdateNoticeView.h"
#include "Backup/Views/RecoveryKeyDisclosureView.h"
#include "Backup/Views/RestoreChoiceSheet.h"
#include "Backup/Views/UnlockBackupSheet.h"
#include "BackupViewFixture.h"
#include "ViewSnapshot/SheetBounds.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace vantel::backupviews {
namespace {

// Gives each test a freshly opened export sheet, so no typed text or chosen option carries over
// from another test.
class ExportSheetTest : public BackupViewFixture {
protected:
    std::unique_ptr<ExportBackupSheet> sheet;
    void SetUp() override {
        // The base runs first because the sheet is built from the model that belongs to it.
        BackupViewFixture::SetUp();
        sheet = std::make_unique<ExportBackupSheet>(*model, announcer);
        sheet->show();
        settle();
    }
    // The button belongs to the inner sheet, whose primary button changes state with the chosen
    // option and the typed text.
    QPushButton* exportButton() const { return sheet->sheet()->primaryButton(); }
};

TEST_F(ExportSheetTest, OpensPlainAndReturnStartsAPlainExportAfterClosing) {
    EXPECT_TRUE(sheet->plainOption()->isChecked());
    EXPECT_TRUE(exportButton()->isEnabled());
    EXPECT_EQ(exportButton()->text(), QStringLiteral("Export\u2026"));
    // Set up before the key press, as the spy counts only signals sent after it exists.
    QSignalSpy finished(sheet.get(), &ExportBackupSheet::finished);
    QTest::keyClick(sheet->sheet(), Qt::Key_Return);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_TRUE(chooser.asked.isEmpty()) << "the panel waits until the sheet has gone";
    // Lets the delayed part of the export run. Checked before this line the chooser has no
    // request; after it, exactly one.
    settle();
    EXPECT_EQ(chooser.asked.size(), 1);
    // A plain export suggests a .json name; the encrypted one further down gets another extension.
    EXPECT_TRUE(chooser.asked.first().endsWith(QStringLiteral(".json")));
}

TEST_F(ExportSheetTest, PassphraseProblemsShowOnlyOnceTheFieldIsTyped) {
    // Choosing encryption moves the keyboard to the passphrase field and blocks Export until the
    // passphrase, its confirmation and the tick are all in order.
    sheet->encryptedOption()->setChecked(true);
    EXPECT_EQ(sheet->window()->focusWidget(), sheet->passphraseField());
    EXPECT_FALSE(exportButton()->isEnabled());
    // Eleven and twelve characters lie on either side of the minimum of 12.
    const QString eleven = QStringLiteral("abcdefghijk");
    const QString twelve = QStringLiteral("abcdefghijkl");
    // The cases follow a user's typing. An empty field blocks Export without a complaint, 11
    // characters give the length problem, and 12 with no confirmation are again quiet. A
    // confirmation differing only in its last letter gives the mismatch, and matching texts still
    // need the tick before Export is enabled.
    struct Case {
        QString passphrase, confirmation;
        bool ticked;
        std::optional<QString> problem;
        bool canExport;
    } cases[] = {
        {{}, {}, false, std::nullopt, false},
        {eleven, {}, false, QStringLiteral("Use at least 12 characters."), false},
        {twelve, {}, false, std::nullopt, false},
        {twelve, QStringLiteral("abcdefghijkX"), false, QStringLiteral("The two passphrases do not match."),
         false},
        {twelve, twelve, false, std::nullopt, false},
        {twelve, twelve, true, std::nullopt, true},
    };
    // All cases run on the same sheet, so each sets all three inputs before anything is checked; a
    // leftover value would otherwise decide the result.
    for (const Case& c : cases) {
        sheet->passphraseField()->setText(c.passphrase);
        sheet->confirmationField()->setText(c.confirmation);
        sheet->acknowledgement()->setChecked(c.ticked);
        EXPECT_EQ(sheet->visibleProblem(), c.problem)
            << c.passphrase.toStdString() << "/" << c.confirmation.toStdString();
        // isVisibleTo asks whether the notice would show within the sheet, whatever the state of
        // the window around it.
        EXPECT_EQ(sheet->problemNotice()->isVisibleTo(sheet.get()), c.problem.has_value());
        EXPECT_EQ(exportButton()->isEnabled(), c.canExport);
    }
    // Back to plain and again: nothing typed is kept.
    sheet->plainOption()->setChecked(true);
    // The fields are looked at after returning to encryption, so it is their contents and not just
    // their visibility that must have been reset.
    sheet->encryptedOption()->setChecked(true);
    EXPECT_TRUE(sheet->passphraseField()->text().isEmpty());
    EXPECT_TRUE(sheet->confirmationField()->text().isEmpty());
    EXPECT_FALSE(sheet->acknowledgement()->isChecked());
}

TEST_F(ExportSheetTest, ExportEmptiesTheFieldsBeforeTheModelRunsAndCancelCallsNothing) {
    sheet->encryptedOption()->setChecked(true);
    sheet->passphraseField()->setText(passphrase);
    sheet->confirmationField()->setText(passphrase);
    sheet->acknowledgement()->setChecked(true);
    // The fields are checked right after this call and before settle, which proves they are
    // emptied before the file chooser is asked. The model must therefore have been handed its own
    // copy of the passphrase.
    sheet->go();
    EXPECT_TRUE(sheet->passphraseField()->text().isEmpty());
    EXPECT_TRUE(sheet->confirmationField()->text().isEmpty());
    EXPECT_FALSE(sheet->acknowledgement()->isChecked());
    settle();
    // The model took the texts as typed: they passed its own policy check.
    EXPECT_EQ(chooser.asked.size(), 1);
    // The extension shows that the request was for an encrypted backup, though the sheet's fields
    // were already empty by then.
    EXPECT_TRUE(chooser.asked.first().endsWith(QStringLiteral(".tobrenzbackup")));

    // A second sheet on the same model and chooser, so the one request from the first export stays
    // in the count.
    ExportBackupSheet other(*model, announcer);
    other.show();
    other.encryptedOption()->setChecked(true);
    other.passphraseField()->setText(passphrase);
    QSignalSpy finished(&other, &ExportBackupSheet::finished);
    QTest::keyClick(other.sheet(), Qt::Key_Escape);
    // Cancelling also sends finished, so the signal alone does not mean an export. That the
    // chooser's count stays at 1 is what shows nothing was started.
    EXPECT_EQ(finished.count(), 1);
    EXPECT_TRUE(other.passphraseField()->text().isEmpty());
    settle();
    EXPECT_EQ(chooser.asked.size(), 1);
}

TEST_F(BackupViewFixture, UnlockSheetStates) {
    // Hands the model a backup sealed with the fixture's passphrase. The model answers with a
    // passphrase request, which the sheet needs for its file name.
    choose(sealed(passphrase));
    // An assertion that stops the test, because the next line dereferences the request.
    ASSERT_TRUE(model->passphraseRequest());
    UnlockBackupSheet sheet(*model, model->passphraseRequest()->fileName, announcer);
    sheet.show();
    settle();
    QPushButton* open = sheet.sheet()->primaryButton();
    QPushButton* cancel = sheet.sheet()->cancelButton();
    EXPECT_EQ(sheet.window()->focusWidget(), sheet.field());
    EXPECT_FALSE(open->isEnabled());
    EXPECT_FALSE(sheet.spinner()->isVisibleTo(&sheet));
    EXPECT_FALSE(sheet.problemNotice()->isVisibleTo(&sheet));

    // Return with an empty field does nothing.
    QTest::keyClick(sheet.field(), Qt::Key_Return);
    EXPECT_EQ(model->activity(), BackupModel::Activity::idle);
    EXPECT_FALSE(model->passphraseRequest()->problem);

    sheet.field()->setText(QStringLiteral("wrong secret"));
    EXPECT_TRUE(open->isEnabled());
    QTest::keyClick(sheet.field(), Qt::Key_Return);
    // Checked straight after the key press, without waiting: the passphrase is tried in the
    // background while the sheet shows its spinner, blocks Open and keeps Cancel and the typed
    // text.
    EXPECT_EQ(model->activity(), BackupModel::Activity::unlocking);
    EXPECT_TRUE(sheet.spinner()->isVisibleTo(&sheet));
    EXPECT_FALSE(open->isEnabled());
    EXPECT_TRUE(cancel->isEnabled()) << "a long derivation can be stopped";
    EXPECT_EQ(sheet.field()->text(), QStringLiteral("wrong secret"));
    // Idle means the attempt has ended. Only then is the field emptied and focused again for
    // another try, with the problem shown.
    waitUntil([&] { return model->activity() == BackupModel::Activity::idle; });
    EXPECT_TRUE(sheet.field()->text().isEmpty());
    EXPECT_EQ(sheet.window()->focusWidget(), sheet.field());
    EXPECT_TRUE(sheet.problemNotice()->isVisibleTo(&sheet));
    EXPECT_EQ(sheet.problemNotice()->text(), BackupModel::wrongPassphraseProblem);
    // Compares the whole list, so the problem must be announced exactly once and nothing else with
    // it.
    EXPECT_EQ(announcer.texts(), QStringList{BackupModel::wrongPassphraseProblem});

    // Cancel in the middle of checking: the request goes and its result is dropped.
    sheet.field()->setText(passphrase);
    sheet.go();
    ASSERT_EQ(model->activity(), BackupModel::Activity::unlocking);
    cancel->click();
    // The request and the sealed data go at once, while the attempt itself may still be running.
    EXPECT_FALSE(model->passphraseRequest());
    EXPECT_FALSE(model->hasSealed());
    // Waiting for the attempt to end matters: checked earlier, the missing restore would prove
    // nothing.
    waitUntil([&] { return model->activity() == BackupModel::Activity::idle; });
    EXPECT_FALSE(model->pendingRestore());
    EXPECT_FALSE(model->outcome());
}

// Needs no model, only a pending restore as input and counters for what the sheet reports.
class RestoreChoiceTest : public ::testing::Test {
protected:
    // Takes the place of the second question before a lossy replace. It counts how often it was
    // asked and gives the answer set in it, which is a refusal until a test changes it.
    AnsweringConfirming confirming;
    std::vector<RestoreMode> chosen;
    int cancelled = 0;

    // The mildest case: one note in a verified, plain backup, no notes in the database and nothing
    // lost by replacing. Tests change only the fields they are about.
    static BackupModel::PendingRestore pending() {
        BackupModel::PendingRestore p;
        p.fileName = QStringLiteral("Vantel-Backup-2025-03-03.json");
        // 1,740,996,000 seconds is 3 March 2025, 10:00 UTC, which fits the date in the file name.
        p.exportedAt = QDateTime::fromSecsSinceEpoch(1'740'996'000);
        p.noteCount = 1;
        p.liveNoteCount = 0;
        p.integrityVerified = true;
        return p;
    }
    std::unique_ptr<RestoreChoiceSheet> make(const BackupModel::PendingRestore& p) {
        // The callbacks only record, so the sheet stays open after a choice or a cancel and one
        // test can press several keys in a row. They hold the test object, so a sheet must not
        // outlive its test.
        auto sheet = std::make_unique<RestoreChoiceSheet>(
            p, [this](RestoreMode mode) { chosen.push_back(mode); }, [this] { ++cancelled; }, confirming);
        sheet->show();
        settle();
        return sheet;
    }
};

TEST_F(RestoreChoiceTest, ReturnAndEscapeCancelAndNothingIsChosen) {
    auto sheet = make(pending());
    QTest::keyClick(sheet.get(), Qt::Key_Return);
    // Sent to the focused option rather than the sheet: Return there must cancel too and not
    // confirm the option. With the keys before and after it, that makes three cancels.
    QTest::keyClick(sheet->mergeOption(), Qt::Key_Return);
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    EXPECT_EQ(cancelled, 3);
    EXPECT_TRUE(chosen.empty());
    EXPECT_TRUE(sheet->cancelButton()->isDefault());
}

TEST_F(RestoreChoiceTest, ReplaceIsDescribedInRedAndWarnsOfLossesBeforeAskingOnceMore) {
    BackupModel::PendingRestore p = pending();
    // Two kinds of loss, one with a count of 1 and one with 2, so the notice has to use both the
    // singular and the plural.
    p.replaceLosses.companies = 2;
    p.replaceLosses.notesChangedSinceBackup = 1;
    auto sheet = make(p);
    EXPECT_EQ(sheet->description()->text(),
              QStringLiteral("Adds the backup's notes. Where both have a note, the one edited later wins."));
    // The losses are already known here, but the sheet starts on merge, which removes nothing, so
    // the warning waits until Replace is chosen.
    EXPECT_FALSE(sheet->lossNotice()->isVisibleTo(sheet.get()));
    sheet->replaceOption()->setChecked(true);
    EXPECT_EQ(sheet->description()->text(),
              QStringLiteral("Deletes your current notes and uses the backup's notes instead."));
    EXPECT_EQ(sheet->description()->textColor(), VantelStyle::error());
    EXPECT_TRUE(sheet->lossNotice()->isVisibleTo(sheet.get()));
    // Only losses with a count are listed, joined by commas, with the changed notes ahead of the
    // companies whatever order they were set in.
    EXPECT_EQ(sheet->lossNotice()->text(),
              QStringLiteral("Replacing also removes what this backup cannot bring back: "
                             "1 note changed since the backup, 2 companies."));
    EXPECT_TRUE(sheet->restoreButton()->property("destructive").toBool());

    // The first click is answered with a refusal, so it asks once and chooses nothing. The second
    // is answered with yes and reports the replace.
    sheet->restoreButton()->click();
    EXPECT_EQ(confirming.asked, 1);
    EXPECT_TRUE(chosen.empty()) << "Cancel, the default of the second question, restores nothing";
    confirming.answer = true;
    sheet->restoreButton()->click();
    EXPECT_EQ(chosen, std::vector<RestoreMode>{RestoreMode::replaceAll});

    sheet->mergeOption()->setChecked(true);
    // Going back to merge must take the destructive look off the button again, or a harmless
    // choice would look dangerous.
    EXPECT_FALSE(sheet->restoreButton()->property("destructive").toBool());
    sheet->restoreButton()->click();
    EXPECT_EQ(confirming.asked, 2) << "a merge loses nothing and is not asked again";
    EXPECT_EQ(chosen.back(), RestoreMode::merge);
}

TEST_F(RestoreChoiceTest, ALosslessReplaceIsNotAskedAgain) {
    // pending() has no losses, so Replace goes through on the first click without the second
    // question.
    auto sheet = make(pending());
    sheet->replaceOption()->setChecked(true);
    EXPECT_FALSE(sheet->lossNotice()->isVisibleTo(sheet.get()));
    sheet->restoreButton()->click();
    EXPECT_EQ(confirming.asked, 0);
    EXPECT_EQ(chosen, std::vector<RestoreMode>{RestoreMode::replaceAll});
}

TEST_F(RestoreChoiceTest, DetailsTextFollowsTheBackup) {
    BackupModel::PendingRestore p = pending();
    QString text = RestoreChoiceSheet::restoreMessage(p);
    // Stops after "exported " because the date text that follows depends on the machine's time
    // zone and locale.
    EXPECT_TRUE(text.startsWith(QStringLiteral("Vantel-Backup-2025-03-03.json: 1 note, exported ")));
    EXPECT_TRUE(
        text.contains(QStringLiteral("This backup is not encrypted. The backup's data checksum was verified. "
                                     "When this backup was checked, you had 0 notes in the database.")));
    // With no account details set in the pending restore, the message must leave that sentence out
    // entirely.
    EXPECT_FALSE(text.contains(QStringLiteral("Mail Stand-in account")));
    EXPECT_TRUE(text.endsWith(
        QStringLiteral("After restore, the note window reloads the current Mail Stand-in selection.")));
    // One account takes the singular, two the plural. Zero accounts still get the sentence when
    // notes without an account exist, so the count alone does not decide it.
    struct Case {
        std::int64_t accounts;
        bool unscoped;
        QString sentence;
    } cases[] = {
        {1, false, QStringLiteral("These notes belong to 1 Mail Stand-in account; ")},
        {2, false, QStringLiteral("These notes belong to 2 Mail Stand-in accounts; ")},
        {0, true, QStringLiteral("These notes belong to 0 Mail Stand-in accounts; ")},
    };
    for (const Case& c : cases) {
        p.accountCount = c.accounts;
        p.hasUnscopedNotes = c.unscoped;
        EXPECT_TRUE(RestoreChoiceSheet::restoreMessage(p).contains(c.sentence)) << c.sentence.toStdString();
    }
    // Turns to the other wording of the checksum sentence, and to a count of 0, which takes the
    // plural "notes".
    p.integrityVerified = false;
    p.noteCount = 0;
    auto sheet = make(p);
    EXPECT_TRUE(RestoreChoiceSheet::restoreMessage(p).contains(QStringLiteral(": 0 notes, exported ")));
    EXPECT_TRUE(RestoreChoiceSheet::restoreMessage(p).contains(
        QStringLiteral("This format 1 backup has no data checksum")));
    EXPECT_FALSE(sheet->details()->isVisibleTo(sheet.get()));
    // The details start hidden and open through their toggle. Their height is capped at 180, so a
    // long message cannot push the buttons out of the sheet.
    sheet->detailsToggle()->click();
    EXPECT_TRUE(sheet->details()->isVisibleTo(sheet.get()));
    EXPECT_LE(sheet->details()->height(), 180);
}

}  // namespace
}  // namespace vantel::backupviews

namespace vantel::backupviews {
namespace {

// Each button of the dialog lies inside it: none is cut off or pushed past the bottom edge.
void expectButtonsInside(QDialog& dialog, const char* name) {
    // Guards the check below, which would find nothing wrong in a dialog without buttons. A failed
    // assertion here ends only this helper, not the test that called it.
    ASSERT_FALSE(dialog.findChildren<QPushButton*>().isEmpty()) << name;
    // An empty report means nothing lies outside; otherwise the text in the failure says what
    // does.
    EXPECT_EQ(SheetBounds::report(dialog), "") << name;
}

TEST_F(RestoreChoiceTest, EveryStateKeepsItsButtonsInsideTheSheet) {
    // Its largest state: Replace chosen with losses to warn of, and the details open.
    BackupModel::PendingRestore p = pending();
    // Six kinds of loss make the warning as long as the sheet has to carry.
    p.replaceLosses.companies = 2;
    p.replaceLosses.notesChangedSinceBackup = 1;
    p.replaceLosses.items = 3;
    p.replaceLosses.emailTags = 4;
    p.replaceLosses.noteVersions = 5;
    p.replaceLosses.attachments = 6;
    p.isEncrypted = true;
    p.integrityVerified = false;
    QWidget owner;
    owner.resize(900, 700);
    owner.show();
    // The callbacks do nothing because this test looks only at the layout.
    auto* sheet = new RestoreChoiceSheet(p, [](RestoreMode) {}, [] {}, confirming);
    QDialog* dialog = BackupViewKit::present(&owner, sheet, QStringLiteral("Restore"), [] {});
    settle();
    expectButtonsInside(*dialog, "merge");
    sheet->replaceOption()->setChecked(true);
    // The warning and the new description change the height the sheet needs, so the layout is
    // given time before measuring. The same holds after each change below.
    settle();
    expectButtonsInside(*dialog, "replace");
    sheet->findChild<QToolButton*>()->setChecked(true);
    settle();
    expectButtonsInside(*dialog, "replace with the details");
    // Checks the way back as well: the warning goes while the details stay open, and the sheet has
    // to fit again after shrinking.
    sheet->mergeOption()->setChecked(true);
    settle();
    expectButtonsInside(*dialog, "merge again");
    BackupViewKit::close(dialog);
    settle();
}

TEST_F(BackupViewFixture, TheExportAndUnlockSheetsKeepTheirButtonsInside) {
    QWidget owner;
    owner.resize(900, 700);
    owner.show();
    auto* exporting = new ExportBackupSheet(*model, announcer);
    QDialog* dialog = BackupViewKit::present(&owner, exporting, QStringLiteral("Export"), [] {});
    settle();
    // With a passphrase and its problems showing.
    for (QCheckBox* box : exporting->findChildren<QCheckBox*>()) box->setChecked(true);
    // Five characters, below the minimum of 12.
    for (QLineEdit* field : exporting->findChildren<QLineEdit*>()) field->setText(QStringLiteral("short"));
    settle();
    expectButtonsInside(*dialog, "export");
    BackupViewKit::close(dialog);
    settle();

    // Back Up Now encrypted, the passphrases differing, and a failure on its problem line.
    exporting = new ExportBackupSheet(*model, announcer);
    dialog = BackupViewKit::present(&owner, exporting, QStringLiteral("Back Up Now"), [] {});
    exporting->encryptedOption()->setChecked(true);
    for (QCheckBox* box : exporting->findChildren<QCheckBox*>()) box->setChecked(true);
    // The loop gives each field another number, so the passphrases are long enough but differ, and
    // the mismatch problem shows together with the tick and the failure text.
    const auto fields = exporting->findChildren<QLineEdit*>();
    for (int i = 0; i < fields.size(); ++i)
        fields[i]->setText(QStringLiteral("long enough passphrase %1").arg(i));
    // Set directly on the inner sheet, so a long failure text can be laid out without making a
    // write fail.
    exporting->sheet()->setProblem(
        QStringLiteral("Vantel couldn't write the backup file because the disk is full. Free some space on "
                       "the disk that holds "
                       "the folder you chose, or choose another folder, then try again."));
    settle();
    expectButtonsInside(*dialog, "back up now, encrypted with problems");
    BackupViewKit::close(dialog);
    settle();

    choose(sealed(passphrase));
    ASSERT_TRUE(model->passphraseRequest());
    auto* unlock = new UnlockBackupSheet(*model, model->passphraseRequest()->fileName, announcer);
    dialog = BackupViewKit::present(&owner, unlock, QStringLiteral("Unlock"), [] {});
    settle();
    unlock->field()->setText(QStringLiteral("wrong secret"));
    QTest::keyClick(unlock->field(), Qt::Key_Return);
    // The problem appears only when the attempt has ended, so measuring sooner would check the
    // sheet without it.
    waitUntil([&] { return model->activity() == BackupModel::Activity::idle; });
    settle();
    expectButtonsInside(*dialog, "unlock with a problem");
    BackupViewKit::close(dialog);
    settle();
}

TEST_F(BackupViewFixture, TheAutomaticBackupSheetsKeepTheirButtonsInside) {
    QWidget owner;
    // Much smaller than the window in the tests above, so the sheets must keep their buttons whole
    // without relying on a roomy owner.
    owner.resize(400, 400);
    owner.show();
    // Copies the characters into a QString within the one statement, while the temporary key that
    // view() looks into still exists.
    const QString key = QString::fromLatin1(AutomaticBackupRecoveryKey::make().view());
    // The disclosure at its largest: a replaced key's notice and the key copied.
    auto* disclosure =
        new RecoveryKeyDisclosureView(key, QDateTime::fromSecsSinceEpoch(1'740'996'000), {}, {});
    QDialog* dialog =
        BackupViewKit::present(&owner, disclosure, QStringLiteral("Save your recovery key"), [] {});
    // Puts the sheet into its copied state before it is measured, without a click.
    disclosure->copyKey();
    settle();
    expectButtonsInside(*dialog, "the recovery key with the earlier key's notice");
    // Attached to its window, with no minimise or maximise.
    EXPECT_TRUE(SheetWindow::isAttached(dialog));
    BackupViewKit::close(dialog);
    // The keyring notice is shown from the same small window, and the dialog variable now refers
    // to it.
    dialog = BackupViewKit::present(&owner, new KeychainUpdateNoticeView([] {}),
                                    QStringLiteral("Vantel was updated"), [] {});
    settle();
    expectButtonsInside(*dialog, "the keyring notice");
    BackupViewKit::close(dialog);
    settle();
}

// Return on the focused Copy copies the key and the sheet stays; Return where no button has
// the keyboard confirms nothing. Only "I Saved the Recovery Key" counts the key as saved.
TEST_F(BackupViewFixture, TheRecoveryKeyIsSavedOnlyThroughItsOwnButton) {
    // Installed for the whole application, since it decides what Return does on a focused button.
    // Holding it here removes it when the test ends, so other tests run without it.
    std::unique_ptr<QObject> watcher{KeyboardFocus::install(*qApp)};
    QWidget owner;
    owner.resize(400, 400);
    owner.show();
    const QString key = QString::fromLatin1(AutomaticBackupRecoveryKey::make().view());
    int acknowledged = 0;
    // Counts acknowledgements, so the test can tell a copy from a confirmation. No earlier date is
    // passed, so there is no notice about a replaced key.
    auto* disclosure = new RecoveryKeyDisclosureView(key, std::nullopt, [&] { ++acknowledged; }, {});
    QDialog* dialog =
        BackupViewKit::present(&owner, disclosure, QStringLiteral("Save your recovery key"), [] {});
    settle();
    // Keyboard focus takes effect only in the active window, so the dialog is made active before
    // any button is focused.
    QApplication::setActiveWindow(dialog);
    settle();
    // Clears out what was copied before, so the text compared below can only come from this sheet.
    QGuiApplication::clipboard()->clear();
    // Return and the keypad's Enter are different keys in Qt, and Enter carries the keypad
    // modifier. Both have to copy and neither may confirm.
    for (const Qt::Key pressed : {Qt::Key_Return, Qt::Key_Enter}) {
        disclosure->copyButton()->setFocus();
        QTest::keyClick(disclosure->copyButton(), pressed,
                        pressed == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QTest::qWait(200);  // the click is animated
    }
    // The copied text is grouped with dashes while the key itself has none, so they are removed
    // before comparing.
    EXPECT_EQ(QGuiApplication::clipboard()->text().remove(u'-'), key);
    EXPECT_EQ(acknowledged, 0);
    EXPECT_TRUE(dialog->isVisible());
    QWidget* card = disclosure->findChild<VantelCard*>();
    ASSERT_NE(card, nullptr);
    // Moves the keyboard to the card, which is not a button. Return there must not fall through to
    // the button that confirms.
    card->setFocus();
    QTest::keyClick(card, Qt::Key_Return);
    QTest::qWait(200);
    EXPECT_EQ(acknowledged, 0) << "Return on the key itself";
    disclosure->acknowledgeButton()->setFocus();
    QTest::keyClick(disclosure->acknowledgeButton(), Qt::Key_Return);
    QTest::qWait(200);
    // Exactly one: the two copies and the press on the card added nothing, and the button counted
    // once.
    EXPECT_EQ(acknowledged, 1);
    BackupViewKit::close(dialog);
    settle();
}

}  // namespace
}  // namespace vantel::backupviews
