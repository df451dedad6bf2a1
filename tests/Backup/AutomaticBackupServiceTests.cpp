/*
 * Exercises automatic backups end to end on real files in a temporary folder: when one is written
 * or skipped, what it contains, which files are listed, and which are pruned. The fixture saves
 * one note and pins the database's file time, so a test decides what is older or newer by choosing
 * seconds relative to databaseTime. The current time is passed in as an argument, so no result
 * here depends on how fast a test runs. The last three tests turn to BackupDatabase, for its
 * record limit, size limit and cancellation.
 */
#include "Backup/AutomaticBackupFailure.h"
#include "Backup/AutomaticBackupRecoveryKey.h"
#include "Backup/AutomaticBackupService.h"
#include "Backup/BackupCrypto.h"
#include "Backup/BackupDatabase.h"
#include "Backup/BackupReader.h"
#include "Notes/Database/SQLiteDatabase.h"
#include "Notes/Stores/NoteStore.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantel {
namespace {

using Service = AutomaticBackupService;
using LaunchKind = Service::LaunchOutcome::Kind;
const BackupEnvelope::Parameters lowCost{1000, 12};

// Fixed to UTC, so names and dates come out the same in whatever time zone the tests run.
QDateTime at(qint64 seconds) {
    return QDateTime::fromMSecsSinceEpoch(seconds * 1000, QTimeZone::utc());
}
QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}
void touch(const QString& path, qint64 seconds, const QByteArray& bytes = {}) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    // Set after the file is closed, since writing would move the time again. Both access and
    // modification time get the value, and a symbolic link would be stamped itself rather than its
    // target.
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, native(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}
// Looks at the entry itself, not at a link's target. The mask keeps the permission bits along with
// setuid, setgid and sticky; -1 matches no mode, so a missing file fails the comparison.
int fileModeOf(const QString& path) {
    struct stat info{};
    return ::lstat(native(path).constData(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

// The key is made once per process and copied for each call. A backup sealed through create can
// therefore be opened later with another call's credential, and isNew changes without changing the
// key.
AutomaticBackupCredential credential(bool isNew) {
    static const QByteArray key = [] {
        const SecureBytes made = AutomaticBackupRecoveryKey::make();
        return QByteArray(made.view().constData(), made.size());
    }();
    return {SecureBytes(QByteArray(key.constData(), key.size())), isNew};
}

class AutomaticBackups : public ::testing::Test {
protected:
    void SetUp() override {
        {
            // The inner scope closes the store before the log is unlinked and the file time is
            // set; a store still open could write to either afterwards.
            NoteStore store(database);
            store.save(QStringLiteral("A note"),
                       {MessageIdentity::rfc(QStringLiteral("A"), QStringLiteral("m@x")), {}});
        }
        ::unlink(native(database + "-wal").constData());
        const timespec times[2] = {{databaseTime, 0}, {databaseTime, 0}};
        ::utimensat(AT_FDCWD, native(database).constData(), times, 0);
    }
    // For example, 2000 seconds gives the stamp 19700101T003320.000Z. Two backups of the same
    // second need different ids, or they would be one file.
    QString backupName(qint64 seconds, const char* id = "00000000-0000-4000-8000-000000000000") const {
        return directory + "/" + Service::namePrefix + at(seconds).toString("yyyyMMdd'T'HHmmss.zzz'Z'") +
               "-" + id + Service::nameSuffix;
    }
    // The file is empty, which is enough because listing and pruning go by name, type and stamp,
    // not by content.
    void addBackup(qint64 seconds, const char* id = "00000000-0000-4000-8000-000000000000") {
        touch(backupName(seconds, id), seconds);
    }
    Service::LaunchOutcome create(qint64 now, bool isNew = false,
                                  std::optional<QDateTime> replacedAfter = {}) {
        return Service::createBackup(database, directory, QStringLiteral("1.0"), credential(isNew),
                                     replacedAfter, at(now), lowCost, 1000);
    }
    // Keeps the order in which the service returns the backups, so comparing with a list also
    // checks the sorting.
    QStringList listedNames() const {
        QStringList names;
        for (const auto& b : Service::backups(directory)) names.append(QFileInfo(b.path).fileName());
        return names;
    }

    // Must stay declared before database and directory: members are initialised in this order, and
    // both paths are taken from the folder.
    test::TemporaryFolder folder;
    QString database = folder.file(QStringLiteral("vantel.sqlite"));
    QString directory = folder.file(QStringLiteral("Vantel/Backups"));
    qint64 databaseTime = 1'800'000'000;
};

TEST_F(AutomaticBackups, TheFirstRunWritesAPrivateBackupThatOpensWithTheKey) {
    // The backup folder does not exist yet. That means no newest backup and nothing to skip for,
    // not an error.
    EXPECT_EQ(Service::newestBackupDate(directory), std::nullopt);
    EXPECT_FALSE(Service::isUnchangedSinceNewestBackup(database, directory, at(databaseTime + 10)));
    ::umask(022);
    EXPECT_EQ(create(databaseTime + 10),
              (Service::LaunchOutcome{LaunchKind::created, at(databaseTime + 10)}));
    // With the umask of 022 set above, default creation modes would give 0755 here and 0644 for
    // the file, so the private modes have to come from the service. The parent folder it creates
    // on the way is held to the same rule.
    EXPECT_EQ(fileModeOf(directory), 0700);
    EXPECT_EQ(fileModeOf(folder.file("Vantel")), 0700);
    const auto listed = Service::backups(directory);
    ASSERT_EQ(listed.size(), 1u);
    // 19 characters of prefix, 20 of stamp, a hyphen, 36 of id and 14 of suffix make 90.
    EXPECT_EQ(QFileInfo(listed[0].path).fileName().size(), 90);
    EXPECT_EQ(listed[0].date, at(databaseTime + 10));
    EXPECT_EQ(fileModeOf(listed[0].path), 0600);
    QFile written(listed[0].path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // Reads the file back through the whole chain of inspect, open and parse, so the one note
    // found proves that this key opens the backup and that the content is complete.
    const auto sealed = BackupEnvelope::inspect(written.readAll(), BackupLimits{}, 1000);
    const auto key = credential(false);
    const SecretBytes passphrase(key.key.data(), static_cast<std::size_t>(key.key.size()));
    const SecureBytes plaintext = BackupEnvelope::open(sealed, passphrase, 1000);
    EXPECT_EQ(BackupReader::parse(plaintext.view(), BackupLimits{}).notes.size(), 1u);

    // Nothing changed since: the next run skips, unless the key is new.
    EXPECT_EQ(create(databaseTime + 20).kind, LaunchKind::skippedUnchanged);
    EXPECT_EQ(create(databaseTime + 30, true).kind, LaunchKind::created);
    // Two files for three runs: the skipped one left nothing behind.
    EXPECT_EQ(Service::backups(directory).size(), 2u);
}

TEST_F(AutomaticBackups, OnlyRegularFilesWithAValidStampAreListed) {
    ASSERT_TRUE(QDir().mkpath(directory));
    addBackup(1000, "00000000-0000-4000-8000-00000000000A");
    addBackup(1000, "00000000-0000-4000-8000-00000000000B");
    addBackup(2000);
    touch(directory + "/Vantel-Auto-Backup-20261313T000000.000Z-X.tobrenzbackup", 10);  // month 13
    touch(directory + "/Vantel-Auto-Backup-garbage.tobrenzbackup", 10);
    // This link and the folder below have well-formed names, so only their type can keep them off
    // the list. The link's target is a listed backup, so following it would show 3000 as an extra
    // entry.
    ASSERT_EQ(::symlink(native(backupName(2000)).constData(), native(backupName(3000)).constData()), 0);
    ASSERT_TRUE(QDir().mkpath(backupName(4000)));
    // Newest first; within the same stamp the higher id comes first, so B stands before A.
    EXPECT_EQ(listedNames(),
              (QStringList{QFileInfo(backupName(2000)).fileName(),
                           QFileInfo(backupName(1000, "00000000-0000-4000-8000-00000000000B")).fileName(),
                           QFileInfo(backupName(1000, "00000000-0000-4000-8000-00000000000A")).fileName()}));
    // Keeping zero removes every listed backup, including the file the link points to. The link is
    // then dangling, but isSymLink still reports it.
    Service::prune(directory, 0, at(5000));
    EXPECT_TRUE(listedNames().isEmpty());
    EXPECT_TRUE(QFileInfo(backupName(3000)).isSymLink());  // not a backup: never pruned
    EXPECT_TRUE(QFileInfo(backupName(4000)).isDir());
}

TEST_F(AutomaticBackups, PruningKeepsThe30NewestAndDropsFarFutureOnesLast) {
    ASSERT_TRUE(QDir().mkpath(directory));
    const qint64 day = 86'400;
    // Days 0 to 30 make 31 files, one more than the limit, so only day 0 has to go.
    for (int i = 0; i < 31; ++i) addBackup(1'000'000 + i * day);
    Service::prune(directory, 30, at(1'000'000 + 31 * day));
    auto listed = Service::backups(directory);
    ASSERT_EQ(listed.size(), 30u);
    EXPECT_EQ(listed.back().date, at(1'000'000 + day));  // the oldest one went

    const qint64 now = 1'000'000 + 31 * day;
    addBackup(now + 2 * day);  // dated two days ahead, as after a clock change
    addBackup(now);            // the new backup: 32 in all
    // Days 1 to 31 and day 33 are present. The future one goes first, then day 1, which leaves
    // days 2 to 31. A plain cut by date would have kept day 33 and lost days 1 and 2, and a wrong
    // clock could then push out good backups.
    Service::prune(directory, 30, at(now));
    listed = Service::backups(directory);
    ASSERT_EQ(listed.size(), 30u);
    EXPECT_EQ(listed.front().date, at(now));
    EXPECT_EQ(listed.back().date, at(1'000'000 + 2 * day));
}

TEST_F(AutomaticBackups, UnchangedNeedsAnOlderDatabaseAndAnEmptyLog) {
    ASSERT_TRUE(QDir().mkpath(directory));
    const qint64 now = databaseTime + 1000;
    // The database must be strictly older than the newest backup, so equal times count as changed.
    // A backup dated slightly ahead of now is still believed: 59 seconds passes and 61 does not.
    const struct {
        const char* name;
        qint64 newest;
        // No value means that no log file exists, while an empty array makes a log file of zero
        // bytes.
        std::optional<QByteArray> wal;
        bool unchanged;
    } rows[] = {
        {"older database, no log", databaseTime + 100, std::nullopt, true},
        {"older database, empty log", databaseTime + 100, QByteArray(), true},
        {"older database, one byte of log", databaseTime + 100, QByteArray("x"), false},
        {"backup as old as the database", databaseTime, std::nullopt, false},
        {"backup 59 s ahead of now", now + 59, std::nullopt, true},
        {"backup 61 s ahead of now", now + 61, std::nullopt, false},
    };
    for (const auto& row : rows) {
        // Starts each row with an empty folder; a later-dated backup from an earlier row would
        // otherwise remain the newest.
        QDir(directory).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(directory));
        addBackup(row.newest);
        ::unlink(native(database + "-wal").constData());
        // The log gets the database's own time, older than the backup in these rows, so its length
        // alone decides the answer.
        if (row.wal) touch(database + "-wal", databaseTime, *row.wal);
        EXPECT_EQ(Service::isUnchangedSinceNewestBackup(database, directory, at(now)), row.unchanged)
            << row.name;
    }
}

TEST_F(AutomaticBackups, AReplacedKeyForcesABackupUntilANewerOneExists) {
    ASSERT_TRUE(QDir().mkpath(directory));
    addBackup(databaseTime + 100);
    // The newest backup is exactly as old as the replacement, which does not count as newer, so
    // one is written although the database is unchanged. It is dated 200, past the replacement at
    // 100, so the next run may skip.
    EXPECT_EQ(create(databaseTime + 200, false, at(databaseTime + 100)).kind, LaunchKind::created);
    EXPECT_EQ(create(databaseTime + 300, false, at(databaseTime + 100)).kind, LaunchKind::skippedUnchanged);
}

TEST_F(AutomaticBackups, StaleTemporaryFilesGoAfterTenMinutes) {
    ASSERT_TRUE(QDir().mkpath(directory));
    const qint64 now = 10'000;
    // Exactly 600 seconds old is already stale, while 599 is not. other.tmp is far older but
    // stays, because its name lacks the prefix of the service's temporary files.
    touch(directory + "/.tobrenz-write-OLD00000.tmp", now - 600);
    touch(directory + "/.tobrenz-write-NEW00000.tmp", now - 599);
    touch(directory + "/other.tmp", now - 6000);
    ASSERT_EQ(::symlink("nowhere", native(directory + "/.tobrenz-write-LINK0000.tmp").constData()), 0);
    Service::removeStaleTemporaryFiles(directory, at(now));
    // Hidden brings in the names that start with a dot, and System the link whose target does not
    // exist; without them the check would miss files.
    QStringList left =
        QDir(directory).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    left.sort();
    EXPECT_EQ(left, (QStringList{".tobrenz-write-LINK0000.tmp", ".tobrenz-write-NEW00000.tmp", "other.tmp"}));
}

TEST_F(AutomaticBackups, AnUnusableFolderIsRefused) {
    const QString real = folder.file("real");
    ASSERT_TRUE(QDir().mkpath(real));
    ASSERT_TRUE(QDir().mkpath(folder.file("Vantel")));
    // The backup folder's own path is a link to a usable folder. It must be refused even so, and
    // the check on the real folder below shows that nothing was written through it.
    ASSERT_EQ(::symlink(native(real).constData(), native(directory).constData()), 0);
    try {
        create(databaseTime + 10);
        ADD_FAILURE();
    } catch (const AutomaticBackupFailure& failure) {
        EXPECT_EQ(failure.kind(), AutomaticBackupFailure::Case::cannotPrepareFolder);
    }
    EXPECT_TRUE(QDir(real).isEmpty());

    // A database that cannot be read: nothing written, nothing pruned.
    ::unlink(native(directory).constData());
    ASSERT_TRUE(QDir().mkpath(directory));
    addBackup(databaseTime - 100);
    try {
        // The credential is marked new so that the run cannot end as a skip and has to reach the
        // unreadable database.
        Service::createBackup(folder.file("missing.sqlite"), directory, "1.0", credential(true), {},
                              at(databaseTime), lowCost, 1000);
        ADD_FAILURE();
    } catch (const AutomaticBackupFailure& failure) {
        EXPECT_EQ(failure.kind(), AutomaticBackupFailure::Case::cannotWrite);
    }
    EXPECT_EQ(Service::backups(directory).size(), 1u);
}

// Each section is counted only to one past its limit, and the first one past it is named;
// the references count as the backup carries them (only those something refers to).
TEST_F(AutomaticBackups, TheRecordLimitsAreFoundByCountingAndNamed) {
    BackupLimits three;
    three.maxRecords = 3;
    // The limit is inclusive: one note now and three after the next block both pass, and the
    // fourth is the first to exceed it.
    EXPECT_EQ(BackupDatabase::recordLimitExceeded(database, three), std::nullopt);
    {
        NoteStore store(database);
        for (const char* id : {"b@x", "c@x"})
            store.save(QStringLiteral("More"),
                       {MessageIdentity::rfc(QStringLiteral("A"), QString::fromLatin1(id)), {}});
    }
    EXPECT_EQ(BackupDatabase::recordLimitExceeded(database, three), std::nullopt);
    {
        NoteStore store(database);
        store.save(QStringLiteral("Fourth"),
                   {MessageIdentity::rfc(QStringLiteral("A"), QStringLiteral("d@x")), {}});
    }
    const auto named = BackupDatabase::recordLimitExceeded(database, three);
    ASSERT_TRUE(named);
    EXPECT_EQ(*named,
              QStringLiteral("Vantel keeps more notes than one backup can hold (at most 3 of each kind). "
                             "Your notes are unchanged; to keep a copy of them, quit Vantel and copy its "
                             "notes database file."));
    EXPECT_EQ(Service::limitFailure(database), std::nullopt);  // the real limits hold four notes
}

// The size is summed from what a backup carries whole, attachments as their base64, and
// the sentence is the one the built document would have met.
TEST_F(AutomaticBackups, TheFileSizeLimitIsFoundBySummingLengths) {
    BackupLimits small;
    // 1 MiB. The six notes saved below come to about 600,000 bytes, which still fits.
    small.maxFileBytes = 1048576;
    EXPECT_EQ(BackupDatabase::sizeLimitExceeded(database, small), std::nullopt);
    {
        NoteStore store(database);
        for (const char* id : {"b@x", "c@x", "d@x", "e@x", "f@x", "g@x"})
            store.save(QString(100'000, QLatin1Char('x')),
                       {MessageIdentity::rfc(QStringLiteral("A"), QString::fromLatin1(id)), {}});
    }
    EXPECT_EQ(BackupDatabase::sizeLimitExceeded(database, small), std::nullopt);  // 0.6 MB of notes
    {
        // 450,000 bytes grow to 600,000 characters of base64 (four for every three bytes). With
        // the notes that makes about 1,200,000, past the limit of 1,048,576; the raw size would
        // have stayed just above it too, but the text of the message depends on the total. The row
        // is tied to the reference of the note saved for b@x.
        SQLiteDatabase db(database);
        db.run(QStringLiteral(
            "INSERT INTO note_attachments (id, email_reference_id, name, type, data, added_at) "
            "SELECT 'a1', id, 'a.bin', 'application/octet-stream', zeroblob(450000), 0 "
            "FROM email_references WHERE message_id = 'b@x'"));
    }
    const auto named = BackupDatabase::sizeLimitExceeded(database, small);  // and 0.6 MB of base64
    ASSERT_TRUE(named);
    // About 1.14 MiB is rounded up to 2, so the size named is visibly larger than the limit.
    EXPECT_EQ(*named,
              QStringLiteral("The backup would be 2 MiB, larger than the 1 MiB one backup can hold. Your "
                             "notes are unchanged; to keep a copy of them, quit Vantel and copy its notes "
                             "database file."));
    EXPECT_EQ(Service::limitFailure(database), std::nullopt);  // the real limit is 256 MiB
}

TEST_F(AutomaticBackups, ACancelledSnapshotStopsWithoutAResult) {
    // The flag is handed over by pointer and is already set when the snapshot starts, which must
    // then throw instead of returning a partial result. With the flag clear, the same call returns
    // the note from SetUp.
    const std::atomic<bool> cancelled = true;
    EXPECT_THROW(BackupDatabase::snapshot(database, &cancelled), BackupCancelled);
    const std::atomic<bool> running = false;
    EXPECT_EQ(BackupDatabase::snapshot(database, &running).notes.size(), 1u);
}

}  // namespace
}  // namespace vantel
