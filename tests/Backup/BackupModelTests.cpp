/*
 * Runs BackupModel against a real SQLite file in a temporary folder, with queued answers in place
 * of file panels, settings held in memory and a clock set by hand. A restore goes from choosing a
 * file, through unlocking if it is encrypted, to a pending restore that has to be taken as
 * confirmed before it can run. Most tests wait for each asynchronous call to finish; two keep the
 * task in hand to act while it is running. Results are read from the model's outcome and from the
 * callbacks collected in a shared list. Separate tests without the fixture check how the last
 * export time is stored and how summaries and warnings are worded.
 */
#include "Backup/AutomaticBackupRecoveryKey.h"
#include "Backup/BackupExporter.h"
#include "Backup/BackupFileChoosing.h"
#include "Backup/BackupModel.h"
#include "Backup/BackupReader.h"
#include "Backup/BackupStatusStore.h"
#include "Doubles/InMemoryDefaults.h"
#include "Notes/Database/SQLiteDatabase.h"
#include "Notes/Stores/NoteStore.h"
#include "TestSupport.h"

#include <QCoroTask>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

namespace vantel {
namespace {

using Kind = BackupModel::Outcome::Kind;
using Activity = BackupModel::Activity;

// Answers each panel from its own queue; an empty queue is a cancel.
class TableChooser final : public BackupFileChoosing {
public:
    // Plain and encrypted exports draw from the same destinations queue, so a test queues answers
    // in the order it calls the exports.
    std::vector<std::optional<QString>> destinations, restores;
    QStringList asked;

    std::optional<QString> chooseBackupDestination(const QString& name) override {
        return next(destinations, name);
    }
    std::optional<QString> chooseEncryptedBackupDestination(const QString& name) override {
        return next(destinations, name);
    }
    std::optional<QString> chooseBackupToRestore() override {
        return next(restores, QStringLiteral("restore"));
    }
    std::vector<std::optional<QString>> folders;
    std::optional<QString> chooseMarkdownFolder() override { return next(folders, QStringLiteral("folder")); }

private:
    // The request is noted before the queue is looked at, so cancelled panels show up in `asked`
    // too. A queued nullopt also acts as a cancel, which lets a test place one after a real
    // answer.
    std::optional<QString> next(std::vector<std::optional<QString>>& queue, const QString& what) {
        asked << what;
        if (queue.empty()) return std::nullopt;
        auto answer = queue.front();
        queue.erase(queue.begin());
        return answer;
    }
};

// The account is fixed, so emails differ by message id alone, and a backup of these notes reports
// one account.
ResolvedIdentity modelEmail(const QString& messageID) {
    return {MessageIdentity::rfc(QStringLiteral("ACCT-1"), messageID), std::nullopt};
}

// At 21 characters this is well above the minimum of 12, so tests using it fail for other reasons
// than length.
const QString longPassphrase = QStringLiteral("correct horse battery");

class BackupModelTest : public ::testing::Test {
protected:
    // Member order matters: `database` is built from `folder` and `status` from `defaults`. The
    // model comes last and is therefore destroyed first, while the chooser, status and clock it
    // points to still exist.
    test::TemporaryFolder folder;
    QString database = folder.file(QStringLiteral("vantel.sqlite"));
    InMemoryDefaults defaults;
    BackupStatusStore status{defaults};
    TableChooser chooser;
    // 3 March 2025, 10:00 UTC: the same day in every zone the tests run in.
    ManualClock clock{Clock::WallTime(std::chrono::seconds(1'740'996'000))};
    std::optional<QString> blocker;
    QStringList calls;
    std::unique_ptr<BackupModel> model;

    void SetUp() override {
        // One stored note is the starting point of every fixture test; the "1 note" in the
        // expected messages counts it.
        NoteStore store(database);
        store.save(QStringLiteral("First note"), modelEmail(QStringLiteral("one@x")));
        BackupModel::Configuration c;
        // Reads the member at each call, so a test can point the model at another database after
        // it was built. An empty path stands for a database that cannot be found.
        c.databasePath = [this] {
            if (database.isEmpty()) throw BackupError(BackupError::Case::noDatabase);
            return database;
        };
        c.chooser = &chooser;
        c.status = &status;
        c.appVersion = QStringLiteral("1.0");
        c.clock = &clock;
        // Also read at each call, so a test can start blocking between confirming a restore and
        // running it.
        c.restoreBlocker = [this] { return blocker; };
        c.onDataChanged = [this] { calls << QStringLiteral("changed"); };
        c.onRestoreStarted = [this] { calls << QStringLiteral("started"); };
        // Adds the outcome's title as it is at the moment of the call. The expected entries
        // therefore also check that the outcome is set before the restore is reported as finished.
        c.onRestoreFinished = [this](bool ok) {
            calls << (ok ? QStringLiteral("finished ok ") : QStringLiteral("finished failed ")) +
                         (model->outcome() ? model->outcome()->title : QString());
        };
        // The lowest iteration count allowed keeps key derivation short, as many of these tests
        // seal or open a file.
        c.envelopeParameters = {BackupEnvelope::standardMinimumIterations, 16};
        model = std::make_unique<BackupModel>(std::move(c));
    }

    QString file(const char* name) { return folder.file(QString::fromLatin1(name)); }
    // Empty both when there is no outcome and when the outcome has no detail; title() tells the
    // two apart.
    std::optional<QString> detail() const {
        return model->outcome() ? model->outcome()->detail : std::nullopt;
    }
    std::optional<QString> title() const {
        return model->outcome() ? std::optional<QString>(model->outcome()->title) : std::nullopt;
    }

    // An encrypted backup of the database sealed with `secret`, as the window writes one.
    QString sealedBackup(const QString& secret, const char* name = "sealed.tobrenzbackup") {
        const QString path = file(name);
        // The encryption settings hold only a pointer to these bytes, so they have to live until
        // the export returns.
        const SecretBytes bytes(secret);
        BackupExporter::Encryption encryption;
        encryption.passphrase = &bytes;
        encryption.parameters = {BackupEnvelope::standardMinimumIterations, 16};
        // Calls the exporter directly, which leaves the model's outcome, the last export time and
        // the chooser's queues as they were.
        BackupExporter::exportBackup(database, path, QStringLiteral("1.0"), QDateTime::currentDateTimeUtc(),
                                     {}, encryption);
        return path;
    }
    void chooseForRestore(const QString& path) {
        // Replaces the queue, so an answer left over from an earlier step cannot be used by
        // mistake.
        chooser.restores = {path};
        QCoro::waitFor(model->chooseBackupToRestore());
    }
};

// The time is stored as a number of seconds and read in milliseconds: 1700000000.25 becomes
// 1700000000250. Digits in a string and a stored date both count as no time at all.
TEST(BackupStatusStoreTest, ReadsOnlyStoredNumbersAndKeepsAnythingElse) {
    const QString key = QString::fromLatin1(BackupStatusStore::lastExportKey);
    struct Case {
        QVariant stored;
        std::optional<qint64> ms;
    } cases[] = {
        {QVariant(), std::nullopt},
        {QVariant(qint64(1'700'000'000)), 1'700'000'000'000},
        {QVariant(1'700'000'000.25), 1'700'000'000'250},
        {QVariant(QStringLiteral("1700000000")), std::nullopt},
        {QVariant(QDateTime::fromSecsSinceEpoch(5)), std::nullopt},
    };
    for (const Case& c : cases) {
        InMemoryDefaults defaults;
        // An invalid variant stands for a key that was never set, so nothing is written for it.
        if (c.stored.isValid()) defaults.set(key, c.stored);
        const BackupStatusStore store(defaults);
        ASSERT_EQ(store.lastExport().has_value(), c.ms.has_value()) << c.stored.toString().toStdString();
        if (c.ms) {
            EXPECT_EQ(store.lastExport()->toMSecsSinceEpoch(), *c.ms);
        }
        EXPECT_EQ(defaults.object(key).isValid(), c.stored.isValid()) << "an unreadable value stays stored";
    }
}

TEST(BackupStatusStoreTest, RecordsOnceAndANewStoreReadsItBack) {
    InMemoryDefaults defaults;
    BackupStatusStore store(defaults);
    QSignalSpy changed(&store, &BackupStatusStore::lastExportChanged);
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1'741'000'000'500, Qt::UTC);
    store.recordExport(when);
    // Setting the time that is already there must not signal again, which is why one change is
    // expected from two calls.
    store.setLastExport(when);
    EXPECT_EQ(changed.count(), 1);
    // 1741000000500 ms is stored as 1741000000.5 s. Half a second is exact in a double, so
    // comparing for equality is sound here.
    EXPECT_EQ(*defaults.number(QString::fromLatin1(BackupStatusStore::lastExportKey)), 1'741'000'000.5);
    // A second store over the same settings has to find the value there, not in the first store's
    // memory.
    EXPECT_EQ(BackupStatusStore(defaults).lastExport()->toMSecsSinceEpoch(), when.toMSecsSinceEpoch());
}

TEST_F(BackupModelTest, PlainExportNamesTheDaySavesAndRecordsTheTime) {
    const QString path = file("Vantel-Backup-2025-03-03.json");
    chooser.destinations = {path};
    QCoro::waitFor(model->exportBackup());
    // The suggested name carries the day of the model's clock, not of the machine running the
    // test.
    EXPECT_EQ(chooser.asked, QStringList{QStringLiteral("Vantel-Backup-2025-03-03.json")});
    EXPECT_EQ(model->activity(), Activity::idle);
    EXPECT_EQ(model->outcome(),
              (BackupModel::Outcome{Kind::success, QStringLiteral("Backup exported"),
                                    QStringLiteral("1 note saved to Vantel-Backup-2025-03-03.json. "
                                                   "The file is readable plain text, not encrypted."),
                                    std::nullopt}));
    // The same instant is checked twice: as the store returns it, and as the raw seconds kept in
    // the settings.
    EXPECT_EQ(status.lastExport()->toMSecsSinceEpoch(), clock.nowMilliseconds());
    EXPECT_EQ(*defaults.number(QString::fromLatin1(BackupStatusStore::lastExportKey)),
              static_cast<double>(clock.nowMilliseconds()) / 1000.0);
    EXPECT_EQ(BackupReader::load(path, {}).plaintext.notes.size(), 1u);
}

// Back Up Now with an email no backup can hold: the rest is exported and the email named.
TEST_F(BackupModelTest, PlainExportNamesAnEmailItLeftOut) {
    {
        // The inner scope closes this connection before the export opens the database itself.
        SQLiteDatabase db(database);
        const QString reference = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // The message id is 100002 characters long: 100000 letters and "@x".
        db.run(
            QStringLiteral("INSERT INTO email_references (id, account_key, message_id, fallback_fingerprint, "
                           "identity_method, created_at, updated_at) VALUES (?, 'acct', ?, NULL, "
                           "'rfc_message_id', 1000, 1000)"),
            {reference, QString(100'000, u'a') + QStringLiteral("@x")});
        db.run(QStringLiteral("INSERT INTO notes (id, email_reference_id, content, created_at, updated_at) "
                              "VALUES (?, ?, 'Apart', 1000, 1000)"),
               {QUuid::createUuid().toString(QUuid::WithoutBraces), reference});
        // The label's title is what the message can call the email by, as its id is too long to
        // show.
        db.run(QStringLiteral("INSERT INTO email_labels (email_reference_id, title, sender_key, mail_date, "
                              "updated_at) VALUES (?, 'Huge id', NULL, NULL, 1000)"),
               {reference});
    }
    const QString path = file("Vantel-Backup-2025-03-03.json");
    chooser.destinations = {path};
    QCoro::waitFor(model->exportBackup());
    ASSERT_TRUE(model->outcome());
    EXPECT_EQ(model->outcome()->kind, Kind::success);
    EXPECT_EQ(
        model->outcome()->detail,
        QStringLiteral("1 note saved to Vantel-Backup-2025-03-03.json. The email \u201CHuge id\u201D and its "
                       "note were left out of this backup: a backup can't hold the email's stored identity. "
                       "Everything else was backed up. The file is readable plain text, not encrypted."));
    // The database holds two notes and the file one, so the count in the message is of notes
    // written, not of notes found.
    EXPECT_EQ(BackupReader::load(path, {}).plaintext.notes.size(), 1u);
}

// Back Up Now with a tag no backup can hold (a name past the limit, stored by an older
// version): the rest is exported and the tag named by its shortened name.
TEST_F(BackupModelTest, PlainExportNamesATagItLeftOut) {
    {
        SQLiteDatabase db(database);
        // 81 characters is one past the limit of 80 that the message names.
        db.run(QStringLiteral(
                   "INSERT INTO tags (id, name, name_key, color, created_at, updated_at) VALUES (?, ?, ?, "
                   "NULL, 1000, 1000)"),
               {QUuid::createUuid().toString(QUuid::WithoutBraces), QString(81, u't'), QString(81, u't')});
    }
    const QString path = file("Vantel-Backup-2025-03-03.json");
    chooser.destinations = {path};
    QCoro::waitFor(model->exportBackup());
    ASSERT_TRUE(model->outcome());
    EXPECT_EQ(model->outcome()->kind, Kind::success);
    // The name is cut to its first 40 characters and an ellipsis, so an overlong name does not
    // flood the message.
    EXPECT_EQ(
        model->outcome()->detail,
        QStringLiteral("1 note saved to Vantel-Backup-2025-03-03.json. Left out of this backup: The tag "
                       "\u201C") +
            QString(40, u't') +
            QStringLiteral("\u2026\u201D has a name longer than 80 characters. Rename it to back up. "
                           "Everything else was backed up. The file is readable plain text, not encrypted."));
    const auto loaded = BackupReader::load(path, {});
    EXPECT_EQ(loaded.plaintext.notes.size(), 1u);
    // The tag has to be missing from the file as well, not just mentioned in the message.
    EXPECT_TRUE(loaded.plaintext.tags.empty());
}

TEST_F(BackupModelTest, MarkdownExportRevealsItsFolderAndLeavesTheLastBackupAlone) {
    QDir().mkpath(file("out"));
    // The first export gets a folder; the second takes the nullopt, which is a cancel.
    chooser.folders = {file("out"), std::nullopt};
    QCoro::waitFor(model->exportMarkdown());
    ASSERT_TRUE(model->outcome());
    EXPECT_EQ(model->outcome()->title, QStringLiteral("Notes exported"));
    // Only the start is compared, because the rest of the folder's name is not fixed by this test.
    EXPECT_TRUE(
        model->outcome()->detail->startsWith(QStringLiteral("1 note written to the folder Vantel Notes ")));
    ASSERT_TRUE(model->outcome()->revealPath);
    EXPECT_TRUE(QFileInfo(*model->outcome()->revealPath).isDir());
    EXPECT_EQ(model->activity(), Activity::idle);
    // A Markdown export is not a backup that can be restored, so it must not count as the last
    // one.
    EXPECT_FALSE(status.lastExport());
    QCoro::waitFor(model->exportMarkdown());  // cancelled: no outcome
    // The cancelled run also clears the success left by the run before it.
    EXPECT_EQ(model->outcome(), std::nullopt);
}

TEST_F(BackupModelTest, EncryptedExportRefusesAWeakPassphraseBeforeAnyPanel) {
    // Each pair breaks one rule. "elevenchars" matches its confirmation but has 11 characters; the
    // second passphrase is long enough, but its confirmation has one character more.
    for (const auto& [passphrase, confirmation, message] :
         {std::tuple{QStringLiteral("elevenchars"), QStringLiteral("elevenchars"),
                     QStringLiteral("Use at least 12 characters.")},
          std::tuple{longPassphrase, QStringLiteral("correct horse battery!"),
                     QStringLiteral("The two passphrases do not match.")}}) {
        QCoro::waitFor(model->exportEncryptedBackup(passphrase, confirmation));
        EXPECT_EQ(title(), QStringLiteral("Backup not exported"));
        EXPECT_EQ(detail(), message);
    }
    EXPECT_TRUE(chooser.asked.isEmpty());
    EXPECT_FALSE(status.lastExport());
}

TEST_F(BackupModelTest, CancelledPanelsEndWithoutAnOutcome) {
    // An old failure is put in place first, to show that starting an export clears it even when
    // the panel is then cancelled.
    model->setOutcome(
        BackupModel::Outcome{Kind::failure, QStringLiteral("Earlier"), QStringLiteral("x"), {}});
    QCoro::waitFor(model->exportBackup());
    EXPECT_FALSE(model->outcome());
    QCoro::waitFor(model->exportEncryptedBackup(longPassphrase, longPassphrase));
    QCoro::waitFor(model->chooseBackupToRestore());
    // Three requests are noted although every queue was empty: each call did reach its panel, and
    // the encrypted name differs in its extension.
    EXPECT_EQ(chooser.asked, (QStringList{QStringLiteral("Vantel-Backup-2025-03-03.json"),
                                          QStringLiteral("Vantel-Backup-2025-03-03.tobrenzbackup"),
                                          QStringLiteral("restore")}));
    EXPECT_FALSE(model->outcome());
    EXPECT_FALSE(model->pendingRestore());
    EXPECT_EQ(model->activity(), Activity::idle);
    EXPECT_FALSE(status.lastExport());
}

// The database's write-ahead log is refused just like the database: overwriting either could
// destroy notes. The last case fails because its parent folders do not exist.
TEST_F(BackupModelTest, ExportFailuresAreWordedAndRecordNothing) {
    struct Case {
        QString destination;
        QString message;
    } cases[] = {
        {database,
         QStringLiteral("That location is the Vantel notes database itself, so nothing was exported. "
                        "Choose a different file name or folder.")},
        {database + QStringLiteral("-wal"),
         QStringLiteral("That location is the Vantel notes database itself, so "
                        "nothing was exported. Choose a different file name or "
                        "folder.")},
        {file("missing/folder/b.json"), QStringLiteral("The file could not be written to that location.")},
    };
    for (const Case& c : cases) {
        chooser.destinations = {c.destination};
        QCoro::waitFor(model->exportBackup());
        EXPECT_EQ(title(), QStringLiteral("Backup not exported"));
        EXPECT_EQ(detail(), c.message) << c.destination.toStdString();
    }
    // Checked after all the cases, so no single failure may have recorded an export time.
    EXPECT_FALSE(status.lastExport());
    EXPECT_EQ(model->activity(), Activity::idle);
}

TEST_F(BackupModelTest, CallsWhileBusyChangeNothing) {
    chooser.destinations = {file("busy.tobrenzbackup")};
    // The call returns an unfinished task once it first suspends. Holding that task keeps the
    // model busy for the calls below.
    auto running = model->exportEncryptedBackup(longPassphrase, longPassphrase);
    ASSERT_EQ(model->activity(), Activity::exportingBackup);
    model->setOutcome(std::nullopt);
    // The spies start after the outcome is cleared, so they count only what the refused calls do.
    QSignalSpy outcome(model.get(), &BackupModel::outcomeChanged);
    QSignalSpy activity(model.get(), &BackupModel::activityChanged);
    QCoro::waitFor(model->exportBackup());
    // This passphrase would be refused as too short on an idle model; while busy, not even that
    // may be reported.
    QCoro::waitFor(model->exportEncryptedBackup(QStringLiteral("short"), QStringLiteral("x")));
    QCoro::waitFor(model->chooseBackupToRestore());
    QCoro::waitFor(model->unlockBackup(longPassphrase));
    EXPECT_FALSE(model->takeConfirmedRestore());
    EXPECT_EQ(outcome.count(), 0);
    EXPECT_EQ(activity.count(), 0);
    // The single request is the running export's own; none of the later calls opened a panel.
    EXPECT_EQ(chooser.asked.size(), 1);
    // The first export still finishes with its own result, untouched by the calls made in between.
    QCoro::waitFor(std::move(running));
    EXPECT_EQ(title(), QStringLiteral("Backup exported with a passphrase"));
    EXPECT_EQ(detail(), QStringLiteral("1 note saved to busy.tobrenzbackup. The file is encrypted with your "
                                       "passphrase. If you lose the passphrase, no one can open this backup, "
                                       "including us."));
}

TEST_F(BackupModelTest, EncryptedRoundTripWrongThenRightPassphraseThenMerge) {
    chooser.destinations = {file("mine.tobrenzbackup")};
    QCoro::waitFor(model->exportEncryptedBackup(longPassphrase, longPassphrase));
    ASSERT_EQ(title(), QStringLiteral("Backup exported with a passphrase"));
    // Saved after the export, so the backup holds one note and the database two; the counts below
    // rely on that difference.
    NoteStore(database).save(QStringLiteral("Typed later"), modelEmail(QStringLiteral("two@x")));

    chooseForRestore(file("mine.tobrenzbackup"));
    ASSERT_TRUE(model->passphraseRequest());
    EXPECT_FALSE(model->outcome());
    // The id has to stay the same over failed attempts, so that they belong to one request and not
    // to a newly chosen file.
    const QUuid id = model->passphraseRequest()->id;
    EXPECT_EQ(model->passphraseRequest()->fileName, QStringLiteral("mine.tobrenzbackup"));

    // The empty passphrase goes first and changes the request once; the wrong one changes it
    // twice. Both end with the same problem text.
    for (const QString& wrong : {QString(), QStringLiteral("not the passphrase")}) {
        QSignalSpy request(model.get(), &BackupModel::passphraseRequestChanged);
        QCoro::waitFor(model->unlockBackup(wrong));
        // Cleared, then set again: each failure reaches the sheet anew.
        EXPECT_EQ(request.count(), wrong.isEmpty() ? 1 : 2);
        ASSERT_TRUE(model->passphraseRequest());
        EXPECT_EQ(model->passphraseRequest()->id, id);
        EXPECT_EQ(model->passphraseRequest()->problem, BackupModel::wrongPassphraseProblem);
        EXPECT_FALSE(model->outcome());
        // The sealed file is kept after a failure, so the user can try again without choosing it
        // anew.
        EXPECT_TRUE(model->hasSealed());
    }

    QCoro::waitFor(model->unlockBackup(longPassphrase));
    EXPECT_FALSE(model->passphraseRequest());
    // Once opened, the sealed half is dropped and only the pending restore is left.
    EXPECT_FALSE(model->hasSealed());
    ASSERT_TRUE(model->pendingRestore());
    const BackupModel::PendingRestore pending = *model->pendingRestore();
    EXPECT_TRUE(pending.isEncrypted);
    EXPECT_TRUE(pending.integrityVerified);
    EXPECT_EQ(pending.noteCount, 1);
    EXPECT_EQ(pending.liveNoteCount, 2);
    EXPECT_EQ(pending.accountCount, 1);
    // The model's clock stands in 2025, so both notes count as edited after the backup.
    EXPECT_EQ(pending.replaceLosses.notesChangedSinceBackup, 2);

    // Taking the restore hands it to the caller and clears the pending one, so the same
    // confirmation cannot be used twice.
    auto confirmed = model->takeConfirmedRestore();
    ASSERT_TRUE(confirmed);
    EXPECT_FALSE(model->pendingRestore());
    QCoro::waitFor(model->restore(*confirmed, RestoreMode::merge));
    // The order is part of the check: the data change is announced between start and finish, when
    // the outcome is already set.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("started"), QStringLiteral("changed"),
                                  QStringLiteral("finished ok Backup restored")}));
    ASSERT_TRUE(detail());
    // "First note" is in both places and counts as the same; "Typed later" is not in the backup,
    // and a merge leaves it alone. That gives 0 added, 1 the same and 2 in total.
    EXPECT_TRUE(detail()->startsWith(QStringLiteral(
        "0 notes added, 0 notes updated from the backup, 0 notes kept "
        "because yours was newer, 1 note already the same. 2 notes now. Your notes as they were "
        "before are in Vantel\u2019s Notes folder, Backups, pre-restore-")))
        << detail()->toStdString();
    // Restoring an encrypted backup leaves a readable safety copy behind, which the user has to be
    // told. The copy's full name is not fixed, so start and end are compared apart.
    EXPECT_TRUE(
        detail()->endsWith(QStringLiteral(".sqlite. That copy is not encrypted, so anyone who can open it "
                                          "can read those notes.")));
    EXPECT_EQ(model->activity(), Activity::idle);
}

// Only the chosen file's name and header are kept until the passphrase is given; a file put
// in its place meanwhile is refused, not restored, and the sheet closes.
TEST_F(BackupModelTest, AFileChangedAfterItWasChosenIsRefusedAndNothingIsRestored) {
    const QString chosen = sealedBackup(longPassphrase);
    chooseForRestore(chosen);
    ASSERT_TRUE(model->passphraseRequest());
    QCoro::waitFor(model->unlockBackup(QStringLiteral("not the passphrase")));
    ASSERT_TRUE(model->passphraseRequest());
    EXPECT_EQ(model->passphraseRequest()->problem, BackupModel::wrongPassphraseProblem);

    NoteStore(database).save(QStringLiteral("Typed later"), modelEmail(QStringLiteral("two@x")));
    // Sealed with the same passphrase, the other file would open without trouble. Its refusal can
    // therefore only come from noticing that the file is not the one chosen.
    const QString other = sealedBackup(longPassphrase, "other.tobrenzbackup");
    // QFile::rename does not overwrite, so the chosen file has to go before the other can take its
    // name.
    ASSERT_TRUE(QFile::remove(chosen));
    ASSERT_TRUE(QFile::rename(other, chosen));
    QCoro::waitFor(model->unlockBackup(longPassphrase));
    EXPECT_FALSE(model->passphraseRequest());
    EXPECT_FALSE(model->hasSealed());
    EXPECT_FALSE(model->pendingRestore());
    EXPECT_EQ(title(), QStringLiteral("This file was not restored"));
    EXPECT_EQ(detail(),
              QStringLiteral("The file was changed, moved or removed after it was chosen. Choose it "
                             "again. Your notes were not changed."));
    EXPECT_TRUE(calls.isEmpty()) << "no restore started";
    EXPECT_EQ(BackupDatabase::noteCount(database), 2);
    EXPECT_EQ(model->activity(), Activity::idle);

    // Chosen again, it opens.
    chooseForRestore(chosen);
    QCoro::waitFor(model->unlockBackup(longPassphrase));
    ASSERT_TRUE(model->pendingRestore());
    // Two notes show that it is the swapped file being read, and that nothing was wrong with its
    // content.
    EXPECT_EQ(model->pendingRestore()->noteCount, 2);
}

TEST_F(BackupModelTest, RecoveryKeyOpensWhenTypedAsPeopleTypeIt) {
    const SecureBytes made = AutomaticBackupRecoveryKey::make();
    const QString key = QString::fromLatin1(made.view());
    const QString path = sealedBackup(key);
    // Grouping adds dashes. With lower case, the letter o for zero and spaces for dashes, the
    // typed text differs from the key in several ways, and unlocking has to undo them all. A key
    // without a zero is not changed by the o step.
    QString typed = AutomaticBackupRecoveryKey::grouped(key).toLower();
    typed.replace(QLatin1Char('0'), QLatin1Char('o'));
    typed.replace(QLatin1Char('-'), QLatin1Char(' '));
    chooseForRestore(path);
    QCoro::waitFor(model->unlockBackup(typed));
    ASSERT_TRUE(model->pendingRestore()) << (detail() ? detail()->toStdString() : "no outcome");
    EXPECT_TRUE(model->pendingRestore()->isEncrypted);
}

TEST_F(BackupModelTest, CancelledUnlockDropsItsResult) {
    chooseForRestore(sealedBackup(longPassphrase));
    ASSERT_TRUE(model->passphraseRequest());
    // Kept unfinished on purpose: the cancel has to arrive while the key is still being worked
    // out.
    auto unlocking = model->unlockBackup(longPassphrase);
    ASSERT_EQ(model->activity(), Activity::unlocking);
    model->cancelUnlock();
    // The sheet closes at once, without waiting for the unlock to end.
    EXPECT_FALSE(model->passphraseRequest());
    QCoro::waitFor(std::move(unlocking));
    EXPECT_EQ(model->activity(), Activity::idle);
    EXPECT_FALSE(model->pendingRestore());
    // The passphrase was right, so the unlock had a result to give; neither half of it may be left
    // for a later confirmation.
    EXPECT_FALSE(model->hasValidated());
    EXPECT_FALSE(model->outcome());
}

TEST_F(BackupModelTest, BlockerRefusesBeforeThePanelAndBeforeWriting) {
    const QString path = file("plain.json");
    chooser.destinations = {path};
    QCoro::waitFor(model->exportBackup());
    chooseForRestore(path);
    ASSERT_TRUE(model->pendingRestore());
    // Confirmed before the blocker appears, so the restore has to ask again itself and cannot rely
    // on the check made when the file was chosen.
    auto confirmed = model->takeConfirmedRestore();
    blocker = QStringLiteral(
        "The open note has unsaved changes or an operation in progress. Finish it, then try again.");
    QCoro::waitFor(model->restore(*confirmed, RestoreMode::replaceAll));
    EXPECT_EQ(title(), QStringLiteral("Restore not started"));
    EXPECT_EQ(detail(), blocker);
    // A refused restore counts as never started, so neither the start nor the finish callback
    // runs.
    EXPECT_TRUE(calls.isEmpty());
    chooser.restores = {path};
    QCoro::waitFor(model->chooseBackupToRestore());
    EXPECT_EQ(title(), QStringLiteral("Restore not started"));
    // The queued answer is still there, which shows that the blocker was asked before the panel.
    EXPECT_EQ(chooser.restores.size(), 1u) << "no panel shown";
}

TEST_F(BackupModelTest, StagingAndRestoreFailures) {
    const QString path = file("plain.json");
    chooser.destinations = {path};
    QCoro::waitFor(model->exportBackup());

    // Not a backup at all.
    QFile junk(file("junk.json"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // Valid JSON but no backup, so it is the content that is refused and not the syntax.
    junk.write("{}");
    junk.close();
    chooseForRestore(file("junk.json"));
    EXPECT_EQ(title(), QStringLiteral("This file was not restored"));
    EXPECT_EQ(detail(),
              QStringLiteral("This is not a Vantel backup file, or it is damaged or incomplete. Your notes "
                             "were not changed."));

    // No database yet: staged with no live notes.
    const QString live = database;
    // The path's folder does not exist. A missing database is no error at this point: there are
    // simply no live notes and nothing to lose.
    database = folder.file(QStringLiteral("none/vantel.sqlite"));
    chooseForRestore(path);
    ASSERT_TRUE(model->pendingRestore());
    EXPECT_EQ(model->pendingRestore()->liveNoteCount, 0);
    EXPECT_FALSE(model->pendingRestore()->replaceLosses.any());

    // The database cannot be found when the restore starts.
    auto confirmed = model->takeConfirmedRestore();
    // From here the path callback throws, so the failure comes from inside the restore and not
    // from choosing the file.
    database.clear();
    QCoro::waitFor(model->restore(*confirmed, RestoreMode::merge));
    EXPECT_EQ(title(), QStringLiteral("Backup not restored"));
    EXPECT_EQ(detail(), QStringLiteral("There is no notes database to read yet."));
    // A start is followed by a finish even on failure, so whoever reacts to the start can undo it.
    // No data change is announced, as nothing was written.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("started"),
                                  QStringLiteral("finished failed Backup not restored")}));
    database = live;
}

TEST_F(BackupModelTest, AnOlderFormatWarnsOfWhatAReplaceWouldLose) {
    chooseForRestore(test::fixture(QStringLiteral("Backup/format3-backup.json")));
    ASSERT_TRUE(model->pendingRestore()) << (detail() ? detail()->toStdString() : "no outcome");
    const BackupModel::PendingRestore& pending = *model->pendingRestore();
    EXPECT_TRUE(pending.hasOrganiserData);
    EXPECT_TRUE(pending.hasFollowUpsViewsAndTemplates);
    EXPECT_FALSE(pending.hasThreads);
    // The one note is the fixture's own. That the backup has no threads adds nothing to the
    // warning, since the database has none to lose.
    EXPECT_EQ(
        BackupModel::replaceWarning(pending.replaceLosses),
        QStringLiteral("Replacing also removes what this backup cannot bring back: 1 note changed since the "
                       "backup."));
}

TEST_F(BackupModelTest, TakeConfirmedRestoreNeedsBothHalves) {
    BackupModel::PendingRestore pending;
    pending.fileName = QStringLiteral("x.json");
    // Only the visible half is set; no validated backup stands behind it. Taking it has to fail
    // and leave the pending restore where it was.
    model->setPendingRestore(pending);
    EXPECT_FALSE(model->takeConfirmedRestore());
    EXPECT_TRUE(model->pendingRestore());
}

// Each result is a copy of an earlier one with a few fields changed, so the texts show what those
// fields add. Zero counts are still written in the main sentence ("0 notes kept"), while optional
// parts such as "already the same" appear only when they have something to say.
TEST(BackupModelWording, Summaries) {
    RestoreResult merge;
    merge.added = 2;
    merge.updated = 1;
    merge.notesAfter = 5;
    merge.safetyCopyName = QStringLiteral("pre-restore-1.sqlite");
    RestoreResult oneView = merge;
    oneView.savedViewsAdded = 1;
    RestoreResult replace;
    replace.removed = 0;
    replace.added = 1;
    replace.notesAfter = 1;
    replace.chainsAdded = 2;
    replace.tagsAdded = 1;
    replace.safetyCopyName = QStringLiteral("c.sqlite");
    // The copy still has 2 lists and 1 tag as added, but the kept flags decide the wording: the
    // text speaks of the 1 list and 0 tags that stayed, not of a replacement.
    RestoreResult kept = replace;
    kept.organiserKept = true;
    kept.chainsKept = 1;
    kept.tagsKept = 0;
    kept.tagLinksRemoved = 2;
    kept.statusRemoved = 1;
    kept.format3Kept = true;
    kept.savedViewsKept = 2;
    kept.templatesKept = 1;
    kept.remindersRemoved = 3;
    RestoreResult same = merge;
    same.alreadySame = 6;
    // Two added reminders are enough to bring in the sentence on reminders, saved views and
    // templates, with zeros for the other two. The three removed statuses are not mentioned, as
    // tracker status was replaced as a whole.
    RestoreResult replaced3 = replace;
    replaced3.remindersAdded = 2;
    replaced3.statusRemoved = 3;
    // The end shared by all the texts; the note count before it and the safety copy's name after
    // it come from each case.
    const QString now =
        QStringLiteral(" now. Your notes as they were before are in Vantel\u2019s Notes folder, Backups, ");
    struct Case {
        RestoreResult result;
        RestoreMode mode;
        bool encrypted;
        QString text;
    } cases[] = {
        {merge, RestoreMode::merge, false,
         QStringLiteral(
             "2 notes added, 1 note updated from the backup, 0 notes kept because yours was newer. 5 notes") +
             now + QStringLiteral("pre-restore-1.sqlite.")},
        {same, RestoreMode::merge, false,
         QStringLiteral(
             "2 notes added, 1 note updated from the backup, 0 notes kept because yours was newer, "
             "6 notes already the same. 5 notes") +
             now + QStringLiteral("pre-restore-1.sqlite.")},
        {oneView, RestoreMode::merge, true,
         QStringLiteral(
             "2 notes added, 1 note updated from the backup, 0 notes kept because yours was newer. "
             "1 saved view added. 5 notes") +
             now +
             QStringLiteral(
                 "pre-restore-1.sqlite. That copy is not encrypted, so anyone who can open it can read "
                 "those notes.")},
        {replace, RestoreMode::replaceAll, false,
         QStringLiteral(
             "0 notes removed, 1 note restored. Lists, tags and tracker status were replaced with the "
             "backup's (2 lists, 1 tag). 1 note") +
             now + QStringLiteral("c.sqlite.")},
        {kept, RestoreMode::replaceAll, false,
         QStringLiteral(
             "0 notes removed, 1 note restored. This backup has no lists or tags, so your 1 list and 0 tags "
             "were kept. Tags and tracker status on the notes that were replaced (2 tag assignments, 1 "
             "tracker status) were removed with them. This backup has no reminders, saved views or "
             "templates, so your 2 saved views and 1 template were kept; 3 reminders on the replaced "
             "notes were removed with them. 1 note") +
             now + QStringLiteral("c.sqlite.")},
        {replaced3, RestoreMode::replaceAll, false,
         QStringLiteral(
             "0 notes removed, 1 note restored. Lists, tags and tracker status were replaced with the "
             "backup's (2 lists, 1 tag). Reminders, saved views and templates were replaced with the "
             "backup's (2 reminders, 0 saved views, 0 templates). 1 note") +
             now + QStringLiteral("c.sqlite.")},
    };
    for (const Case& c : cases) EXPECT_EQ(BackupModel::summary(c.result, c.mode, c.encrypted), c.text);
}

TEST(BackupModelWording, ReplaceWarningCountsOnlyWhatIsLost) {
    // With nothing to lose there is no warning at all, not an empty text.
    EXPECT_FALSE(BackupModel::replaceWarning({}));
    BackupDatabase::ReplaceLosses losses;
    losses.companies = 2;
    losses.items = 1;
    losses.sharedTrackers = 1;
    losses.notesChangedSinceBackup = 3;
    // Counts left at zero are omitted, and each of the others picks its own singular or plural: 3
    // notes and 2 companies, but 1 tracker item.
    EXPECT_EQ(
        BackupModel::replaceWarning(losses),
        QStringLiteral("Replacing also removes what this backup cannot bring back: 3 notes changed since the "
                       "backup, 2 companies, 1 tracker item, 1 shared tracker made personal."));
}

}  // namespace
}  // namespace vantel
