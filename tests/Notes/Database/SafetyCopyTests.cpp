/*
 * Covers the life of a safety copy: the names that count as one, making and verifying it, clearing
 * up after ended processes, listing and deletion. A copy is first written under a hidden name,
 * checked there and only then given its own name, and a hook lets the tests look in between those
 * steps. The inventory depends on names and file types; a deletion plan is built from an inventory
 * and then carried out by deleteCopies, which allows for files that have gone in the meantime. The
 * fixture supplies a migrated database with one tag and a clock that puts each new copy at
 * 1700000000.
 */
#include "Notes/Database/SafetyCopies.h"
#include "Notes/Database/SafetyCopy.h"
#include "Notes/Database/SafetyCopyError.h"
#include "Notes/Database/SafetyCopyFailure.h"
#include "SchemaTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <ctime>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vantel;
using Kind = SafetyCopy::Kind;

namespace {

std::chrono::sys_seconds seconds(std::int64_t s) {
    return std::chrono::sys_seconds(std::chrono::seconds(s));
}

// Local time two hours east of UTC for the test's length: 1700000000 is
// 2023-11-15 00:13:20 there.
struct EastOfUTC {
    QByteArray before = qgetenv("TZ");
    // Tells an unset TZ from one set to nothing, which the saved value alone can't do. Both fields
    // are filled before the constructor body changes the variable.
    bool had = qEnvironmentVariableIsSet("TZ");
    EastOfUTC() {
        // POSIX writes the offset as what must be added to local time to reach UTC, so -2 means
        // two hours east. tzset makes the C library take the change in.
        qputenv("TZ", "XYZ-2");
        ::tzset();
    }
    // Puts the process-wide setting back, so later tests don't run in this zone.
    ~EastOfUTC() {
        if (had)
            qputenv("TZ", before);
        else
            qunsetenv("TZ");
        ::tzset();
    }
};

TEST(SafetyCopyNames, AreRecognisedByTheirGrammarOnly) {
    const EastOfUTC zone;
    struct Case {
        QString name;
        // Empty when the name must not be taken for a copy.
        std::optional<SafetyCopy> copy;
    };
    // The longest number accepted: 18 nines still fit in 64 bits, and the case with a nineteenth
    // digit is refused.
    const QString eighteen(18, '9');
    // A companion such as -wal or -journal resolves to the name of its main file. In
    // pre-migration-v13-100-2 the 13 is the schema version, 100 the time in seconds and 2 a
    // counter that shows up only in the name. Leading zeros are allowed, so 007 is 7 seconds.
    // Letter case matters, a dash needs digits after it, and a month of 13 is refused. The date
    // form belongs to pre-restore alone; the same date after pre-identity-repair is no copy.
    const std::vector<Case> cases{
        {"pre-restore-100.sqlite",
         SafetyCopy{"pre-restore-100.sqlite", Kind::preRestore, {}, seconds(100), 0}},
        {"pre-migration-v13-100-2.sqlite",
         SafetyCopy{"pre-migration-v13-100-2.sqlite", Kind::preMigration, 13, seconds(100), 0}},
        {"pre-identity-repair-007.sqlite",
         SafetyCopy{"pre-identity-repair-007.sqlite", Kind::preIdentityRepair, {}, seconds(7), 0}},
        {"pre-restore-100.sqlite-wal",
         SafetyCopy{"pre-restore-100.sqlite", Kind::preRestore, {}, seconds(100), 0}},
        {"pre-restore-100.sqlite-journal",
         SafetyCopy{"pre-restore-100.sqlite", Kind::preRestore, {}, seconds(100), 0}},
        {"pre-restore-" + eighteen + ".sqlite",
         SafetyCopy{
             "pre-restore-" + eighteen + ".sqlite", Kind::preRestore, {}, seconds(999999999999999999), 0}},
        {"pre-restore-" + eighteen + "9.sqlite", std::nullopt},
        {"pre-migration-v13.sqlite", std::nullopt},
        {"pre-migration-v-100.sqlite", std::nullopt},
        {"pre-restore-100-.sqlite", std::nullopt},
        {"pre-restore-100-2-3.sqlite", std::nullopt},
        {"pre-restore-100.sqlite.sqlite", std::nullopt},
        {"pre-restore-.sqlite", std::nullopt},
        {"Pre-restore-100.sqlite", std::nullopt},
        {"pre-restore-100.SQLITE", std::nullopt},
        {"pre-restore-100 .sqlite", std::nullopt},
        {"pre-restore_100.sqlite", std::nullopt},
        {"pre-restore-100.sqlite-wal-shm", std::nullopt},
        {"pre-restore-1-" + QString(80, '1') + ".sqlite", std::nullopt},  // over 96 bytes
        // A restore's copy named by the local date and time.
        {"pre-restore-2023-11-15-00.13.20.sqlite",
         SafetyCopy{"pre-restore-2023-11-15-00.13.20.sqlite", Kind::preRestore, {}, seconds(1700000000), 0}},
        {"pre-restore-2023-11-15-00.13.20-2.sqlite-wal",
         SafetyCopy{
             "pre-restore-2023-11-15-00.13.20-2.sqlite", Kind::preRestore, {}, seconds(1700000000), 0}},
        {"pre-restore-2023-13-15-00.13.20.sqlite", std::nullopt},
        {"pre-restore-2023-11-15-00.13.2.sqlite", std::nullopt},
        {"pre-restore-2023-11-15-00-13-20.sqlite", std::nullopt},
        {"pre-restore-2023-11-15-00.13.20-.sqlite", std::nullopt},
        {"pre-identity-repair-2023-11-15-00.13.20.sqlite", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(SafetyCopy::recognise(c.name), c.copy) << c.name.toStdString();
}

void writeFile(const QString& path, qsizetype size) {
    QFile file(path);
    // A failed ASSERT leaves only this helper; the calling test carries on with its next line.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(size, 'x'));
}

class SafetyCopyTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::migrateFresh(live);
        // One row, so that comparing the rows of a copy with the live file has something to
        // compare.
        live.exec("INSERT INTO tags VALUES ('T1', 'Tag', 'tag', NULL, 0, 0)");
    }
    // Just the path. The folder doesn't exist until make or the test itself creates it.
    QString backups() const { return folder.file("Backups"); }

    // Runs body and returns the SafetyCopyError it threw; other exceptions pass through.
    SafetyCopyError verificationErrorOf(const std::function<void()>& body) {
        try {
            body();
        } catch (const SafetyCopyError& error) {
            return error;
        }
        ADD_FAILURE() << "no SafetyCopyError";
        // No test here expects cannotRead, so a body that didn't throw also fails the caller's
        // comparison.
        return SafetyCopyError(SafetyCopyError::Case::cannotRead);
    }

    test::TemporaryFolder folder;
    // Declared after folder, so it is opened once the folder exists and closed before the folder
    // is destroyed.
    SQLiteDatabase live{folder.file("vantel.sqlite")};
    ManualClock clock;
};

TEST_F(SafetyCopyTest, MadeCopyIsPrivateVerifiedAndNamedAfterItsKind) {
    const EastOfUTC zone;
    // The restore names its copy in its summary: by the local date and time.
    const auto first = SafetyCopies::make(live, backups(), Kind::preRestore, std::nullopt, clock);
    EXPECT_EQ(first, (SafetyCopies::MadeCopy{backups() + "/pre-restore-2023-11-15-00.13.20.sqlite",
                                             "pre-restore-2023-11-15-00.13.20.sqlite", true}));
    // Only a restore's copy uses the date form; the other kinds keep the plain seconds in their
    // names.
    const auto second = SafetyCopies::make(live, backups(), Kind::preIdentityRepair, std::nullopt, clock);
    EXPECT_EQ(second.name, "pre-identity-repair-1700000000.sqlite");
    // The clock hasn't moved, so the name of the first copy is taken and the counter starts at 2.
    const auto third = SafetyCopies::make(live, backups(), Kind::preRestore, std::nullopt, clock);
    EXPECT_EQ(third.name, "pre-restore-2023-11-15-00.13.20-2.sqlite");
    // Listed, and kept or pruned, by when they were made, beside a copy named by seconds.
    writeFile(backups() + "/pre-restore-1700000001.sqlite", 1);
    // One byte is enough, since the inventory doesn't ask for a valid database.
    writeFile(backups() + "/pre-restore-1699999999.sqlite", 1);
    QStringList restores;
    for (const SafetyCopy& copy : SafetyCopies::inventory(backups()).copies)
        if (copy.kind == Kind::preRestore) restores << copy.name;
    // Newest first by the time read out of the name: 1700000001, then the two date names that both
    // mean 1700000000 with the lower counter first, then 1699999999. Sorting by the text of the
    // names would put the dates elsewhere.
    EXPECT_EQ(restores,
              (QStringList{"pre-restore-1700000001.sqlite", "pre-restore-2023-11-15-00.13.20.sqlite",
                           "pre-restore-2023-11-15-00.13.20-2.sqlite", "pre-restore-1699999999.sqlite"}));

    struct stat info{};
    ASSERT_EQ(::stat(QFile::encodeName(backups()).constData(), &info), 0);
    // The mask includes the setuid, setgid and sticky bits, so those have to be off too.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    // The copy is created 0600 and stays so once SQLite has written it.
    SafetyCopies::make(live, backups(), Kind::preMigration, 14, clock, [&](const QString& path) {
        // The hook is given the path of the written copy while it still has its hidden name.
        struct stat copy{};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &copy), 0);
        EXPECT_EQ(copy.st_mode & 07777, 0600u);
    });
    SQLiteDatabase copy(first.path, true);
    EXPECT_EQ(SafetyCopies::tableRowCounts(copy), SafetyCopies::tableRowCounts(live));
}

TEST_F(SafetyCopyTest, FreshCopyVerificationComparesRowsOnlyWhenNothingChanged) {
    QDir().mkpath(backups());
    const QString path = backups() + "/copy.sqlite";
    // The value changes when another connection commits, not when this one does. It must be read
    // before the copy is written, so that a commit during the copying is noticed.
    const std::int64_t dataVersion = *live.scalarInt("PRAGMA data_version");
    live.run("VACUUM INTO ?", {path});
    EXPECT_TRUE(SafetyCopies::verifyFreshCopy(path, live, dataVersion));

    // Another connection commits: the copy's rows are not compared, and the answer is false.
    {
        // The inner scope closes this connection again before the next verification.
        SQLiteDatabase other(live.path());
        other.exec("INSERT INTO tags VALUES ('T2', 'Other', 'other', NULL, 0, 0)");
    }
    // The copy has one tag and the live file now has two, yet nothing is thrown: the data version
    // is stale, so the difference may simply be the other connection's commit.
    EXPECT_FALSE(SafetyCopies::verifyFreshCopy(path, live, dataVersion));

    // With the current value nothing seems to have changed since the copy, so the rows are
    // compared and the missing tag becomes an error.
    const std::int64_t now = *live.scalarInt("PRAGMA data_version");
    EXPECT_EQ(verificationErrorOf([&] { SafetyCopies::verifyFreshCopy(path, live, now); }).which(),
              SafetyCopyError::Case::verificationFailed)
        << "the copy misses a row the live file has";
    EXPECT_EQ(live.scalarInt("SELECT COUNT(*) FROM tags"), 2) << "no transaction left open";
    // BEGIN fails inside an open transaction, and IMMEDIATE also takes the write lock, so this
    // throws if the failed verification left either behind.
    live.exec("BEGIN IMMEDIATE; COMMIT");

    QFile garbage(backups() + "/garbage.sqlite");
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    // Doesn't begin with SQLite's file header. The refusal must arrive as a SafetyCopyError and
    // not as the SQLiteError underneath.
    garbage.write(QByteArray(4096, 'x'));
    // Flushes the bytes to disk before the verification opens the file.
    garbage.close();
    EXPECT_EQ(
        verificationErrorOf([&] { SafetyCopies::verifyFreshCopy(garbage.fileName(), live, now); }).which(),
        SafetyCopyError::Case::verificationFailed);
}

TEST_F(SafetyCopyTest, RowCountsQuoteTableNames) {
    // The table is named we"ird. SQL doubles a quote inside a quoted name, and the counting code
    // has to do the same when it builds its query from the bare name.
    live.exec("CREATE TABLE \"we\"\"ird\" (x); INSERT INTO \"we\"\"ird\" VALUES (1), (2)");
    EXPECT_EQ(SafetyCopies::tableRowCounts(live).at("we\"ird"), 2);
}

TEST_F(SafetyCopyTest, FailedCopyIsDiscardedWithItsCompanions) {
    // Gives the failure thrown by make, or nothing when the copy succeeds; the hook decides which.
    const auto failureOf =
        [&](const SafetyCopies::CopyWrittenHook& hook) -> std::optional<SafetyCopyFailure> {
        try {
            SafetyCopies::make(live, backups(), Kind::preRestore, std::nullopt, clock, hook);
        } catch (const SafetyCopyFailure& failure) {
            return failure;
        }
        return std::nullopt;
    };
    const auto failure = failureOf([](const QString& path) {
        // Leaves a companion beside the unfinished copy, so the clean-up has more than the main
        // file to remove.
        QFile(path + "-wal").open(QIODevice::WriteOnly);
        throw std::runtime_error("hook refused");
    });
    ASSERT_TRUE(failure.has_value());
    // An exception from the hook counts as a failed check, and its text is carried on in the
    // failure.
    EXPECT_EQ(*failure, SafetyCopyFailure(SafetyCopyFailure::Stage::notVerified, "hook refused"));
    // Hidden has to be asked for: the unfinished copy's name starts with a dot and would otherwise
    // be left out of the list.
    EXPECT_EQ(QDir(backups()).entryList(QDir::Files | QDir::Hidden), QStringList());

    SafetyCopies::discard(backups() + "/nothing-here.sqlite");  // missing files are no failure
}

// A killed maker must never leave a broken file under a copy's name: the copy is written
// and checked under a hidden name that no copy has, and named only once it is whole.
TEST_F(SafetyCopyTest, CopyTakesItsNameOnlyOnceChecked) {
    const EastOfUTC zone;
    QString unfinished;
    const auto made =
        SafetyCopies::make(live, backups(), Kind::preRestore, std::nullopt, clock, [&](const QString& path) {
            unfinished = QFileInfo(path).fileName();
            EXPECT_EQ(QFileInfo(path).path(), backups());
            EXPECT_FALSE(SafetyCopy::recognise(unfinished).has_value()) << unfinished.toStdString();
            EXPECT_TRUE(SafetyCopies::inventory(backups()).copies.empty())
                << "no copy is listed before it is checked";
        });
    // The hidden name is a dot, the intended final name, another dot and a further part, so it
    // shows which copy was being made.
    EXPECT_TRUE(unfinished.startsWith(".pre-restore-2023-11-15-00.13.20.sqlite."))
        << unfinished.toStdString();
    // The hidden file is gone after success, and the finished copy is all that remains.
    EXPECT_EQ(QDir(backups()).entryList(QDir::Files | QDir::Hidden), QStringList{made.name});
    // A name taken while the copy was written gets the counter, and nothing is replaced.
    writeFile(backups() + "/pre-restore-2023-11-15-00.13.20-2.sqlite", 3);
    const auto next = SafetyCopies::make(live, backups(), Kind::preRestore, std::nullopt, clock);
    EXPECT_EQ(next.name, "pre-restore-2023-11-15-00.13.20-3.sqlite");
    // Still the 3 bytes written above, so the file that held the name wasn't overwritten.
    EXPECT_EQ(QFileInfo(backups() + "/pre-restore-2023-11-15-00.13.20-2.sqlite").size(), 3);
}

// What killed makers left goes, and nothing else: not a copy a running process still
// writes, not a copy, not a link, a folder or a name of someone else's.
TEST_F(SafetyCopyTest, UnfinishedCopiesOfEndedProcessesAreRemoved) {
    const pid_t ended = ::fork();
    // _exit skips the exit handlers and buffered output that the child shares with the test
    // program. Waiting for it afterwards matters as well: until it is reaped, an ended child still
    // holds its process number and would look alive.
    if (ended == 0) ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    // The test's own process number stands for a maker that is still at work.
    const QString gone = QString::number(ended), running = QString::number(::getpid());
    QDir().mkpath(backups());
    // The target of the link below, with 2 bytes whose survival shows that the link wasn't
    // followed.
    writeFile(folder.file("outside"), 2);
    struct Case {
        QString name;
        enum { file, link, folder } what;
        bool removed;
    };
    // The name holds the copy's name, the maker's process number, eight lowercase hex digits and
    // .tmp, perhaps with a companion ending. Only the first three cases satisfy all of it and
    // belong to an ended process. The others each break one condition: a running maker, a link, a
    // folder, uppercase digits, a name that isn't a copy's, and a finished copy.
    const std::vector<Case> cases{
        {".pre-restore-100.sqlite." + gone + "-0a1b2c3d.tmp", Case::file, true},
        {".pre-restore-100.sqlite." + gone + "-0a1b2c3d.tmp-journal", Case::file, true},
        {".pre-migration-v13-100-2.sqlite." + gone + "-ffffffff.tmp", Case::file, true},
        {".pre-identity-repair-100.sqlite." + running + "-0a1b2c3d.tmp", Case::file, false},
        {".pre-restore-101.sqlite." + gone + "-0a1b2c3d.tmp", Case::link, false},
        {".pre-restore-102.sqlite." + gone + "-0a1b2c3d.tmp", Case::folder, false},
        {".pre-restore-103.sqlite." + gone + "-0A1B2C3D.tmp", Case::file, false},
        {".notes.sqlite." + gone + "-0a1b2c3d.tmp", Case::file, false},
        {"pre-restore-100.sqlite", Case::file, false},
    };
    for (const Case& c : cases) {
        const QString path = backups() + "/" + c.name;
        if (c.what == Case::file) writeFile(path, 1);
        if (c.what == Case::link)
            ::symlink(QFile::encodeName(folder.file("outside")).constData(),
                      QFile::encodeName(path).constData());
        if (c.what == Case::folder) QDir().mkpath(path);
    }
    SafetyCopies::removeUnfinished(backups());
    // exists follows a link to its target, so isSymLink is asked as well to see the link itself.
    for (const Case& c : cases)
        EXPECT_EQ(
            QFileInfo(backups() + "/" + c.name).exists() || QFileInfo(backups() + "/" + c.name).isSymLink(),
            !c.removed)
            << c.name.toStdString();
    EXPECT_EQ(QFileInfo(folder.file("outside")).size(), 2);
    SafetyCopies::removeUnfinished(folder.file("missing"));  // no folder is no failure
}

// MARK: Inventory and deletion

TEST_F(SafetyCopyTest, InventoryListsCopiesByNameAndIgnoresLookalikes) {
    QDir().mkpath(backups());
    writeFile(backups() + "/pre-restore-100.sqlite", 10);
    writeFile(backups() + "/pre-restore-100.sqlite-wal", 5);
    writeFile(backups() + "/pre-restore-100-2.sqlite", 1);
    writeFile(backups() + "/pre-restore-100-10.sqlite", 1);
    writeFile(backups() + "/pre-migration-v12-200.sqlite", 3);
    writeFile(backups() + "/pre-migration-v13-100.sqlite", 4);
    writeFile(backups() + "/pre-identity-repair-50.sqlite-shm", 6);  // main file gone
    writeFile(backups() + "/notes.txt", 1);
    // This folder, and the link and named pipe that follow, have proper copy names but aren't
    // regular files. Opening a pipe for reading can block until something writes to it, so the
    // listing must not open what it finds.
    QDir().mkpath(backups() + "/pre-restore-300.sqlite");
    ::symlink("pre-restore-100.sqlite", QFile::encodeName(backups() + "/pre-restore-400.sqlite").constData());
    ASSERT_EQ(::mkfifo(QFile::encodeName(backups() + "/pre-restore-500.sqlite").constData(), 0600), 0);

    const SafetyCopyInventory inventory = SafetyCopies::inventory(backups());
    EXPECT_EQ(inventory.directory, backups());
    QStringList names;
    for (const SafetyCopy& copy : inventory.copies) names.append(copy.name);
    // Later times come first: 200, then those at 100, then 50. Counters are compared as numbers,
    // so -2 stands before -10, which sorting by text would reverse.
    EXPECT_EQ(names, (QStringList{"pre-migration-v12-200.sqlite", "pre-restore-100.sqlite",
                                  "pre-restore-100-2.sqlite", "pre-restore-100-10.sqlite",
                                  "pre-migration-v13-100.sqlite", "pre-identity-repair-50.sqlite"}));
    // The main file's 10 bytes and the 5 of its -wal.
    EXPECT_EQ(inventory.copies[1].size, 15);
    // Only the -shm companion is left, yet the copy is listed under its main name with those 6
    // bytes.
    EXPECT_EQ(inventory.copies[5].size, 6);
    ASSERT_TRUE(inventory.newestPreMigrationCopy().has_value());
    // The schema version decides before the time: v13 made at 100 beats v12 made at 200.
    EXPECT_EQ(inventory.newestPreMigrationCopy()->name, "pre-migration-v13-100.sqlite");

    const auto errorOf = [&](const QSet<QString>& names) {
        return verificationErrorOf([&] { inventory.planDeletion(names); }).which();
    };
    EXPECT_EQ(errorOf({}), SafetyCopyError::Case::nothingSelected);
    // recognise accepts this name as part of a copy, but a deletion has to name the copy itself.
    EXPECT_EQ(errorOf({"pre-restore-100.sqlite-wal"}), SafetyCopyError::Case::notASafetyCopy);
    EXPECT_EQ(errorOf({"pre-restore-300.sqlite"}), SafetyCopyError::Case::notASafetyCopy);

    const SafetyCopyDeletionPlan plan =
        inventory.planDeletion({"pre-migration-v13-100.sqlite", "pre-restore-100.sqlite"});
    EXPECT_TRUE(plan.removesNewestPreMigrationCopy);
    ASSERT_EQ(plan.copies.size(), 2u);
    // The names were given as a set, which has no order of its own, so the plan follows the
    // inventory.
    EXPECT_EQ(plan.copies[0].name, "pre-restore-100.sqlite");  // inventory order
    EXPECT_FALSE(inventory.planDeletion({"pre-restore-100-2.sqlite"}).removesNewestPreMigrationCopy);

    const SafetyCopyDeletionResult result = SafetyCopies::deleteCopies(plan);
    // The total is 19 bytes: 10 and 5 for the restore copy with its -wal, and 4 for the migration
    // copy.
    EXPECT_EQ(result,
              (SafetyCopyDeletionResult{{"pre-restore-100.sqlite", "pre-migration-v13-100.sqlite"}, {}, 19}));
    EXPECT_FALSE(QFile::exists(backups() + "/pre-restore-100.sqlite-wal"));
    EXPECT_TRUE(QFileInfo(backups() + "/pre-restore-300.sqlite").isDir());
    // Six copies were listed and two are gone.
    EXPECT_EQ(SafetyCopies::inventory(backups()).copies.size(), 4u);

    // Removed by someone else since the listing: nothing left to delete.
    EXPECT_EQ(SafetyCopies::deleteCopies(plan),
              (SafetyCopyDeletionResult{{}, {"pre-restore-100.sqlite", "pre-migration-v13-100.sqlite"}, 0}));
}

TEST_F(SafetyCopyTest, FolderMustBeAPlainFolder) {
    EXPECT_EQ(SafetyCopies::inventory(backups()), (SafetyCopyInventory{backups(), {}})) << "missing folder";
    // Built by hand, because the inventory of a missing folder has no copies to plan with.
    SafetyCopyDeletionPlan plan{backups(), {*SafetyCopy::recognise("pre-restore-1.sqlite")}, false};
    // With no folder the copy is reported as already missing, not as an error, and no bytes are
    // freed.
    EXPECT_EQ(SafetyCopies::deleteCopies(plan), (SafetyCopyDeletionResult{{}, {"pre-restore-1.sqlite"}, 0}));

    QDir().mkpath(folder.file("real"));
    ::symlink(QFile::encodeName(folder.file("real")).constData(), QFile::encodeName(backups()).constData());
    // The link leads to a real folder and is refused all the same, so neither listing nor deleting
    // can end up somewhere else.
    EXPECT_EQ(verificationErrorOf([&] { SafetyCopies::inventory(backups()); }).which(),
              SafetyCopyError::Case::notAFolder);
    EXPECT_EQ(verificationErrorOf([&] { SafetyCopies::deleteCopies(plan); }).which(),
              SafetyCopyError::Case::notAFolder);
    writeFile(folder.file("file"), 1);
    EXPECT_EQ(verificationErrorOf([&] { SafetyCopies::inventory(folder.file("file")); }).which(),
              SafetyCopyError::Case::notAFolder);
    EXPECT_EQ(SafetyCopyError(SafetyCopyError::Case::notAFolder).sentence(),
              "The Backups location is not a plain folder, so Vantel won't look inside it.");
}

}  // namespace
