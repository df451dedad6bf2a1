#include "Appearance/Views/InlineNotice.h"
#include "Appearance/Views/KitLabel.h"
#include "Appearance/Views/SmallSpinner.h"
#include "Backup/AutomaticBackupController.h"
#include "Backup/AutomaticBackupRecoveryKey.h"
#include "Backup/Views/AutomaticBackupSheets.h"
#include "Backup/Views/AutomaticBackupStatusRow.h"
#include "Backup/Views/BackupView.h"
#include "Backup/Views/BackupWindowController.h"
#include "Backup/Views/ExportBackupSheet.h"
#include "Backup/Views/KeychainUpdateNoticeView.h"
#include "Backup/Views/OutcomeRow.h"
#include "Backup/Views/RecoveryKeyDisclosureView.h"
#include "Backup/Views/RestoreChoiceSheet.h"
#include "Backup/Views/UnlockBackupSheet.h"
#include "BackupViewFixture.h"
#include "Doubles/ManualTimers.h"
#include "Support/Timers.h"
#include "ViewSnapshot/ViewSnapshot.h"

#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QVBoxLayout>
#include "Appearance/Views/VantelSheet.h"

namespace vantel::backupviews {
namespace {

using Outcome = BackupModel::Outcome;

class BackupViewTest : public BackupViewFixture {
protected:
    std::unique_ptr<QWidget> window;
    BackupView* view = nullptr;

    void make(AutomaticBackupController* automatic = nullptr) {
        window = std::make_unique<QWidget>();
        BackupView::Services services;
        services.announcer = &announcer;
        services.revealer = &revealer;
        services.confirming = &confirming;
        services.automaticFolder = [this] {
            return std::optional<QString>(folder.file(QStringLiteral("Backups")));
        };
        view = new BackupView(*model, automatic, services);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // The layout already belongs to the window, so adding the view also makes the window its
        // parent and owner.
        layout->addWidget(view);
        window->resize(500, 600);
        window->show();
        settle();
    }
    // Without a widget the window is saved at a fixed 500 by 600. A given widget, such as a
    // sheet's own window, is saved without a size being set. It settles first so that pending
    // updates are in the picture.
    void snap(const QString& name, QWidget* widget = nullptr) {
        settle();
        if (widget)
            ViewSnapshot::save(*widget, QStringLiteral("backup-") + name);
        else
            ViewSnapshot::save(*window, QStringLiteral("backup-") + name, {500, 600});
    }
};

TEST_F(BackupViewTest, StartsWithTheActionsAndFollowsTheModel) {
    ViewSnapshot::pinFont();
    make();
    EXPECT_EQ(view->statusRow(), nullptr);
    EXPECT_EQ(view->lastBackupLine()->text(), QStringLiteral("No manual backup yet"));
    // isVisibleTo asks whether the spinner would show if the view did, so the answer does not
    // depend on the window really being on screen.
    EXPECT_FALSE(view->spinner()->isVisibleTo(view));
    EXPECT_EQ(view->outcomeRow(), nullptr);
    EXPECT_EQ(view->learnMoreParagraphs().size(), 5);
    // The path comes from the automaticFolder service set in make, which shows that the text names
    // the real folder and not a fixed one.
    EXPECT_TRUE(view->learnMoreParagraphs().first()->text().contains(folder.file(QStringLiteral("Backups"))));
    snap("window-idle");

    // While an export runs: buttons off, spinner on; then both revert.
    chooser.answers = {folder.file(QStringLiteral("Vantel-Backup.tobrenzbackup"))};
    // The task is kept instead of awaited at once, so the view can be examined while the export is
    // still running. It is awaited below, before the test goes on.
    auto exporting = model->exportEncryptedBackup(passphrase, passphrase);
    settle();
    EXPECT_FALSE(view->backUpButton()->isEnabled());
    EXPECT_FALSE(view->restoreButton()->isEnabled());
    EXPECT_TRUE(view->spinner()->isVisibleTo(view));
    snap("window-busy");
    QCoro::waitFor(std::move(exporting));
    settle();
    EXPECT_TRUE(view->backUpButton()->isEnabled());
    EXPECT_FALSE(view->spinner()->isVisibleTo(view));
    EXPECT_TRUE(view->lastBackupLine()->text().startsWith(QStringLiteral("Last manual backup: ")));
    // An ASSERT, because the row is dereferenced below and a null pointer would end the whole test
    // run.
    ASSERT_NE(view->outcomeRow(), nullptr);
    EXPECT_EQ(announcer.texts().last(), QStringLiteral("Backup exported with a passphrase"));
    snap("outcome-exported-encrypted");

    view->outcomeRow()->dismissButton()->click();
    settle();
    // Dismissing clears the outcome in the model, not just the row; otherwise the next update
    // would bring the row back.
    EXPECT_FALSE(model->outcome());
    EXPECT_EQ(view->outcomeRow(), nullptr);

    // The fourth value is the path to reveal. With a path the row has a reveal button; the failure
    // below passes nullopt and has none.
    model->setOutcome(Outcome{Outcome::Kind::success, QStringLiteral("Notes exported"),
                              QStringLiteral("2 notes"), folder.file(QStringLiteral("Export"))});
    settle();
    ASSERT_NE(view->outcomeRow()->revealButton(), nullptr);
    view->outcomeRow()->revealButton()->click();
    EXPECT_EQ(revealer.revealed, QStringList{folder.file(QStringLiteral("Export"))});
    model->setOutcome(
        Outcome{Outcome::Kind::failure, QStringLiteral("Backup not restored"),
                QStringLiteral("The restore could not be completed and was undone. Your notes are as "
                               "they were."),
                std::nullopt});
    settle();
    EXPECT_EQ(view->outcomeRow()->revealButton(), nullptr);
    snap("outcome-failure");
}

TEST_F(BackupViewTest, SheetsFollowTheModelAndTheirCancelsForgetTheFile) {
    ViewSnapshot::pinFont();
    make();
    view->backUpButton()->click();
    settle();
    ASSERT_NE(view->exportSheet(), nullptr);
    snap("sheet-export-plain", view->exportSheet()->window());
    // Encryption is chosen before the passphrase is typed, and the sheet is left open with a
    // passphrase of five characters for the snapshot.
    view->exportSheet()->encryptedOption()->setChecked(true);
    view->exportSheet()->passphraseField()->setText(QStringLiteral("short"));
    snap("sheet-export-encrypted-short", view->exportSheet()->window());
    QTest::keyClick(view->exportSheet()->sheet(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(view->exportSheet(), nullptr);

    // A sealed backup leads to the unlock sheet first, while the plain one further down goes
    // straight to the restore choice.
    choose(sealed(passphrase));
    settle();
    ASSERT_NE(view->unlockSheet(), nullptr);
    // Kept to compare after the wrong passphrase: the sheet has to stay the same dialog, not be
    // closed and opened anew.
    QDialog* dialog = qobject_cast<QDialog*>(view->unlockSheet()->window());
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    snap("sheet-unlock", dialog);
    // A wrong passphrase leaves the request standing, so the user can try again without choosing
    // the file a second time.
    QCoro::waitFor(model->unlockBackup(QStringLiteral("not it")));
    settle();
    EXPECT_EQ(view->unlockSheet()->window(), dialog) << "the same request keeps its sheet";
    snap("sheet-unlock-wrong", dialog);
    QTest::keyClick(dialog, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(model->passphraseRequest());
    // Cancelling has to drop the sealed file as well as the request; checking only that the sheet
    // is gone would miss a file still held by the model.
    EXPECT_FALSE(model->hasSealed());
    EXPECT_EQ(view->unlockSheet(), nullptr);

    choose(plain());
    settle();
    ASSERT_NE(view->restoreSheet(), nullptr);
    snap("sheet-restore-choice", view->restoreSheet()->window());
    view->restoreSheet()->replaceOption()->setChecked(true);
    snap("sheet-restore-choice-replace", view->restoreSheet()->window());
    view->restoreSheet()->cancelButton()->click();
    settle();
    EXPECT_FALSE(model->pendingRestore());
    // As with the unlock sheet, cancelling forgets the validated backup along with the question
    // about it.
    EXPECT_FALSE(model->hasValidated());
    EXPECT_EQ(view->restoreSheet(), nullptr);
}

TEST_F(BackupViewTest, ChoosingARestoreModeStartsTheConfirmedRestore) {
    make();
    choose(plain());
    settle();
    ASSERT_NE(view->restoreSheet(), nullptr);
    view->restoreSheet()->restoreButton()->click();
    // Checked without settling: the click itself takes the pending restore, so a second click
    // could not start another.
    EXPECT_FALSE(model->pendingRestore());
    // The click hands back no task to await, so the outcome appearing in the model is the sign
    // that the restore has ended.
    waitUntil([&] { return model->outcome().has_value(); });
    // waitUntil also returns on timeout, so the outcome is checked before it is dereferenced.
    ASSERT_TRUE(model->outcome());
    EXPECT_EQ(model->outcome()->title, QStringLiteral("Backup restored"));
    settle();
    snap("outcome-restored");
    // Nothing pending: a late choice starts nothing.
    view->startRestore(RestoreMode::merge);
    EXPECT_EQ(model->activity(), BackupModel::Activity::idle);
}

TEST(BackupWindowControllerTest, OneWindowKeptWithItsModelAndWorkInProgressKeepsIt) {
    test::TemporaryFolder folder;
    InMemoryDefaults defaults;
    TableChooser chooser;
    RecordingAnnouncer announcer;
    BackupWindowController::Setup setup;
    setup.databasePath = [&] { return folder.file(QStringLiteral("vantel.sqlite")); };
    setup.defaults = &defaults;
    setup.chooser = &chooser;
    setup.announcer = &announcer;
    BackupWindowController controller(setup);
    EXPECT_FALSE(controller.hasWorkInProgress());
    // The window is created by the first show, not by the constructor.
    EXPECT_EQ(controller.window(), nullptr);
    controller.show();
    QWidget* window = controller.window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Backup & Export"));
    EXPECT_EQ(window->size(), QSize(500, 600));
    EXPECT_EQ(window->minimumSize(), QSize(460, 360));
    controller.model()->setOutcome(
        Outcome{Outcome::Kind::success, QStringLiteral("Backup exported"), {}, {}});
    // Closing only hides the window. The same pointer comes back on the next show, and the outcome
    // set before closing still has its row.
    window->close();
    EXPECT_FALSE(window->isVisible());
    controller.show();
    EXPECT_EQ(controller.window(), window);
    EXPECT_TRUE(window->isVisible());
    ASSERT_NE(controller.view()->outcomeRow(), nullptr);

    // An empty pending restore is enough, since the controller looks at whether one is present and
    // not at what it holds.
    BackupModel::PendingRestore pending;
    controller.model()->setPendingRestore(pending);
    EXPECT_TRUE(controller.hasWorkInProgress());
    // Cleared before the passphrase request is set, so each check of work in progress has a single
    // cause.
    controller.model()->cancelPendingRestore();
    controller.model()->setPassphraseRequest(
        BackupModel::PassphraseRequest{QUuid::createUuid(), QStringLiteral("f"), {}});
    EXPECT_TRUE(controller.hasWorkInProgress());
    controller.model()->cancelUnlock();
    EXPECT_FALSE(controller.hasWorkInProgress());
}

TEST(BackupWindowControllerTest, TheRestoreBlockerWordsTheEditorsRefusal) {
    test::TemporaryFolder folder;
    InMemoryDefaults defaults;
    TableChooser chooser;
    RecordingAnnouncer announcer;
    bool blocked = true;
    BackupWindowController::Setup setup;
    setup.databasePath = [&] { return folder.file(QStringLiteral("vantel.sqlite")); };
    setup.defaults = &defaults;
    setup.chooser = &chooser;
    setup.announcer = &announcer;
    // Captures the flag by reference, so changing it later changes the answer without building a
    // new controller.
    setup.blocksRestore = [&] { return blocked; };
    BackupWindowController controller(setup);
    controller.show();
    QCoro::waitFor(controller.model()->chooseBackupToRestore());
    EXPECT_EQ(controller.model()->outcome()->detail, BackupWindowController::restoreBlockedMessage);
    // The refusal comes before the panel opens, so the user is not made to choose a file that
    // would then be turned down.
    EXPECT_TRUE(chooser.asked.isEmpty());
    blocked = false;
    // The chooser has no answers, so this panel counts as cancelled. The logged "restore" is
    // enough to show that it was opened.
    QCoro::waitFor(controller.model()->chooseBackupToRestore());
    EXPECT_EQ(chooser.asked, QStringList{QStringLiteral("restore")});
}

// An automatic-backup controller driven by a runner, for the row and the note window's sheet.
class AutomaticTest : public ::testing::Test {
protected:
    test::TemporaryFolder folder;
    std::shared_ptr<InMemoryDefaults> defaults = std::make_shared<InMemoryDefaults>();
    ManualTimers timers;
    // A fixed start time, so that times shown in the row do not depend on when the tests run.
    ManualClock clock{Clock::WallTime(std::chrono::seconds(1'740'996'000))};
    RecordingRevealer revealer;
    // By default a run ends without a backup time and without an error. Tests assign their own
    // function to report a success or to throw a failure.
    std::function<std::optional<QDateTime>()> run = [] { return std::nullopt; };

    std::unique_ptr<AutomaticBackupController> make(std::optional<QString> identity = {}) {
        AutomaticBackupController::Setup setup;
        setup.databasePath = folder.file(QStringLiteral("vantel.sqlite"));
        setup.directory = folder.file(QStringLiteral("Backups"));
        setup.defaults = defaults;
        setup.clock = &clock;
        setup.timers = &timers;
        setup.codeIdentity = identity;
        setup.interval = [] { return BackupInterval::daily; };
        // Calls through the fixture instead of copying the function, so a test can replace run
        // after the controller has been made.
        setup.runner = [this] { return run(); };
        return std::make_unique<AutomaticBackupController>(std::move(setup));
    }
};

TEST_F(AutomaticTest, StatusRowStates) {
    ViewSnapshot::pinFont();
    auto controller = make();
    std::optional<QString> backups;
    // Reads the local variable by reference each time it is asked, so setting the folder later is
    // enough for the row to find it.
    AutomaticBackupStatusRow row(*controller, [&] { return backups; }, revealer);
    row.resize(460, 120);
    row.show();
    settle();
    EXPECT_EQ(row.symbolName(), QStringLiteral("shield"));
    EXPECT_EQ(row.title()->text(), QStringLiteral("No automatic backup yet"));
    EXPECT_FALSE(row.showButton()->isVisibleTo(&row));
    EXPECT_FALSE(row.failure()->isVisibleTo(&row));
    ViewSnapshot::save(row, QStringLiteral("backup-status-none"), {460, 90});

    QDir().mkpath(folder.file(QStringLiteral("Backups")));
    backups = folder.file(QStringLiteral("Backups"));
    run = [this] {
        // The returned time is what the controller takes as the moment of the last success. It
        // comes from the manual clock, the same one the controller uses.
        return std::optional<QDateTime>(QDateTime::fromMSecsSinceEpoch(clock.nowMilliseconds()));
    };
    controller->runBackup();
    // The run may end later than the call that starts it, so the test waits for the controller
    // before looking at the row.
    waitUntil([&] { return !controller->isBackingUp(); });
    settle();
    EXPECT_EQ(row.symbolName(), QStringLiteral("checkmark.shield.fill"));
    EXPECT_TRUE(row.title()->text().startsWith(QStringLiteral("Last backup ")));
    EXPECT_TRUE(row.showButton()->isVisibleTo(&row));
    row.showButton()->click();
    EXPECT_EQ(revealer.revealed, QStringList{*backups});
    ViewSnapshot::save(row, QStringLiteral("backup-status-done"), {460, 90});

    run = []() -> std::optional<QDateTime> {
        // The row then has to show two things at once: the time of the last success in its title,
        // and the new failure below it.
        throw AutomaticBackupFailure(AutomaticBackupFailure::Case::cannotWrite);
    };
    controller->runBackup();
    waitUntil([&] { return !controller->isBackingUp(); });
    settle();
    EXPECT_EQ(row.symbolName(), QStringLiteral("exclamationmark.shield.fill"));
    EXPECT_TRUE(row.title()->text().startsWith(QStringLiteral("Last backup ")))
        << "still names the last success";
    EXPECT_TRUE(row.failure()->isVisibleTo(&row));
    EXPECT_EQ(row.failure()->text(), *controller->failureMessage());
    ViewSnapshot::save(row, QStringLiteral("backup-status-failed"), {460, 140});
}

TEST(RecoveryKeyDisclosureTest, GroupsNoticeCopyAndKeys) {
    ViewSnapshot::pinFont();
    const SecureBytes made = AutomaticBackupRecoveryKey::make();
    const QString key = QString::fromLatin1(made.view());
    EXPECT_EQ(RecoveryKeyDisclosureView::groups(key).size(), 13);
    // Groups hold four characters and the last one takes what is left, so six characters give
    // "ABCD" and "EF".
    EXPECT_EQ(RecoveryKeyDisclosureView::groups(QStringLiteral("ABCDEF")), (QStringList{"ABCD", "EF"}));
    int acknowledged = 0, reminded = 0;
    // The two callbacks are counted apart: the first is for a key said to be saved, the second for
    // being reminded later.
    RecoveryKeyDisclosureView plain(key, std::nullopt, [&] { ++acknowledged; }, [&] { ++reminded; });
    plain.show();
    EXPECT_EQ(plain.earlierNotice(), nullptr);
    EXPECT_EQ(plain.keyCard()->accessibleName(), QStringLiteral("Recovery key"));
    // The description reads out the groups with commas between them, so a screen reader pauses at
    // each group and speaks no hyphens.
    EXPECT_EQ(plain.keyCard()->accessibleDescription(), RecoveryKeyDisclosureView::groups(key).join(", "));
    EXPECT_FALSE(plain.keyCard()->accessibleDescription().contains(QLatin1Char('-')));
    ViewSnapshot::save(plain, QStringLiteral("backup-disclosure"));
    QTest::keyClick(&plain, Qt::Key_Escape);
    // Return is the key that would press a default button. It must do nothing here, or a stray key
    // press would count as having saved the key.
    QTest::keyClick(&plain, Qt::Key_Return);
    EXPECT_EQ(reminded, 1);
    EXPECT_EQ(acknowledged, 0) << "only its own button says the key was saved";

    // The key is one text that selects as a whole, four groups a line.
    ASSERT_NE(plain.keyText(), nullptr);
    EXPECT_TRUE(plain.keyText()->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_TRUE(plain.keyText()->textInteractionFlags() & Qt::TextSelectableByKeyboard);
    const QStringList lines = plain.keyText()->text().split(QLatin1Char('\n'));
    // Thirteen groups at four a line make 4 + 4 + 4 + 1, so the fourth line holds just the last
    // group.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0].split(QLatin1Char(' ')), RecoveryKeyDisclosureView::groups(key).mid(0, 4));
    EXPECT_EQ(lines[3], RecoveryKeyDisclosureView::groups(key).last());
    // Text selected by hand carries spaces and line breaks. canonical has to turn it back into the
    // same key, or a key saved that way could not be matched.
    EXPECT_EQ(AutomaticBackupRecoveryKey::canonical(plain.keyText()->text()), key);

    // Its Copy button copies the whole key.
    QGuiApplication::clipboard()->clear();
    ASSERT_NE(plain.copyButton(), nullptr);
    EXPECT_EQ(plain.copyButton()->text(), QStringLiteral("Copy"));
    plain.copyButton()->click();
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->text(), AutomaticBackupRecoveryKey::grouped(key));
    // A second format beside the text marks the content as secret, for clipboard managers that
    // look for it before keeping a history.
    EXPECT_EQ(copied->data(RecoveryKeyDisclosureView::passwordManagerHint), QByteArrayLiteral("secret"));

    const QDateTime until = QDateTime::fromSecsSinceEpoch(1'740'996'000);
    // A date makes the earlier-key notice appear; with nullopt, as above, there is none. The empty
    // callbacks are fine because nothing is pressed.
    RecoveryKeyDisclosureView replaced(key, until, {}, {});
    ASSERT_NE(replaced.earlierNotice(), nullptr);
    EXPECT_EQ(replaced.earlierNotice()->text(), RecoveryKeyDisclosureView::earlierKeyNotice(until));
    EXPECT_TRUE(replaced.earlierNotice()->text().startsWith(
        QStringLiteral("This is a new recovery key. Automatic backups made on or before ")));
    ViewSnapshot::save(replaced, QStringLiteral("backup-disclosure-earlier-key"));

    KeychainUpdateNoticeView notice([] {});
    ViewSnapshot::save(notice, QStringLiteral("backup-keyring-notice"));
}

TEST_F(AutomaticTest, TheNoteWindowShowsTheNoticeBeforeTheDisclosureAndClosingActsForIt) {
    // A stored identity that differs from the running one: the notice comes first.
    defaults->set(QString::fromLatin1(AutomaticBackupController::lastKeyBuildKey), QStringLiteral("build-1"));
    auto controller = make(QStringLiteral("build-2"));
    QWidget window;
    window.resize(400, 400);
    window.show();
    // Set before the sheets object exists, so that object has to pick up the present state when it
    // is built and not only later changes.
    controller->setKeychainUpdateNoticePresented(true);
    AutomaticBackupSheets sheets(*controller, window);
    settle();
    ASSERT_EQ(sheets.shown(), AutomaticBackupSheets::Shown::notice);
    int runs = 0;
    // Assigned before the notice is closed, because closing it is what starts the run being
    // counted.
    run = [&]() -> std::optional<QDateTime> {
        ++runs;
        return std::nullopt;
    };
    // Closed without "Continue": the postponed backup still runs.
    QTest::keyClick(sheets.dialog(), Qt::Key_Escape);
    waitUntil([&] { return !controller->isBackingUp(); });
    settle();
    EXPECT_FALSE(controller->isKeychainUpdateNoticePresented());
    // Exactly one run: closing the notice must neither lose the postponed backup nor start it
    // twice.
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(sheets.shown(), AutomaticBackupSheets::Shown::none);
}

TEST_F(AutomaticTest, TheSheetWaitsForItsWindowToBeShown) {
    auto controller = make();
    QWidget window;
    window.resize(400, 400);
    AutomaticBackupSheets sheets(*controller, window);
    // The window is still hidden, so the request has to be remembered. Showing the window below
    // brings up the sheet without a second request.
    controller->setKeychainUpdateNoticePresented(true);
    settle();
    EXPECT_EQ(sheets.shown(), AutomaticBackupSheets::Shown::none);
    window.show();
    settle();
    EXPECT_EQ(sheets.shown(), AutomaticBackupSheets::Shown::notice);
    // Withdrawing the notice in the controller closes the open sheet, with no input from the user.
    controller->setKeychainUpdateNoticePresented(false);
    settle();
    EXPECT_EQ(sheets.shown(), AutomaticBackupSheets::Shown::none);
}

// Secrets never reach Qt's messages: the export, the unlock and the disclosure log
// nothing that holds the passphrase or the key.
QStringList captured;
// Qt takes a plain function pointer as its message handler, which cannot carry state, so the
// messages go into a variable outside the test.
void capture(QtMsgType, const QMessageLogContext&, const QString& message) {
    captured << message;
}

TEST_F(BackupViewTest, NoSecretInAnyMessage) {
    // The list outlives a single test, so messages from an earlier run in the same process are
    // dropped.
    captured.clear();
    const QtMessageHandler previous = qInstallMessageHandler(capture);
    // A message known to arrive, so the later check that the list is not empty proves the handler
    // was in place. Without it, an empty list would pass the loop unnoticed.
    qDebug() << "capturing";
    make();
    chooser.answers = {folder.file(QStringLiteral("s.tobrenzbackup"))};
    QCoro::waitFor(model->exportEncryptedBackup(passphrase, passphrase));
    choose(folder.file(QStringLiteral("s.tobrenzbackup")));
    // The wrong passphrase is tried first because an error message is a likely place for the typed
    // text to turn up. The request stays open for the right one.
    QCoro::waitFor(model->unlockBackup(QStringLiteral("wrong one here")));
    QCoro::waitFor(model->unlockBackup(passphrase));
    const SecureBytes made = AutomaticBackupRecoveryKey::make();
    const QString key = QString::fromLatin1(made.view());
    RecoveryKeyDisclosureView disclosure(key, std::nullopt, {}, {});
    disclosure.show();
    disclosure.copyKey();
    settle();
    // Put back before the first ASSERT, which would leave the test early and keep this handler in
    // place for the tests after it.
    qInstallMessageHandler(previous);
    // Shows that the export and the unlock really went through; had they stopped early, the
    // absence of secrets would prove little.
    ASSERT_TRUE(model->pendingRestore());
    EXPECT_FALSE(captured.isEmpty());
    for (const QString& message : captured) {
        EXPECT_FALSE(message.contains(passphrase)) << message.toStdString();
        EXPECT_FALSE(message.contains(QStringLiteral("wrong one here"))) << message.toStdString();
        // Looks for just the first eight characters, so a message that holds only the start of the
        // key fails too.
        EXPECT_FALSE(message.contains(key.left(8))) << message.toStdString();
    }
}

}  // namespace
}  // namespace vantel::backupviews
