/*
 * Runs the automatic backup controller through launches, schedules and failures, with real
 * database and backup files in a temporary folder but hand-driven time, in-memory settings and a
 * fake key provider. The fixture owns all of these, so building a second controller acts as the
 * next launch over the same stored state. A test usually prepares settings, makes a controller,
 * starts it, waits until it is idle, and then checks files, settings and messages. Some inject a
 * runner in place of the real backup, to count runs or choose their outcome.
 */
#include "Backup/AutomaticBackupController.h"
#include "Backup/AutomaticBackupRecoveryKey.h"
#include "Backup/BackupDatabase.h"
#include "Backup/BackupEnvelope.h"
#include "Backup/BackupReader.h"
#include "Backup/RestoreMode.h"
#include "Backup/RestoreResult.h"
#include "Doubles/InMemoryDefaults.h"
#include "Doubles/ManualTimers.h"
#include "Notes/Database/SQLiteDatabase.h"
#include "Notes/Organizer/OrganizerStore.h"
#include "Notes/Stores/NoteStore.h"
#include "Support/UtilityPool.h"
#include "Support/Uuid.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThreadPool>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantel {
namespace {

using F = AutomaticBackupFailure::Case;
using Controller = AutomaticBackupController;
using namespace std::chrono_literals;

// One key for the whole run, so a test can open a backup that a controller sealed. The bytes are
// copied out because the object that made them is gone when the lambda returns.
const QByteArray fixedKey = [] {
    const SecureBytes made = AutomaticBackupRecoveryKey::make();
    return QByteArray(made.view().constData(), made.size());
}();

// Hands out one key: new on the first call when `fresh`, and then stored.
class FakeKeyProvider final : public AutomaticBackupKeyProviding {
public:
    AutomaticBackupCredential loadOrCreateKey() override {
        // Counted before the failure is thrown, so the tests' call counts include refused
        // attempts.
        ++calls;
        if (failure) throw AutomaticBackupFailure(*failure);
        const bool isNew = fresh;
        // Only the first call reports a new key. A test that sets the flag again plays a key that
        // vanished, though the bytes handed out stay the same.
        fresh = false;
        return {SecureBytes(QByteArray(fixedKey.constData(), fixedKey.size())), isNew};
    }
    std::atomic<int> calls{0};
    std::atomic<bool> fresh{true};
    std::optional<F> failure;
};

class AutomaticBackupControllerTest : public ::testing::Test {
protected:
    // Gives each test a database file holding one note. The store is closed again before the test
    // body begins.
    void SetUp() override {
        NoteStore store(database);
        store.save(QStringLiteral("A note"),
                   {MessageIdentity::rfc(QStringLiteral("A"), QStringLiteral("m@x")), {}});
    }
    // Builds a controller over the fixture's shared state. An empty runner leaves the real backup
    // in place. The fields are read now, so a test has to set things like the directory or the
    // missing flag before calling this.
    std::unique_ptr<Controller> make(Controller::Runner runner = {}, std::optional<QString> identity = {}) {
        Controller::Setup setup;
        setup.databasePath = database;
        setup.directory = directory;
        setup.appVersion = QStringLiteral("1.0");
        setup.keyProvider = keys;
        setup.defaults = defaults;
        // The clock and the timers are passed as plain pointers into the fixture, so a controller
        // must not outlive it.
        setup.clock = &clock;
        setup.codeIdentity = identity;
        // Passed as a function and not a value, so a test can change the interval under a running
        // controller.
        setup.interval = [this] { return interval; };
        setup.runner = std::move(runner);
        setup.timers = &timers;
        // The first number is the iteration count of the key derivation, kept low so that each
        // backup is quick. It just meets the minimum set beside it, and the test that opens a
        // backup passes the same 1000.
        setup.parameters = {1000, 12};
        setup.minimumIterations = 1000;
        setup.fileSound = sound;
        setup.databaseWentMissing = wentMissing;
        auto controller = std::make_unique<Controller>(std::move(setup));
        // Loads what an earlier launch stored, so that a test can look at an old failure before
        // start() runs.
        controller->restoreStoredState();
        return controller;
    }
    // Processes events until the run ends, for at most two minutes of real time; the manual clock
    // plays no part in it. A failed assertion here leaves only this helper, not the calling test.
    void waitIdle(Controller& controller) {
        QElapsedTimer waited;
        waited.start();
        while (controller.isBackingUp() && waited.elapsed() < 120'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_FALSE(controller.isBackingUp());
    }
    void advanceHours(int hours) {
        // Time moves an hour at a time, and the clock before the timers, so that a timer that
        // fires reads the new time. A timer set during one step can then still fire in a later
        // step of the same call.
        for (int i = 0; i < hours; ++i) {
            clock.advance(1h);
            timers.advance(1h);
        }
    }
    int backupsOnDisk() const {
        return static_cast<int>(
            QDir(directory).entryList({QStringLiteral("Vantel-Auto-Backup-*")}, QDir::Files).size());
    }
    // The manual clock's time as a UTC date in whole milliseconds, the form in which the
    // controller reports its last backup.
    QDateTime nowDate() const {
        return QDateTime::fromMSecsSinceEpoch(
            std::chrono::duration_cast<std::chrono::milliseconds>(clock.now().time_since_epoch()).count(),
            QTimeZone::utc());
    }

    // Must stay ahead of the two paths below, since members are initialised in order of
    // declaration and both ask the folder for their value.
    test::TemporaryFolder folder;
    QString database = folder.file(QStringLiteral("vantel.sqlite"));
    QString directory = folder.file(QStringLiteral("Vantel/Backups"));
    std::shared_ptr<FakeKeyProvider> keys = std::make_shared<FakeKeyProvider>();
    std::shared_ptr<InMemoryDefaults> defaults = std::make_shared<InMemoryDefaults>();
    ManualClock clock{Clock::WallTime(std::chrono::seconds(2'000'000'000))};
    ManualTimers timers;
    BackupInterval interval = BackupInterval::daily;
    std::function<bool()> sound;
    bool wentMissing = false;
};

TEST_F(AutomaticBackupControllerTest, TheFirstLaunchMakesAKeyDisclosesItAndWritesABackup) {
    auto controller = make({}, QStringLiteral("build-1"));
    controller->start();
    EXPECT_TRUE(controller->isBackingUp());
    waitIdle(*controller);
    // No build was stored before this launch, so there is no earlier identity to differ from and
    // no notice. The identity is stored during the run, as checked below.
    EXPECT_FALSE(controller->isKeychainUpdateNoticePresented());
    EXPECT_EQ(backupsOnDisk(), 1);
    EXPECT_EQ(controller->lastBackup(), nowDate());
    // The settings hold seconds since the epoch as a fraction, hence the division by 1000.0.
    EXPECT_EQ(defaults->number(Controller::lastSuccessKey), nowDate().toMSecsSinceEpoch() / 1000.0);
    // Stored as false, not left out: the key exists but the user has not yet confirmed saving it.
    EXPECT_EQ(defaults->storedBoolean(Controller::recoveryKeySavedKey), false);
    EXPECT_EQ(defaults->string(Controller::lastKeyBuildKey), QStringLiteral("build-1"));
    ASSERT_NE(controller->recoveryKey(), nullptr);
    EXPECT_EQ(controller->recoveryKey()->view(), fixedKey);
    EXPECT_TRUE(controller->isRecoveryKeyDisclosurePresented());
    EXPECT_EQ(controller->failureMessage(), std::nullopt);

    // Hidden while setup is open, the key kept; shown again after.
    controller->setSuppressDisclosure(true);
    EXPECT_FALSE(controller->isRecoveryKeyDisclosurePresented());
    controller->setSuppressDisclosure(false);
    EXPECT_TRUE(controller->isRecoveryKeyDisclosurePresented());
    controller->acknowledgeRecoveryKeySaved();
    // Once the user confirms, the controller lets go of the key and has nothing left to disclose.
    EXPECT_EQ(controller->recoveryKey(), nullptr);
    EXPECT_FALSE(controller->isRecoveryKeyDisclosurePresented());
    EXPECT_EQ(defaults->storedBoolean(Controller::recoveryKeySavedKey), true);

    // A day later nothing changed: the scheduled run skips and discloses nothing.
    advanceHours(24);
    waitIdle(*controller);
    EXPECT_TRUE(controller->skippedUnchangedThisLaunch());
    EXPECT_EQ(backupsOnDisk(), 1);
    EXPECT_EQ(controller->recoveryKey(), nullptr);
}

// The run's work (its check of the file comes first) on a thread of its own at a lower
// priority, leaving the global pool's threads as they were.
TEST_F(AutomaticBackupControllerTest, TheBackupRunsAtALowerPriorityOffTheSharedPool) {
    // The tests may themselves run at a lower priority (under nice); the pool keeps theirs.
    const int base = ::getpriority(PRIO_PROCESS, 0);
    // Nice values run from -20 to 19, so -100 can only mean that the check never ran, and the
    // comparison below would then fail.
    std::atomic<int> niceness{-100};
    // The file check is called on the thread that does the backup. Linux keeps a nice value for
    // each thread, so asking with the thread's own id gives that thread's priority.
    sound = [&] {
        niceness = ::getpriority(PRIO_PROCESS, ::gettid());
        return true;
    };
    auto controller = make();
    controller->start();
    waitIdle(*controller);
    EXPECT_EQ(backupsOnDisk(), 1);
    // A higher nice value is a lower priority. It may exceed the utility level if the tests
    // themselves were started that low.
    EXPECT_GE(niceness.load(), utilityNiceness);
    int shared = -100;
    QThreadPool::globalInstance()->start([&] { shared = ::getpriority(PRIO_PROCESS, ::gettid()); });
    // Waiting here also makes it correct to read the plain int that the pool's thread wrote.
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(shared, base);
    // If the tests already run at the utility level or lower, the pool does too, and this
    // comparison would say nothing.
    if (base < utilityNiceness) EXPECT_LT(shared, utilityNiceness);
}

TEST_F(AutomaticBackupControllerTest, AnUnchangedLaunchSkipsAndClearsAnOldFailure) {
    keys->fresh = false;
    defaults->set(Controller::recoveryKeySavedKey, true);
    defaults->set(Controller::lastFailureKey, QStringLiteral("an old failure"));
    {
        auto first = make();
        first->start();
        waitIdle(*first);
        ASSERT_EQ(backupsOnDisk(), 1);
    }
    ::unlink(QFile::encodeName(database + "-wal").constData());
    clock.advance(10s);
    // Stored again after the first launch, so that the second controller certainly has an old
    // failure to restore and to clear.
    defaults->set(Controller::lastFailureKey, QStringLiteral("an old failure"));
    auto controller = make();
    EXPECT_EQ(controller->failureMessage(), QStringLiteral("an old failure"));
    controller->start();
    waitIdle(*controller);
    // A skipped run counts as a good one: it removes the old failure both from the controller and
    // from the settings.
    EXPECT_TRUE(controller->skippedUnchangedThisLaunch());
    EXPECT_EQ(controller->failureMessage(), std::nullopt);
    EXPECT_EQ(defaults->string(Controller::lastFailureKey), std::nullopt);
    EXPECT_EQ(backupsOnDisk(), 1);
}

// A notes file gone missing while backups exist is not backed up (the empty store would push
// the good backups out): the newest backup is offered until the user chooses, across launches.
TEST_F(AutomaticBackupControllerTest, AMissingStoreIsNotBackedUpUntilTheUserChooses) {
    keys->fresh = false;
    defaults->set(Controller::recoveryKeySavedKey, true);
    {
        auto first = make();
        first->start();
        waitIdle(*first);
        ASSERT_EQ(backupsOnDisk(), 1);
    }
    const auto newest = AutomaticBackupService::backups(directory).at(0);
    {
        // This makes the store differ from the last backup. Otherwise the run could be skipped as
        // unchanged, and the missing-store rule would go untested.
        NoteStore store(database);  // what the user writes meanwhile
        store.save(QStringLiteral("Another"),
                   {MessageIdentity::rfc(QStringLiteral("A"), QStringLiteral("n@x")), {}});
    }
    // Well past the daily interval, so that a backup is due at the next start.
    clock.advance(48h);
    for (const bool missingAtThisLaunch : {true, false}) {  // the next launch finds the file it made
        // In the second round the flag is false, so the missing state can only come from what the
        // first round stored.
        wentMissing = missingAtThisLaunch;
        auto made = make();
        Controller& controller = *made;
        controller.start();
        EXPECT_FALSE(controller.isBackingUp());
        ASSERT_TRUE(controller.isStoreMissing());
        EXPECT_EQ(controller.missingStoreBackup(), newest);
        EXPECT_TRUE(controller.isMissingStoreNoticePresented());
        controller.runBackup();  // Back Up Now, or the schedule a day on
        advanceHours(25);
        EXPECT_FALSE(controller.isBackingUp());
        EXPECT_EQ(backupsOnDisk(), 1);
        controller.setMissingStoreNoticePresented(false);  // put off: still no backup
        EXPECT_TRUE(controller.isStoreMissing());
        // The first round leaves the question open on purpose, so that the second has a stored
        // state to find.
        if (!missingAtThisLaunch) {
            controller.missingStoreSettled();  // Start Without Notes
            EXPECT_FALSE(controller.isStoreMissing());
            EXPECT_TRUE(controller.isBackingUp()) << "backups go on once the user chose";
            waitIdle(controller);
            EXPECT_EQ(controller.failureMessage(), std::nullopt);
            // The setting is removed once the user has chosen, not stored as false.
            EXPECT_EQ(defaults->storedBoolean(Controller::storeMissingKey), std::nullopt);
        }
    }

    // A new store with no backups beside it is a first launch, not a missing store.
    test::TemporaryFolder empty;
    // The fixture's directory is pointed at a folder without backups before make() reads it.
    directory = empty.file(QStringLiteral("Backups"));
    wentMissing = true;
    bool ran = false;
    auto first = make([&] {
        ran = true;
        return std::optional<QDateTime>();
    });
    first->start();
    EXPECT_FALSE(first->isStoreMissing());
    // Can be checked straight after start() without waiting, because an injected runner is called
    // directly within it.
    EXPECT_TRUE(ran);
}

TEST_F(AutomaticBackupControllerTest, AKeyExistingButNeverConfirmedIsDisclosed) {
    // The provider reports an existing key, while the settings hold no record that the user ever
    // saved it. That missing record alone is enough for the disclosure.
    keys->fresh = false;
    auto controller = make();
    controller->start();
    waitIdle(*controller);
    EXPECT_TRUE(controller->isRecoveryKeyDisclosurePresented());
    EXPECT_EQ(controller->earlierKeyBackupsUntil(), std::nullopt);
}

TEST_F(AutomaticBackupControllerTest, AVanishedKeyIsDisclosedWithTheEarlierBackupsAndForcesABackup) {
    keys->fresh = false;
    defaults->set(Controller::recoveryKeySavedKey, true);
    {
        auto first = make();
        first->start();
        waitIdle(*first);
    }
    ::unlink(QFile::encodeName(database + "-wal").constData());
    // The clock has not moved since the first launch, so this is also the time of the backup made
    // under the earlier key.
    const QDateTime earlier = nowDate();
    clock.advance(10s);
    keys->fresh = true;  // the keyring item is gone: a new key is made
    auto controller = make();
    controller->start();
    waitIdle(*controller);
    // The notes have not changed, so an ordinary launch would have skipped. The new key forces a
    // second backup, since one sealed under a lost key could not be opened with its replacement.
    EXPECT_EQ(backupsOnDisk(), 2);
    EXPECT_FALSE(controller->skippedUnchangedThisLaunch());
    EXPECT_EQ(controller->earlierKeyBackupsUntil(), earlier);
    EXPECT_TRUE(controller->isRecoveryKeyDisclosurePresented());
}

TEST_F(AutomaticBackupControllerTest, AChangedCodeIdentityWaitsForTheNotice) {
    // The last launch was build-1 and this controller is build-2, which is what raises the notice.
    defaults->set(Controller::lastKeyBuildKey, QStringLiteral("build-1"));
    int runs = 0;
    auto controller = make(
        [&] {
            ++runs;
            return std::optional<QDateTime>(nowDate());
        },
        QStringLiteral("build-2"));
    controller->start();
    EXPECT_TRUE(controller->isKeychainUpdateNoticePresented());
    // Two daily runs fall due in this time, and both are held back while the notice is open.
    advanceHours(48);
    EXPECT_EQ(runs, 0);
    controller->setKeychainUpdateNoticePresented(false);
    controller->runBackup();
    EXPECT_EQ(runs, 1);
}

TEST_F(AutomaticBackupControllerTest, TheScheduleFollowsTheIntervalAndBacksOffAfterFailures) {
    // A queue of results, one taken by each run: a failure case is thrown, and an empty entry or
    // an empty queue means success.
    std::vector<std::optional<F>> outcomes;
    int runs = 0;
    auto runner = [&]() -> std::optional<QDateTime> {
        ++runs;
        const auto outcome = outcomes.empty() ? std::nullopt : outcomes.front();
        if (!outcomes.empty()) outcomes.erase(outcomes.begin());
        if (outcome) throw AutomaticBackupFailure(*outcome);
        return nowDate();
    };
    interval = BackupInterval::weekly;
    auto controller = make(runner);
    controller->start();  // the launch run: a backup
    EXPECT_EQ(runs, 1);
    // 24 * 7 - 1 is 167 hours, one short of the week.
    advanceHours(24 * 7 - 1);
    EXPECT_EQ(runs, 1) << "six days and 23 hours: too early for the weekly run";
    advanceHours(1);
    EXPECT_EQ(runs, 2);

    // Daily now; the next run fails to write at its hour.
    interval = BackupInterval::daily;
    // Two failures and then a success. The last run was finished under the weekly interval, yet
    // the next one comes after 24 hours, so the controller picks up the changed interval without
    // being told.
    outcomes = {F::cannotWrite, F::cannotWrite, std::nullopt};
    advanceHours(24);
    EXPECT_EQ(runs, 3);
    EXPECT_EQ(controller->failureMessage(), AutomaticBackupFailure::message(F::cannotWrite));
    // Counted from here, the runs fall at hour 24, at 26 after a delay of two hours, and at 30
    // after a delay of four.
    advanceHours(1);
    EXPECT_EQ(runs, 3) << "no retry within two hours";
    advanceHours(1);
    EXPECT_EQ(runs, 4) << "retried after two hours, and failed again";
    advanceHours(3);
    EXPECT_EQ(runs, 4) << "the delay doubled to four hours";
    advanceHours(1);
    EXPECT_EQ(runs, 5);
    EXPECT_EQ(controller->failureMessage(), std::nullopt);
}

// A value stored before the stores kept to a backup's limits (a company summary past
// 100,000 characters) stops no automatic backup: the summary is left out and named, and
// the rest, its company with it, is backed up and restores.
TEST_F(AutomaticBackupControllerTest, AStoredValueNoBackupCarriesIsLeftOutAndNamed) {
    {
        OrganizerStore organizer(database);
        const auto thread =
            organizer.record({MessageIdentity::rfc(QStringLiteral("A"), QStringLiteral("m@x")), {}}, {},
                             CompanyIdentity{"acme.com", "Acme", "acme.com"}, {});
        ASSERT_TRUE(thread);
        // Written with plain SQL, past the store's own methods. The text is 100,001 characters,
        // one over the limit named in the message.
        organizer.database().run(
            QStringLiteral("INSERT INTO company_notes (thread_id, content, updated_at) VALUES (?, ?, 0)"),
            {uuidString(*thread), QString(100'001, u's')});
    }
    auto controller = make();
    controller->start();
    waitIdle(*controller);
    const QString named = QStringLiteral(
        "Vantel created the automatic backup. Left out of this backup: The summary of Acme is longer than "
        "100,000 characters. Shorten it to back up. Everything else was backed up.");
    // The backup succeeded, yet the message travels the same way as a failure and is stored like
    // one, so the next launch can still show it.
    EXPECT_EQ(controller->failureMessage(), named);
    EXPECT_EQ(defaults->string(Controller::lastFailureKey), named);
    ASSERT_EQ(backupsOnDisk(), 1);

    const QString written = QDir(directory)
                                .entryInfoList({QStringLiteral("Vantel-Auto-Backup-*")}, QDir::Files)
                                .front()
                                .absoluteFilePath();
    QFile file(written);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Opens the file as a restore would: inspect the envelope, decrypt it, then parse the content.
    // The recovery key's own bytes are the passphrase, and 1000 has to agree with the iteration
    // count used to seal it.
    const auto sealed = BackupEnvelope::inspect(file.readAll(), BackupLimits{}, 1000);
    const SecretBytes passphrase(reinterpret_cast<const unsigned char*>(fixedKey.constData()),
                                 static_cast<std::size_t>(fixedKey.size()));
    const ValidatedBackup backup =
        BackupReader::parse(BackupEnvelope::open(sealed, passphrase, 1000).view(), BackupLimits{});
    // The note from SetUp, the thread and its item are all there; only the overlong summary is
    // missing.
    EXPECT_EQ(backup.notes.size(), 1u);
    EXPECT_EQ(backup.threads.size(), 1u);
    EXPECT_EQ(backup.threadItems.size(), 1u);
    EXPECT_TRUE(backup.companyNotes.empty());
    const QString restored = folder.file(QStringLiteral("restored.sqlite"));
    {
        // Creating and closing a store leaves an empty database at this path for the restore to
        // fill.
        NoteStore created(restored);
    }
    EXPECT_NO_THROW(BackupDatabase::restore(backup, RestoreMode::replaceAll, restored,
                                            folder.file(QStringLiteral("Copies")), clock));
    EXPECT_EQ(BackupDatabase::noteCount(restored), 1);
}

// One email's record no backup can hold (a 100 KB Message-ID) and a note time out of range
// stop no automatic backup: the time is mended, the email is left out and named by its
// subject until a later backup carries everything, and the rest is backed up.
TEST_F(AutomaticBackupControllerTest, AnEmailNoBackupCarriesIsLeftOutAndNamed) {
    {
        OrganizerStore organizer(database);
        SQLiteDatabase& db = organizer.database();
        // There is no WHERE clause, so this has to come before the second note is inserted: it
        // alters the note from SetUp and leaves the other at its time of 1000.
        db.run(QStringLiteral("UPDATE notes SET updated_at = ?"), {253'402'300'800'000LL * 10});
        // One id ties together the three rows below: the email's reference, its note and the label
        // with its subject.
        const QString reference = newUUIDString();
        db.run(
            QStringLiteral("INSERT INTO email_references (id, account_key, message_id, fallback_fingerprint, "
                           "identity_method, created_at, updated_at) VALUES (?, 'A', ?, NULL, "
                           "'rfc_message_id', 1000, 1000)"),
            {reference, QString(100'000, u'a') + QStringLiteral("@x")});
        db.run(QStringLiteral("INSERT INTO notes (id, email_reference_id, content, created_at, updated_at) "
                              "VALUES (?, ?, 'Kept apart', 1000, 1000)"),
               {newUUIDString(), reference});
        // The subject in this row is what the message uses to name the email, as its stored
        // identity is the very part that is too long.
        db.run(QStringLiteral("INSERT INTO email_labels (email_reference_id, title, sender_key, mail_date, "
                              "updated_at) VALUES (?, 'Huge id', NULL, NULL, 1000)"),
               {reference});
    }
    auto controller = make();
    controller->start();
    waitIdle(*controller);
    EXPECT_EQ(backupsOnDisk(), 1);
    // Leaving an email out still counts as a completed backup, so the time of the last one is set.
    EXPECT_EQ(controller->lastBackup(), nowDate());
    const QString named = QStringLiteral(
        "Vantel created the automatic backup. The email \u201CHuge id\u201D and its note were left out of "
        "this "
        "backup: a backup can't hold the email's stored identity. Everything else was backed up.");
    EXPECT_EQ(controller->failureMessage(), named);
    EXPECT_EQ(defaults->string(Controller::lastFailureKey), named);
}

TEST_F(AutomaticBackupControllerTest, AKeyringFailureHaltsTheScheduleForTheLaunch) {
    keys->failure = F::keychainAccessDenied;
    auto controller = make();
    controller->start();
    waitIdle(*controller);
    EXPECT_EQ(controller->failureMessage(), AutomaticBackupFailure::message(F::keychainAccessDenied));
    EXPECT_TRUE(controller->failureMessage()->contains(QStringLiteral("keyring")));
    EXPECT_TRUE(controller->isScheduleHalted());
    // Ten days of a daily schedule pass without the keyring being asked a second time. A failed
    // write, by contrast, is tried again after two hours.
    advanceHours(24 * 10);
    EXPECT_EQ(keys->calls, 1);
    EXPECT_EQ(backupsOnDisk(), 0);
}

TEST_F(AutomaticBackupControllerTest, NoDatabaseOrFolderRecordsTheFailureAndStopsThere) {
    // Built by hand because make() would fill in the database and the folder that this test needs
    // to be absent.
    Controller::Setup setup;
    setup.defaults = defaults;
    setup.keyProvider = keys;
    setup.timers = &timers;
    Controller controller(setup);
    controller.start();
    EXPECT_EQ(controller.failureMessage(), AutomaticBackupFailure::message(F::databaseUnavailable));
    // No timer is left waiting, so this failure is not retried during the launch.
    EXPECT_EQ(timers.pendingCount(), 0);
    // The database is now given and the folder still is not, so the second controller gets one
    // check further than the first.
    setup.databasePath = database;
    Controller noFolder(setup);
    noFolder.start();
    EXPECT_EQ(noFolder.failureMessage(), AutomaticBackupFailure::message(F::cannotPrepareFolder));
    // Both checks come before the key, so a setup that cannot work never creates one.
    EXPECT_EQ(keys->calls, 0);
}

TEST_F(AutomaticBackupControllerTest, CancellingStopsARunningDerivation) {
    Controller::Setup setup;
    setup.databasePath = database;
    setup.directory = directory;
    setup.keyProvider = keys;
    setup.defaults = defaults;
    setup.clock = &clock;
    setup.timers = &timers;
    setup.parameters = {100'000'000, 12};  // most of a minute, or more, if it ran to its end
    setup.minimumIterations = 1000;
    Controller controller(setup);
    controller.start();
    // The disclosure comes with the key, just before the backup itself starts.
    while (!controller.isRecoveryKeyDisclosurePresented())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    controller.cancel();
    waitIdle(controller);
    // A cancelled run is neither a failure nor a backup: no message is set and no time is
    // recorded.
    EXPECT_EQ(controller.failureMessage(), std::nullopt);
    EXPECT_EQ(controller.lastBackup(), std::nullopt);
    // Hidden files are listed too, so a partly written file under a dot name would also be found.
    EXPECT_TRUE(QDir(directory).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// A store past the format's record limits is told so at once, before the key or any
// reading, and is not asked again until it changes; then it backs up as any other.
TEST_F(AutomaticBackupControllerTest, AStorePastTheLimitsIsToldAtOnceAndNotAskedAgainUntilItChanges) {
    {
        SQLiteDatabase db(database);
        // The rows below point at emails that do not exist, which enforced foreign keys would
        // refuse.
        db.exec(QStringLiteral("PRAGMA foreign_keys = OFF"));
        // The recursion starts at 0 and adds a row while i is below 200,000, so it ends at 200,000
        // itself. That makes 200,001 rows, one past the limit, each with a distinct eight-digit
        // id.
        db.run(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 200000) "
            "INSERT INTO email_views (email_reference_id, viewed_at) SELECT printf('%08d', i), 0 FROM n"));
    }
    auto controller = make();
    controller->start();
    waitIdle(*controller);
    const QString told = QStringLiteral(
        "Vantel could not create an automatic backup. Vantel keeps more viewed emails than one backup can "
        "hold (at "
        "most 200,000 of each kind). Your notes are unchanged; to keep a copy of them, quit Vantel and copy "
        "its "
        "notes database file.");
    EXPECT_EQ(controller->failureMessage(), told);
    // The limits are checked before the key is asked for, so a refused store creates none.
    EXPECT_EQ(keys->calls, 0);
    EXPECT_EQ(backupsOnDisk(), 0);

    // Unchanged to look at (same sizes, same times): the retry answers the same without
    // opening the file, which here holds no database at all.
    struct stat before{};
    // The size and times are noted before the file is overwritten, so that the times can be put
    // back afterwards.
    ASSERT_EQ(::stat(QFile::encodeName(database).constData(), &before), 0);
    QFile file(database);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QByteArray kept = file.readAll();
    file.seek(0);
    // The same number of bytes, so the size does not give the change away. Had the retry opened
    // this file, it would have met a different failure.
    file.write(QByteArray(kept.size(), 'x'));
    file.close();
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ::utimensat(AT_FDCWD, QFile::encodeName(database).constData(), times, 0);
    // Two hours is the first retry delay after a failure, so this reaches exactly one more
    // attempt.
    advanceHours(2);
    waitIdle(*controller);
    EXPECT_EQ(controller->failureMessage(), told);
    EXPECT_EQ(keys->calls, 0);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kept);
    file.close();

    // Deleting the rows changes the file, so the remembered answer no longer applies and the store
    // is looked at again.
    SQLiteDatabase(database).run(QStringLiteral("DELETE FROM email_views"));
    // After the second refusal the delay has doubled to four hours. This run is the first to get
    // as far as the key, hence the single call below.
    advanceHours(4);
    waitIdle(*controller);
    EXPECT_EQ(controller->failureMessage(), std::nullopt);
    EXPECT_EQ(keys->calls, 1);
    EXPECT_EQ(backupsOnDisk(), 1);
}

}  // namespace
}  // namespace vantel
