// The frame every restore runs in: the checks before anything is written, the verified
// pre-restore safety copy, and one transaction that is rolled back whole on any failure.
#include "RestoreFixture.h"

#include "Notes/Database/SafetyCopies.h"

#include <QDateTime>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace vantel {
namespace {

using namespace restoretest;

// Its email is m1@x in account acc, which matches no live row, so a merge adds it beside the live
// note instead of updating that one.
BackupSnapshot oneNote() {
    BackupSnapshot s;
    addEmail(s, 1, "From the backup");
    s.trackers = {builtInTracker()};
    return s;
}

// Starts each test with one live email and its note, so that a restore has something to keep,
// replace or damage.
class RestoreFrame : public ::testing::Test {
protected:
    Database db;
    void SetUp() override {
        // The reference goes in first because the note's row names it.
        db.run(QStringLiteral(
            "INSERT INTO email_references (id, account_key, message_id, identity_method, created_at, "
            "updated_at) VALUES ('LIVE-REF', 'acc', 'live@x', 'rfc_message_id', 1, 1)"));
        db.run(QStringLiteral(
            "INSERT INTO notes (id, email_reference_id, content, created_at, updated_at) VALUES "
            "('LIVE-NOTE', 'LIVE-REF', 'Mine', 1, 1)"));
    }
};

TEST_F(RestoreFrame, FailuresLeaveEveryTableAsItWas) {
    const ValidatedBackup backup = backupOf(oneNote());
    // The hooks are built from the database they will run against, since one case has to write to
    // it and each case gets its own. copiesLeft is the number of safety copies expected in the
    // folder after the failure.
    struct Case {
        const char* name;
        RestoreMode mode;
        std::function<BackupDatabase::RestoreHooks(Database&)> hooks;
        BackupError expected;
        std::size_t copiesLeft;
    };
    const std::vector<Case> cases = {
        {"beforeCommit throws", RestoreMode::replaceAll,
         [](Database&) {
             // An exception of a foreign type is reported as restoreFailed. The safety copy was
             // already made by then and stays, hence the 1.
             return BackupDatabase::RestoreHooks{{}, {}, [] { throw std::runtime_error("late"); }};
         },
         BackupError(BackupError::Case::restoreFailed), 1},
        {"beforeCommit throws its own backup error", RestoreMode::merge,
         [](Database&) {
             // A BackupError thrown inside the restore reaches the caller with its own case, not
             // turned into restoreFailed.
             return BackupDatabase::RestoreHooks{
                 {}, {}, [] { throw BackupError(BackupError::Case::cannotWrite); }};
         },
         BackupError(BackupError::Case::cannotWrite), 1},
        {"another connection commits after the copy", RestoreMode::merge,
         [](Database& d) {
             // Database::run opens its own connection, so this commit comes from outside the
             // restore, after the copy was taken. Going on would replace or merge into data that
             // the copy does not hold.
             return BackupDatabase::RestoreHooks{
                 {}, [&d] { d.run(QStringLiteral("UPDATE notes SET content = 'Mine, later'")); }, {}};
         },
         BackupError(BackupError::Case::liveDataChangedDuringRestore), 1},
        {"the written copy is refused", RestoreMode::replaceAll,
         [](Database&) {
             // The first hook receives the path of the finished copy. When it throws, the restore
             // stops and the refused copy is removed, so no file is left.
             return BackupDatabase::RestoreHooks{
                 [](const QString&) { throw std::runtime_error("no"); }, {}, {}};
         },
         BackupError(BackupError::Case::safetyCopyFailed), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new database per case keeps the copy counts apart and stops the outside commit of one
        // case from showing up in the next.
        Database fresh;
        fresh.run(QStringLiteral(
            "INSERT INTO email_references (id, account_key, message_id, identity_method, "
            "created_at, updated_at) VALUES ('LIVE-REF', 'acc', 'live@x', 'rfc_message_id', 1, 1)"));
        fresh.run(QStringLiteral(
            "INSERT INTO notes (id, email_reference_id, content, created_at, updated_at) VALUES "
            "('LIVE-NOTE', 'LIVE-REF', 'Mine', 1, 1)"));
        Dump before = fresh.dump();
        try {
            fresh.restore(backup, c.mode, c.hooks(fresh));
            ADD_FAILURE() << "the restore went through";
        } catch (const BackupError& error) {
            EXPECT_EQ(error, c.expected) << error.message().toStdString();
        }
        // These three tables are compared with their own present state, so they drop out of the
        // check below, while all the others must still match the dump taken before.
        if (c.expected.kind() == BackupError::Case::liveDataChangedDuringRestore) {
            // The other connection's own commit stays, with what it logged for searches and Home.
            before["notes"] = fresh.dump()["notes"];
            before["search_log"] = fresh.dump()["search_log"];
            before["change_log"] = fresh.dump()["change_log"];
        }
        EXPECT_EQ(fresh.dump(), before);
        EXPECT_EQ(fresh.copyFiles().size(), c.copiesLeft);
    }
}

TEST_F(RestoreFrame, ForeignKeyViolationsUndoTheRestore) {
    // A dangling row already in the database, and a backup (not passed through the
    // reader) whose membership names a list it lacks.
    db.run(QStringLiteral(
        "INSERT INTO chains (id, name, name_key, created_at, updated_at) VALUES ('L', 'L', 'l', 1, 1)"));
    const Dump clean = db.dump();
    ValidatedBackup broken = backupOf(oneNote(), 2);
    // Added after backupOf has validated the records, so the reader cannot reject it first. Email
    // A1 exists in the backup but list C9 does not, which leaves the violation for the restore
    // itself to find.
    broken.chainItems.push_back({id('C', 9), id('A', 1), 1, 0});
    try {
        db.restore(broken, RestoreMode::replaceAll);
        ADD_FAILURE();
    } catch (const BackupError& error) {
        EXPECT_EQ(error.kind(), BackupError::Case::restoreFailed);
    }
    EXPECT_EQ(db.dump(), clean);

    {
        SQLiteDatabase raw(db.path);
        // The setting holds for this connection only. It lets the dangling row in, and the
        // connections opened later are not affected.
        raw.exec(QStringLiteral("PRAGMA foreign_keys = OFF"));
        raw.run(
            QStringLiteral("INSERT INTO note_tags (note_id, tag_id) VALUES ('LIVE-NOTE', 'NO-SUCH-TAG')"));
    }
    const Dump dangling = db.dump();
    try {
        // This backup is sound and a merge keeps live rows, so the refusal comes from the row that
        // was dangling beforehand: the check covers more than what the restore wrote.
        db.restore(backupOf(oneNote()), RestoreMode::merge);
        ADD_FAILURE();
    } catch (const BackupError& error) {
        EXPECT_EQ(error.kind(), BackupError::Case::restoreFailed);
    }
    EXPECT_EQ(db.dump(), dangling);
}

TEST_F(RestoreFrame, RefusesABadDatabaseBeforeAnyCopy) {
    // Calls the restore directly because the fixture's own method always passes the path of the
    // existing database.
    EXPECT_THROW(BackupDatabase::restore(backupOf(oneNote()), RestoreMode::merge,
                                         db.folder.file("none.sqlite"), db.copies, db.clock),
                 BackupError);

    db.run(QStringLiteral("PRAGMA user_version = 13"));
    try {
        db.restore(backupOf(oneNote()), RestoreMode::merge);
        ADD_FAILURE();
    } catch (const BackupError& error) {
        EXPECT_EQ(error, BackupError::unsupportedDatabase(13));
    }
    EXPECT_TRUE(db.copyFiles().empty());
    // Gets the next restore past the version check, so that it is refused for the damage and not
    // for its version.
    db.run(QStringLiteral("PRAGMA user_version = 15"));

    // A damaged page: a filler table's leaf page overwritten in the file.
    {
        SQLiteDatabase raw(db.path);
        raw.exec(QStringLiteral("CREATE TABLE filler (n INTEGER PRIMARY KEY, t TEXT)"));
        // 3000 rows of 100 digits come to about 300,000 bytes, which fills several pages at any
        // page size SQLite allows.
        raw.exec(
            QStringLiteral("WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 3000) "
                           "INSERT INTO filler SELECT n, printf('%0100d', n) FROM c"));
        // Moves what is still in the write-ahead log into the main file. Pages left in the log
        // would be read in place of those on disk and hide the damage.
        raw.checkpointTruncate();
    }
    const std::int64_t page = db.scalar(QStringLiteral("PRAGMA page_size"));
    const std::int64_t pages = db.scalar(QStringLiteral("PRAGMA page_count"));
    {
        QFile file(db.path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Pages count from 1, so page k starts at (k - 1) * page and this is the last page but
        // one. With 100 pages of 4096 bytes the offset is 98 * 4096 = 401408, the start of page
        // 99.
        file.seek((pages - 2) * page);
        file.write(QByteArray(int(page), '\x5a'));
    }
    QFile file(db.path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Compares raw bytes because a dump would have to read through the damaged page. It also shows
    // that the refused restore did not touch the file at all.
    const QByteArray damaged = file.readAll();
    file.close();
    try {
        db.restore(backupOf(oneNote()), RestoreMode::replaceAll);
        ADD_FAILURE();
    } catch (const BackupError& error) {
        EXPECT_EQ(error.kind(), BackupError::Case::unhealthyDatabase);
    }
    EXPECT_TRUE(db.copyFiles().empty());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), damaged);
}

TEST_F(RestoreFrame, SafetyCopiesAreOwnerOnlyAndNamedPerSecond) {
    // Zero matches neither expected mode, so the checks below also fail if the hook never runs.
    mode_t copyMode = 0, folderMode = 0;
    const BackupDatabase::RestoreHooks hooks{[&](const QString& copy) {
                                                 struct stat info{};
                                                 ::stat(QFile::encodeName(copy).constData(), &info);
                                                 // The mask drops the file type bits of st_mode and
                                                 // leaves the permissions.
                                                 copyMode = info.st_mode & 0777;
                                                 ::stat(QFile::encodeName(db.copies).constData(), &info);
                                                 folderMode = info.st_mode & 0777;
                                             },
                                             {},
                                             {}};
    const RestoreResult first = db.restore(backupOf(oneNote()), RestoreMode::merge, hooks);
    EXPECT_EQ(copyMode, 0600u);
    EXPECT_EQ(folderMode, 0700u);
    // The manual clock has not moved, so both copies fall in the same second and the second gets
    // the suffix -2 instead of overwriting the first.
    const RestoreResult second = db.restore(backupOf(oneNote()), RestoreMode::merge);
    // Named by the local date and time the summary shows it with.
    const QString local = QDateTime::fromSecsSinceEpoch(1800000000)
                              .toLocalTime()
                              .toString(QStringLiteral("yyyy-MM-dd-HH.mm.ss"));
    EXPECT_EQ(first.safetyCopyName, QStringLiteral("pre-restore-") + local + QStringLiteral(".sqlite"));
    EXPECT_EQ(second.safetyCopyName, QStringLiteral("pre-restore-") + local + QStringLiteral("-2.sqlite"));
    // The copy holds the notes as they were before the first restore.
    EXPECT_EQ(SQLiteDatabase(db.copies + "/" + first.safetyCopyName, true)
                  .scalarInt(QStringLiteral("SELECT COUNT(*) FROM notes")),
              1);
}

// Restore after restore, the folder keeps the newest few pre-restore copies, the one just
// made among them; copies of other kinds stay.
TEST_F(RestoreFrame, RestoresKeepOnlyTheNewestPreRestoreCopies) {
    // The folder does not exist until something creates it, and the file of the other kind has to
    // be there before the first restore clears out old copies.
    ASSERT_TRUE(QDir().mkpath(db.copies));
    QFile other(db.copies + "/pre-migration-v5-100.sqlite");
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    std::vector<QString> made;
    for (int round = 0; round < 8; ++round) {
        // Ten seconds between rounds give each copy a name of its own that sorts after the one
        // before.
        db.clock.advance(std::chrono::seconds(10));
        made.push_back(db.restore(backupOf(oneNote()), RestoreMode::merge).safetyCopyName);
    }
    // Takes the last keptPerKind names of the eight made, so that constant must not exceed 8 or
    // the range would start before the vector does.
    std::vector<QString> expected(made.end() - static_cast<std::ptrdiff_t>(SafetyCopies::keptPerKind),
                                  made.end());
    // copyFiles lists by name, and "pre-migration" sorts before "pre-restore", so the other kind
    // comes first.
    expected.insert(expected.begin(), QStringLiteral("pre-migration-v5-100.sqlite"));
    EXPECT_EQ(db.copyFiles(), expected);
}

TEST_F(RestoreFrame, CountersOfEachMode) {
    // The live note and the added one make the 2 in notesAfter.
    const RestoreResult merged = db.restore(backupOf(oneNote()), RestoreMode::merge);
    EXPECT_EQ(merged.added, 1);
    EXPECT_EQ(merged.notesAfter, 2);
    EXPECT_EQ(merged.removed, 0);

    // Replacing with an empty backup of each old format: what the format dictates is kept.
    BackupSnapshot empty;
    // The three replacements below run on the same database in rising format order, and each
    // relies on what the one before it kept: the tag survives format 1 for format 2 to remove, and
    // the template survives both for format 14.
    empty.trackers = {builtInTracker()};
    db.run(QStringLiteral(
        "INSERT INTO tags (id, name, name_key, created_at, updated_at) VALUES ('T', 'T', 't', 1, 1)"));
    db.run(QStringLiteral(
        "INSERT INTO note_status (note_id, status, updated_at) VALUES ('LIVE-NOTE', 'open', 1)"));
    db.run(QStringLiteral(
        "INSERT INTO follow_up_reminders (note_id, remind_at, updated_at) VALUES ('LIVE-NOTE', 5, 1)"));
    db.run(QStringLiteral(
        "INSERT INTO note_templates (id, name, name_key, body, sort_key, created_at, updated_at) "
        "VALUES ('N', 'N', 'n', 'b', 0, 1, 1)"));
    db.run(QStringLiteral(
        "INSERT INTO threads (id, name, company_key, name_is_custom, created_at, updated_at) VALUES "
        "('TH', 'Acme', 'acme', 0, 1, 1)"));
    // At level 1 the sections of later formats are absent, not empty. The tag and the template are
    // therefore kept, while the status, reminder and thread go.
    const RestoreResult format1 = db.restore(backupOf(empty, 1), RestoreMode::replaceAll);
    RestoreResult expected;
    // LIVE-NOTE and the note added by the merge above.
    expected.removed = 2;
    expected.organiserKept = true;
    expected.tagsKept = 1;
    expected.statusRemoved = 1;
    expected.format3Kept = true;
    expected.templatesKept = 1;
    expected.remindersRemoved = 1;
    expected.threadsRemoved = 1;
    expected.safetyCopyName = format1.safetyCopyName;
    // Compares the whole result, so a counter not set above must still have its default value. The
    // copy's name is taken from the result itself because it is not what this test is about.
    EXPECT_EQ(format1, expected);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM tags")), 1);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM note_templates")), 1);

    // Format 2 can hold tags, so having none now means that there were none, and the live tag is
    // deleted. Templates are still beyond this format and stay.
    const RestoreResult format2 = db.restore(backupOf(empty, 2), RestoreMode::replaceAll);
    EXPECT_FALSE(format2.organiserKept);
    EXPECT_TRUE(format2.format3Kept);
    EXPECT_EQ(format2.templatesKept, 1);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM tags")), 0);

    // Without a level backupOf makes format 14, which holds templates too, so an empty backup now
    // clears them as well.
    const RestoreResult format14 = db.restore(backupOf(empty), RestoreMode::replaceAll);
    EXPECT_FALSE(format14.format3Kept);
    EXPECT_EQ(format14.notesAfter, 0);
    EXPECT_FALSE(format14.safetyCopyName.isEmpty());
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM note_templates")), 0);
}

}  // namespace
}  // namespace vantel
