/*
 * Takes database files from earlier schema versions up to the latest and checks what the migration
 * keeps, changes and refuses. Old files are made either by a runner with a shortened list of
 * versions or by OldSchemaFixtures, then filled and handed to a full runner. An upgrade first
 * writes and verifies a copy of the file in the Backups folder beside it, then runs the pending
 * versions, so the failure cases look at the version number, the rows and that folder afterwards.
 * The clock is set by hand because its seconds become part of the copy's name.
 */
#include "Notes/Database/MigrationError.h"
#include "Notes/Database/MigrationRunner.h"
#include "Notes/Database/Migrations.h"
#include "Notes/Database/SafetyCopies.h"
#include "OldSchemaFixtures.h"
#include "SchemaTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <algorithm>
#include <tuple>

using namespace vantel;

namespace {

const QString builtInTracker = QString::fromLatin1(Migrations::builtInTrackerID);

// Gives the permission bits including setuid, setgid and sticky, without the file type. A path
// that cannot be read gives -1, which matches no real mode.
int modeOf(const QString& path) {
    struct stat info{};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return -1;
    return static_cast<int>(info.st_mode & 07777);
}

// The names come sorted, so expected lists have to be written in that order. A folder that does
// not exist gives an empty list.
QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::System);
}

// The leading versions of the real list; the count must not exceed its length. Running them leaves
// a file as it stood at that version.
std::vector<Migration> firstMigrations(int count) {
    return {Migrations::all().begin(), Migrations::all().begin() + count};
}

// Runs the migration and returns the error it ends in. An exception of another type passes through
// and fails the test.
MigrationError migrationErrorOf(const MigrationRunner& runner, SQLiteDatabase& db) {
    try {
        runner.migrate(db);
    } catch (const MigrationError& error) {
        return error;
    }
    // Success is recorded as a failure here, so the value returned below cannot let a case pass,
    // even one that expects that very error.
    ADD_FAILURE() << "migrate succeeded";
    return MigrationError::invalidMigrationList();
}

// One line per table, index or trigger, ordered by type and name so that the order of creation
// does not matter. SQLite stores no SQL for the indexes it makes itself, and without the COALESCE
// their whole line would be NULL.
QStringList schemaOf(SQLiteDatabase& db) {
    const auto rows = db.query(
        "SELECT type || ' ' || name || ': ' || COALESCE(sql, '') FROM sqlite_master"
        " ORDER BY type, name",
        {}, [](const SQLiteDatabase::Row& row) { return row.text(0).value_or(""); });
    return QStringList(rows.begin(), rows.end());
}

// Every table keeps its rows, except that the note-level tags and statuses join their
// emails' (version 16): afterwards each email has its note's tags and a status.
void expectRowsKept(SQLiteDatabase& db, const SafetyCopies::RowCounts& before,
                    const SafetyCopies::RowCounts& after) {
    // Goes through the tables that existed before. A table missing afterwards makes at() throw, so
    // a dropped table fails the check too.
    for (const auto& [table, rows] : before) {
        if (table == QLatin1String("note_tags") || table == QLatin1String("note_status")) {
            EXPECT_EQ(after.at(table), 0) << table.toStdString();
            continue;
        }
        // The email's own tables gain the notes' rows, and the search log hears of them.
        if (table == QLatin1String("email_tags") || table == QLatin1String("email_status") ||
            table == QLatin1String("search_log"))
            EXPECT_GE(after.at(table), rows) << table.toStdString();
        else
            EXPECT_EQ(after.at(table), rows) << table.toStdString();
    }
    // Files from before notes had tags have nothing to join, so the check is skipped for them.
    // Exactly one row means the tag was neither lost nor doubled.
    if (before.contains(QStringLiteral("note_tags"))) {
        EXPECT_EQ(test::count(db,
                              "email_tags et JOIN tags t ON t.id = et.tag_id WHERE et.email_reference_id = ?"
                              " AND t.name = 'Urgent'",
                              {OldSchemaFixtures::rfcEmail}),
                  1);
        EXPECT_EQ(test::count(db, "email_status WHERE email_reference_id = ?", {OldSchemaFixtures::rfcEmail}),
                  1);
    }
}

class MigrationTest : public ::testing::Test {
protected:
    QString databasePath() const { return folder.file("vantel.sqlite"); }
    QString backups() const { return folder.file("Backups"); }
    // Makes a new runner at each call, so a case can change its own copy without affecting the
    // next call.
    MigrationRunner runner() const { return MigrationRunner::forDatabase(databasePath(), clock); }

    test::TemporaryFolder folder;
    // Starts at second 1700000000, the number seen in the names of the copies.
    ManualClock clock;
};

TEST_F(MigrationTest, NewFileRunsEveryVersionWithoutACopy) {
    SQLiteDatabase db(databasePath());
    // The report holds the version found, the version reached and the path of the copy. A new file
    // starts at 0 and has nothing worth copying, so the path is empty.
    EXPECT_EQ(runner().migrate(db), (MigrationReport{0, Migrations::latestVersion(), std::nullopt}));
    EXPECT_EQ(test::userVersion(db), Migrations::latestVersion());
    // Foreign keys are a setting of the connection, not of the file, so it has to be on again when
    // migrate returns.
    EXPECT_EQ(db.scalarInt("PRAGMA foreign_keys"), 1);
    EXPECT_FALSE(QFileInfo::exists(backups()));

    // A second open finds nothing to do and makes no copy.
    EXPECT_EQ(runner().migrate(db),
              (MigrationReport{Migrations::latestVersion(), Migrations::latestVersion(), std::nullopt}));
    EXPECT_FALSE(QFileInfo::exists(backups()));
}

// The read indexes come with every open of a file at the latest version that lacks them,
// in one transaction, and leave its version and rows as they were.
TEST_F(MigrationTest, AFileAtTheLatestVersionGainsMissingReadIndexes) {
    SQLiteDatabase db(databasePath());
    runner().migrate(db);
    // In alphabetical order, as present() is expected to return them.
    const QStringList indexes{"ix_application_emails_stages", "ix_email_labels_date",
                              "ix_email_labels_newest",       "ix_email_references_created",
                              "ix_email_reminders_unshown",   "ix_notes_updated",
                              "ix_thread_items_email_thread", "ix_thread_items_thread_email"};
    // Reduces the schema's indexes to the ones listed above, so that others may be added without
    // touching this case.
    const auto present = [&] {
        QStringList names;
        for (const QString& name : test::schemaNames(db, "index"))
            if (indexes.contains(name)) names << name;
        return names;
    };
    EXPECT_EQ(present(), indexes);
    // Imitates a file that reached the latest version without these three.
    db.exec(
        "DROP INDEX ix_notes_updated; DROP INDEX ix_email_labels_date; DROP INDEX "
        "ix_email_reminders_unshown");
    EXPECT_EQ(present(), (QStringList{"ix_application_emails_stages", "ix_email_labels_newest",
                                      "ix_email_references_created", "ix_thread_items_email_thread",
                                      "ix_thread_items_thread_email"}));
    // The version found and the version reached are equal, so no version ran, and yet the indexes
    // are back.
    EXPECT_EQ(runner().migrate(db),
              (MigrationReport{Migrations::latestVersion(), Migrations::latestVersion(), std::nullopt}));
    EXPECT_EQ(present(), indexes);
    EXPECT_EQ(test::integrityCheck(db), "ok");
    EXPECT_FALSE(QFileInfo::exists(backups()));
}

// An earlier file's companies take their counts and last dates from the rows it holds: a
// company without dated mail has none, one without emails no row. The ids are not UUIDs, so
// the mend after the last version gives them new ones, and the counts go with them.
TEST_F(MigrationTest, CompanyCountsAreFilledFromTheFilesRows) {
    SQLiteDatabase db(databasePath());
    MigrationRunner earlier = runner();
    // Cuts the list after version 18. The rows below go in at that point, and the full runner
    // later has to count them.
    earlier.migrations.resize(18);
    earlier.migrate(db);
    db.exec(
        "INSERT INTO threads (id, name, created_at, updated_at) VALUES ('T1', 'Acme', 0, 0), "
        "('T2', 'Globex', 0, 0), ('T3', 'Empty', 0, 0)");
    // E1 to E3 belong to T1 and E4 and E5 to T2, while T3 stays empty.
    for (int n = 1; n <= 5; ++n) {
        const QString email = QStringLiteral("E%1").arg(n);
        db.run(
            "INSERT INTO email_references (id, account_key, message_id, identity_method, created_at, "
            "updated_at) VALUES (?, 'acct', ?, 'rfc_message_id', 0, 0)",
            {email, email});
        db.run(
            "INSERT INTO thread_items (email_reference_id, thread_id, source, added_at)"
            " VALUES (?, ?, 'auto', 0)",
            {email, n <= 3 ? QStringLiteral("T1") : QStringLiteral("T2")});
        // E4 gets no label and E5 a label without a date, so T2 has two emails and no last date.
        // T1 has the dates 1000, 2000 and 3000, and the latest counts.
        if (n != 4)
            db.run(
                "INSERT INTO email_labels (email_reference_id, title, mail_date, updated_at)"
                " VALUES (?, 't', ?, 0)",
                {email, n == 5 ? SQLValue() : SQLValue(std::int64_t(1000 * n))});
    }
    EXPECT_EQ(runner().migrate(db).toVersion, Migrations::latestVersion());
    // Read by name, since the thread ids inserted above are replaced during the migration.
    const auto counts = db.query(
        "SELECT t.name, c.item_count, c.last_mail_date FROM thread_counts c JOIN threads t "
        "ON t.id = c.thread_id ORDER BY 1",
        {}, [](const SQLiteDatabase::Row& row) {
            return std::tuple{row.text(0).value_or(QString()), row.integer(1), row.int64(2)};
        });
    using Count = std::tuple<QString, std::int64_t, std::optional<std::int64_t>>;
    EXPECT_EQ(counts, (std::vector<Count>{{"Acme", 3, 3000}, {"Globex", 2, std::nullopt}}));
    // The join above would hide a count left behind under an old id; counting the table itself
    // shows it. It also shows that the empty company has no row.
    EXPECT_EQ(db.scalarInt("SELECT COUNT(*) FROM thread_counts"), 2);
}

TEST_F(MigrationTest, TaggedEmailsPageOrderIsFilledFromTheFilesRows) {
    SQLiteDatabase db(databasePath());
    MigrationRunner earlier = runner();
    // Stops at version 23, so the page order has to be worked out from rows that are already
    // there.
    earlier.migrations.resize(23);
    earlier.migrate(db);
    // Ids as the store writes them, so the mend after the last version keeps them.
    const auto email = [](int n) {
        // Pads the number to twelve digits: 7 gives an id ending in 000000000007. Sorting by id is
        // then the same as sorting by number.
        return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
    };
    const auto tag = [](int n) {
        return QStringLiteral("10000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
    };
    db.run(
        "INSERT INTO tags (id, name, name_key, created_at, updated_at) VALUES (?, 'Hot', 'hot', 0, 0), "
        "(?, 'Cold', 'cold', 0, 0)",
        {tag(1), tag(2)});
    // The remainder by 3 picks the kind of email. 1, 4 and 7 have the mail dates 9000, 6000 and
    // 3000; 2, 5 and 8 have an undated label and are tagged at 4000; 3, 6 and 9 have no label and
    // are tagged at 0.
    for (int n = 1; n <= 9; ++n) {
        db.run(
            "INSERT INTO email_references (id, account_key, message_id, identity_method, created_at, "
            "updated_at) VALUES (?, 'acct', ?, 'rfc_message_id', 0, 0)",
            {email(n), QStringLiteral("m%1@x").arg(n)});
        // A dated label, an undated one, or none at all; tagged at three times.
        if (n % 3 != 0)
            db.run(
                "INSERT INTO email_labels (email_reference_id, title, mail_date, updated_at)"
                " VALUES (?, 't', ?, 0)",
                {email(n), n % 3 == 2 ? SQLValue() : SQLValue(std::int64_t(1000 * (10 - n)))});
        db.run("INSERT INTO email_tags (email_reference_id, tag_id, added_at) VALUES (?, ?, ?)",
               {email(n), tag(1), std::int64_t(2000 * (n % 3))});
        // The even emails also carry the second tag, all added at 500, so an undated email has a
        // different place under each tag.
        if (n % 2 == 0)
            db.run("INSERT INTO email_tags (email_reference_id, tag_id, added_at) VALUES (?, ?, 500)",
                   {email(n), tag(2)});
    }
    EXPECT_EQ(runner().migrate(db).toVersion, Migrations::latestVersion());
    // Sorted by the stored page_date, so a wrongly filled date shows up as a wrong order.
    const auto kept = db.query(
        "SELECT tag_id, email_reference_id FROM email_tag_order ORDER BY tag_id, page_date, added_at, "
        "email_reference_id",
        {}, [](const SQLiteDatabase::Row& row) {
            return std::pair{row.text(0).value_or(QString()), row.text(1).value_or(QString())};
        });
    // By mail date, an undated or unlabelled email by when it was tagged, then by id.
    std::vector<std::pair<QString, QString>> expected;
    // 3, 6 and 9 stand at 0, 7 at its mail date 3000, then 2, 5 and 8 at 4000, 4 at 6000 and 1 at
    // 9000. Equal dates fall back to the id.
    for (const int n : {3, 6, 9, 7, 2, 5, 8, 4, 1}) expected.emplace_back(tag(1), email(n));
    // Under the second tag 2, 6 and 8 stand at 500, and 4 keeps its mail date of 6000.
    for (const int n : {2, 6, 8, 4}) expected.emplace_back(tag(2), email(n));
    EXPECT_EQ(kept, expected);
}

TEST_F(MigrationTest, UndatedEmailsAreFilledFromTheFilesRows) {
    SQLiteDatabase db(databasePath());
    MigrationRunner earlier = runner();
    // Stops at version 24, before the undated emails have been gathered.
    earlier.migrations.resize(24);
    earlier.migrate(db);
    const auto email = [](int n) {
        return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
    };
    // Dated, undated, without a label; an id the mend rewrites, dated and undated.
    const std::vector<std::pair<QString, std::optional<std::optional<std::int64_t>>>> emails{
        {email(1), std::optional<std::int64_t>(100)},
        {email(2), std::optional<std::int64_t>()},
        {email(3), std::nullopt},
        {QStringLiteral("abcdef00-0000-4000-8000-000000000004"), std::optional<std::int64_t>()},
        {QStringLiteral("abcdef00-0000-4000-8000-000000000005"), std::optional<std::int64_t>(200)},
    };
    for (std::size_t n = 0; n < emails.size(); ++n) {
        const auto& [id, label] = emails[n];
        // The creation time is 9000 plus the position in the list, which identifies each email in
        // the result even when its id is rewritten.
        db.run(
            "INSERT INTO email_references (id, account_key, message_id, identity_method, created_at, "
            "updated_at) VALUES (?, 'acct', ?, 'rfc_message_id', ?, 0)",
            {id, QStringLiteral("m%1@x").arg(n), std::int64_t(9000 + n)});
        // The outer optional tells whether there is a label, the inner one whether that label has
        // a date. email(3) gets no label row, email(2) gets one with a NULL date.
        if (label)
            db.run(
                "INSERT INTO email_labels (email_reference_id, title, mail_date, updated_at) VALUES (?, 't', "
                "?, 0)",
                {id, *label ? SQLValue(**label) : SQLValue()});
    }
    // Known by its fingerprint: never undated, having no Message-ID.
    db.run(
        "INSERT INTO email_references (id, account_key, fallback_fingerprint, identity_method, created_at, "
        "updated_at) VALUES (?, 'acct', 'print', 'composite_fingerprint', 9999, 0)",
        {email(6)});
    EXPECT_EQ(runner().migrate(db).toVersion, Migrations::latestVersion());
    const auto kept = db.query("SELECT email_reference_id, created_at FROM email_undated ORDER BY created_at",
                               {}, [](const SQLiteDatabase::Row& row) {
                                   return std::pair{row.text(0).value_or(QString()), row.integer(1)};
                               });
    // Left out are the two dated emails, created at 9000 and 9004, and the one without a
    // Message-ID at 9999. The id with lower-case letters is expected in upper case, so the entry
    // has to follow the mended id.
    const std::vector<std::pair<QString, std::int64_t>> expected{
        {email(2), 9001}, {email(3), 9002}, {QStringLiteral("ABCDEF00-0000-4000-8000-000000000004"), 9003}};
    EXPECT_EQ(kept, expected);
}

TEST_F(MigrationTest, NewerFileIsRefusedAndLeftByteIdentical) {
    {
        // The inner scope closes the connection, so everything is in the file before its bytes are
        // read.
        SQLiteDatabase db(databasePath());
        test::migrateFresh(db);
        // One above the latest version, as a newer program would have left it.
        db.exec(QStringLiteral("PRAGMA user_version = %1").arg(Migrations::latestVersion() + 1));
    }
    QFile file(databasePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    {
        SQLiteDatabase db(databasePath());
        // The error carries the version found first and the highest supported one second.
        EXPECT_EQ(migrationErrorOf(runner(), db),
                  MigrationError::unsupportedFutureSchema(Migrations::latestVersion() + 1,
                                                          Migrations::latestVersion()));
    }
    // Opened again to read from the start. Equal bytes show that the refusal came before anything
    // was written, including settings that SQLite stores in the file.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    EXPECT_FALSE(QFileInfo::exists(backups()));
}

// Files of every era, built in code, reach the latest version with every row and a
// verified copy of themselves as they were.
TEST_F(MigrationTest, OldFilesKeepTheirRowsAndLeaveAVerifiedCopy) {
    for (int version : {1, 5, 8, 11, 12, 13, 14, 15}) {
        SCOPED_TRACE(version);
        // A folder for each version, so that Backups holds a single copy and the exact listing
        // below can work.
        test::TemporaryFolder home;
        const QString path = home.file("vantel.sqlite");
        SQLiteDatabase db(path);
        OldSchemaFixtures::build(db, version);
        // Counted before the upgrade and used twice: against the migrated file and against the
        // copy.
        const SafetyCopies::RowCounts before = SafetyCopies::tableRowCounts(db);

        const MigrationReport report = MigrationRunner::forDatabase(path, clock).migrate(db);
        // The name is made of the version the file had and the clock's second, for example
        // pre-migration-v5-1700000000.sqlite.
        const QString copyName = QStringLiteral("pre-migration-v%1-1700000000.sqlite").arg(version);
        EXPECT_EQ(report,
                  (MigrationReport{version, Migrations::latestVersion(), home.file("Backups/" + copyName)}));

        const SafetyCopies::RowCounts after = SafetyCopies::tableRowCounts(db);
        expectRowsKept(db, before, after);
        EXPECT_EQ(db.foreignKeyViolations(), 0);
        EXPECT_EQ(test::integrityCheck(db), "ok");
        EXPECT_EQ(test::count(db, "email_references WHERE identity_method = 'composite_fingerprint'"), 1);
        // From version 5 on, the item and the custom stage are looked up through one join, which
        // finds a row only if both are in the built-in tracker.
        if (version >= 5) {
            EXPECT_EQ(
                db.scalarInt("SELECT COUNT(*) FROM applications a JOIN custom_stages s ON s.tracker_id ="
                             " a.tracker_id WHERE a.id = ? AND s.id = ? AND a.tracker_id = ?",
                             {OldSchemaFixtures::item, OldSchemaFixtures::stage, builtInTracker}),
                1);
        }
        // Changes queued before the upgrade must still be waiting afterwards, or they would not
        // reach the team.
        if (version >= 12) {
            EXPECT_GE(test::count(db, "sync_outbox"), 2);
        }

        // The copy is alone in the folder: no journal or temporary file is left beside it.
        EXPECT_EQ(filesIn(home.file("Backups")), QStringList{copyName});
        // The copy holds the same mail data as the database, so the folder and the file are open
        // to the owner alone.
        EXPECT_EQ(modeOf(home.file("Backups")), 0700);
        EXPECT_EQ(modeOf(*report.safetyCopyPath), 0600);
        SQLiteDatabase copy(*report.safetyCopyPath, true);
        // The copy is still at the old version with the old rows, which is what makes it a way
        // back.
        EXPECT_EQ(test::userVersion(copy), version);
        EXPECT_EQ(SafetyCopies::tableRowCounts(copy), before);
    }
}

TEST_F(MigrationTest, ASecondCopyInTheSameSecondGetsACounter) {
    // Three databases in one folder share its Backups folder, and the clock stands still, so all
    // three copies ask for the same name.
    for (const QString name : {"a.sqlite", "b.sqlite", "c.sqlite"}) {
        SQLiteDatabase db(folder.file(name));
        OldSchemaFixtures::build(db, 5);
        MigrationRunner::forDatabase(folder.file(name), clock).migrate(db);
    }
    // The first copy has the plain name and the next ones end in -2 and -3. They are listed first
    // because a hyphen sorts before a dot.
    EXPECT_EQ(filesIn(backups()),
              (QStringList{"pre-migration-v5-1700000000-2.sqlite", "pre-migration-v5-1700000000-3.sqlite",
                           "pre-migration-v5-1700000000.sqlite"}));
}

// Each upgrade keeps the newest few pre-migration copies and removes the older ones with
// their side files; the newest by schema version and copies of other kinds stay.
TEST_F(MigrationTest, UpgradesKeepOnlyTheNewestPreMigrationCopies) {
    ASSERT_TRUE(QDir().mkpath(backups()));
    // mkpath leaves the mode to the umask, so the folder is given the owner-only mode that the
    // runner uses for one it makes itself.
    ASSERT_EQ(::chmod(QFile::encodeName(backups()).constData(), 0700), 0);
    // Seven copies, two more than are kept, even before the upgrade adds its own.
    QStringList old;
    for (int second = 1000; second <= 1006; ++second)
        old << QStringLiteral("pre-migration-v5-%1.sqlite").arg(second);
    // The v15 copy is the oldest by time, 500, but the newest by schema version, and stays for
    // that reason. The other two are not pre-migration copies and are not counted.
    const QStringList others{"pre-migration-v15-500.sqlite", "pre-restore-100.sqlite", "notes.txt"};
    // The side file belongs to the oldest copy and has to go together with it.
    for (const QString& name : old + others + QStringList{"pre-migration-v5-1000.sqlite-wal"}) {
        QFile file(backups() + '/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The contents are no database, so choosing what to remove must work from the names alone.
        file.write("x");
    }
    {
        SQLiteDatabase db(databasePath());
        OldSchemaFixtures::build(db, 5);
        runner().migrate(db);
    }
    // The new copy and the four from 1003 to 1006 make five, so 1000, 1001 and 1002 go. The v15
    // copy is kept on top of these.
    QStringList expected = old.mid(3) + others + QStringList{"pre-migration-v5-1700000000.sqlite"};
    expected.sort();
    EXPECT_EQ(filesIn(backups()), expected);

    // Upgrade after upgrade, the folder holds no more than that.
    for (int round = 0; round < 7; ++round) {
        // Each round starts over with a version 5 file. The clock moves on ten seconds, so the
        // copy gets a new second in its name and not a counter.
        QFile::remove(databasePath());
        clock.advance(std::chrono::seconds(10));
        SQLiteDatabase db(databasePath());
        OldSchemaFixtures::build(db, 5);
        ASSERT_TRUE(runner().migrate(db).safetyCopyPath);
        const SafetyCopyInventory listed = SafetyCopies::inventory(backups());
        const auto kept = std::count_if(listed.copies.begin(), listed.copies.end(), [](const SafetyCopy& c) {
            return c.kind == SafetyCopy::Kind::preMigration;
        });
        EXPECT_EQ(static_cast<std::size_t>(kept),
                  SafetyCopies::keptPerKind + 1);  // the newest five and the newest by version
    }
    EXPECT_TRUE(QFileInfo::exists(backups() + "/pre-migration-v15-500.sqlite"));
    EXPECT_TRUE(QFileInfo::exists(backups() + "/pre-restore-100.sqlite"));
    // Seven rounds of ten seconds end at 1700000070. The five newest are then 1700000030 to
    // 1700000070, so the copy from before the rounds is gone.
    EXPECT_TRUE(QFileInfo::exists(backups() + "/pre-migration-v5-1700000070.sqlite"));
    EXPECT_FALSE(QFileInfo::exists(backups() + "/pre-migration-v5-1700000000.sqlite"));
}

TEST_F(MigrationTest, BuiltInTrackerIsRenamedOnlyWhenUntouchedAndTheNameIsFree) {
    struct Case {
        const char* what;
        const char* atVersion13;
        const char* expected;
    };
    // An empty statement leaves the tracker as version 13 made it. In the last case another
    // tracker has the new name in capitals; names are compared without regard to case, so the
    // built-in one keeps its old name.
    const std::vector<Case> cases{
        {"untouched", "", "Applications"},
        {"renamed by the user", "UPDATE trackers SET name = 'My jobs' WHERE kind = 'internships'", "My jobs"},
        {"the name is taken in another case",
         "INSERT INTO trackers VALUES ('T2', 'APPLICATIONS', 'custom', 1, 0, NULL)", "Internships"},
    };
    for (const Case& c : cases) {
        test::TemporaryFolder home;
        SQLiteDatabase db(home.file("vantel.sqlite"));
        // Stops at version 13, where the tracker still has its old name and a user's change can be
        // put in before the rename runs.
        MigrationRunner upTo13;
        upTo13.migrations = firstMigrations(13);
        upTo13.migrate(db);
        if (*c.atVersion13) db.exec(c.atVersion13);
        MigrationRunner().migrate(db);
        const auto name = db.query("SELECT name FROM trackers WHERE id = ?", {builtInTracker},
                                   [](const SQLiteDatabase::Row& row) { return row.text(0).value_or(""); });
        EXPECT_EQ(name, std::vector<QString>{c.expected}) << c.what;
    }
}

TEST_F(MigrationTest, ListNotNumberedOneToNIsRefusedBeforeReadingTheFile) {
    MigrationRunner gap;
    // Versions 1, 2 and 4: the gap is what has to be refused.
    gap.migrations = {Migrations::all()[0], Migrations::all()[1], Migrations::all()[3]};
    SQLiteDatabase db(databasePath());
    db.close();  // reading the file would fail with "database is closed"
    EXPECT_EQ(migrationErrorOf(gap, db), MigrationError::invalidMigrationList());
}

TEST_F(MigrationTest, FailingVersionRollsBackWhollyAndKeepsEarlierVersions) {
    SQLiteDatabase db(databasePath());
    OldSchemaFixtures::build(db, 8);
    MigrationRunner failing = runner();
    // Index 10 is version 11. The statement goes at the end, so the version's own work has been
    // done by the time it fails and there is something to roll back.
    failing.migrations[10].statements.append("INSERT INTO no_such_table VALUES (1)");

    // Names the version that failed along with SQLite's own error, where code 1 is the general
    // SQLITE_ERROR.
    EXPECT_EQ(migrationErrorOf(failing, db),
              MigrationError::failed(11, SQLiteError(1, "no such table: no_such_table")));
    // Versions 9 and 10 were committed one by one and stay; version 11 is undone as a whole,
    // including its new tables and the added column.
    EXPECT_EQ(test::userVersion(db), 10);
    EXPECT_EQ(
        test::count(db, "sqlite_master WHERE name IN ('item_checklist', 'tracker_fields', 'item_events')"),
        0);
    EXPECT_EQ(test::count(db, "pragma_table_info('applications') WHERE name = 'archived_at'"), 0);
    EXPECT_EQ(test::count(db, "reply_snippets"), 0);  // version 10 stayed
    // Enforcement has to be switched on again on the failure path as well, or the open connection
    // would go on without it.
    EXPECT_EQ(db.scalarInt("PRAGMA foreign_keys"), 1);

    const QString copyPath = backups() + "/pre-migration-v8-1700000000.sqlite";
    // The copy was made before version 9 ran, so it still holds version 8 and not the state the
    // failure left.
    SQLiteDatabase copy(copyPath, true);
    EXPECT_EQ(test::userVersion(copy), 8);
    EXPECT_EQ(test::integrityCheck(copy), "ok");
}

TEST_F(MigrationTest, VersionsMustKeepRowsAndAddNoForeignKeyViolations) {
    // Puts the real version 1 in front of a made-up version 2 that runs the given statement, with
    // or without leave to remove rows.
    auto withVersion2 = [](const QString& statement, bool mayRemoveRows = false) {
        MigrationRunner runner;
        runner.migrations = firstMigrations(1);
        runner.migrations.push_back({2, "test", {statement}, mayRemoveRows});
        return runner;
    };
    struct Case {
        const char* what;
        QString statement;
        bool mayRemoveRows;
        std::optional<MigrationError> error;
    };
    // Losing a row is an error unless the version declares it, while dropping a whole table
    // passes. The insert with a missing email gets through its statement and is caught by the
    // check at the end, hence verificationFailed and not an SQLite error.
    const std::vector<Case> cases{
        {"deletes a row", "DELETE FROM notes WHERE id = 'N2'", false, MigrationError::verificationFailed(2)},
        {"deletes a row, allowed", "DELETE FROM notes WHERE id = 'N2'", true, std::nullopt},
        {"drops a whole table", "DROP TABLE notes", false, std::nullopt},
        {"adds a foreign-key violation", "INSERT INTO notes VALUES ('N3', 'E-NONE', 'x', 0, 0)", false,
         MigrationError::verificationFailed(2)},
        {"keeps the violation already there", "CREATE TABLE extra (x)", false, std::nullopt},
        // A log that prunes itself as a version's writes add to it loses no data.
        {"a log prunes itself", "DELETE FROM change_log WHERE seq = 1", false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TemporaryFolder home;
        SQLiteDatabase db(home.file("vantel.sqlite"));
        MigrationRunner version1;
        version1.migrations = firstMigrations(1);
        version1.migrate(db);
        // Enforcement is switched off for a moment to plant the orphan N1. That violation exists
        // before version 2 and must not be held against it; the one added by N3 must.
        db.exec(
            "INSERT INTO email_references VALUES ('E1', NULL, 'm', NULL, 'rfc_message_id', 0, 0);"
            "INSERT INTO notes VALUES ('N2', 'E1', 'x', 0, 0);"
            "PRAGMA foreign_keys = OFF;"
            "INSERT INTO notes VALUES ('N1', 'E-GONE', 'orphan', 0, 0);"
            "PRAGMA foreign_keys = ON;"
            "CREATE TABLE change_log (seq INTEGER PRIMARY KEY, source INTEGER NOT NULL, ref TEXT);"
            "INSERT INTO change_log (source) VALUES (0), (0);");
        const MigrationRunner runner = withVersion2(c.statement, c.mayRemoveRows);
        if (c.error) {
            EXPECT_EQ(migrationErrorOf(runner, db), *c.error);
            // Version 1 with both notes in place shows that the refused version was rolled back,
            // not merely reported.
            EXPECT_EQ(test::userVersion(db), 1);
            EXPECT_EQ(test::count(db, "notes"), 2);
        } else {
            runner.migrate(db);
            EXPECT_EQ(test::userVersion(db), 2);
        }
    }
}

TEST_F(MigrationTest, CopyThatCannotBeMadeOrVerifiedStopsBeforeAnyVersionRuns) {
    struct Case {
        const char* what;
        // Receives the runner to prepare and the path of its database, before migrate is called.
        std::function<void(MigrationRunner&, const QString&)> arrange;
        MigrationError::Case expected;
    };
    // The hook runs once the copy is written and before it is checked, so the first three cases
    // end as unverified. In the last one the copy cannot be written at all, which is a different
    // error.
    const std::vector<Case> cases{
        {"the hook fails",
         [](MigrationRunner& runner, const QString&) {
             // An ordinary exception from the hook has to come out as a MigrationError, or
             // migrationErrorOf would not catch it.
             runner.copyWrittenHook = [](const QString&) { throw std::runtime_error("hook"); };
         },
         MigrationError::Case::preMigrationBackupUnverified},
        {"another connection commits during the copy",
         [](MigrationRunner& runner, const QString& path) {
             // A second connection changes the database after it was copied, so the copy no longer
             // matches its source.
             runner.copyWrittenHook = [path](const QString&) {
                 SQLiteDatabase other(path);
                 other.exec("INSERT INTO tags VALUES ('T9', 'Late', 'late', NULL, 0, 0)");
             };
         },
         MigrationError::Case::preMigrationBackupUnverified},
        {"the copy is damaged",
         [](MigrationRunner& runner, const QString&) {
             // Removes rows from the copy. The file is still a sound database, so comparing its
             // contents is what finds the loss.
             runner.copyWrittenHook = [](const QString& copy) {
                 SQLiteDatabase damage(copy);
                 damage.exec("DELETE FROM tags");
             };
         },
         MigrationError::Case::preMigrationBackupUnverified},
        {"the copies folder is a file",
         [](MigrationRunner& runner, const QString&) {
             // Creates a plain file under the name of the folder, so the folder cannot be made.
             QFile(*runner.backupDirectory).open(QIODevice::WriteOnly);
         },
         MigrationError::Case::preMigrationBackupFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TemporaryFolder home;
        const QString path = home.file("vantel.sqlite");
        SQLiteDatabase db(path);
        OldSchemaFixtures::build(db, 5);
        MigrationRunner runner = MigrationRunner::forDatabase(path, clock);
        c.arrange(runner, path);

        const MigrationError error = migrationErrorOf(runner, db);
        EXPECT_EQ(error.which(), c.expected);
        if (c.expected == MigrationError::Case::preMigrationBackupUnverified) {
            EXPECT_EQ(error.version(), 6) << "the first pending version";
            // A copy that failed its check is removed, so nobody can later take it for a good one.
            EXPECT_EQ(filesIn(home.file("Backups")), QStringList());
        } else {
            EXPECT_FALSE(error.description().isEmpty());
        }
        // Without a verified copy no version may run, and the file stays at 5.
        EXPECT_EQ(test::userVersion(db), 5);
    }
}

// The committed files were written by vantel-schema-fixtures from the statements as they
// stood; a later edit of an old version's statements shows here.
TEST_F(MigrationTest, CommittedOldFilesMatchTheirVersionsAndMigrate) {
    for (int version : {1, 5, 8, 13, 15}) {
        SCOPED_TRACE(version);
        const QString name = QStringLiteral("notes-v%1.sqlite").arg(version);
        const QString path = folder.file(name);
        // Works on a copy, because migrating changes the file and the committed one has to stay as
        // it is.
        ASSERT_TRUE(QFile::copy(QStringLiteral(VANTEL_DATABASE_FIXTURES "/") + name, path));
        // QFile::copy carries the source's permissions over, and a read-only source tree would
        // give a file that cannot be migrated.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);

        test::TemporaryFolder scratch;
        SQLiteDatabase built(scratch.file("built.sqlite"));
        // Builds the same version from the statements as they are now, to compare with the file
        // written from the earlier ones.
        OldSchemaFixtures::build(built, version);

        SQLiteDatabase db(path);
        EXPECT_EQ(schemaOf(db), schemaOf(built));
        const SafetyCopies::RowCounts before = SafetyCopies::tableRowCounts(db);
        EXPECT_EQ(before, SafetyCopies::tableRowCounts(built));

        const MigrationReport report = MigrationRunner::forDatabase(path, clock).migrate(db);
        EXPECT_EQ(report.toVersion, Migrations::latestVersion());
        EXPECT_TRUE(report.safetyCopyPath.has_value());
        const SafetyCopies::RowCounts after = SafetyCopies::tableRowCounts(db);
        expectRowsKept(db, before, after);
        EXPECT_EQ(db.foreignKeyViolations(), 0);
        EXPECT_EQ(test::integrityCheck(db), "ok");
        test::TemporaryFolder fresh;
        SQLiteDatabase latest(fresh.file("latest.sqlite"));
        test::migrateFresh(latest);
        // A file upgraded from an old version and one created new must end with the same schema
        // text. A difference here means that behaviour would depend on a file's history.
        EXPECT_EQ(schemaOf(db), schemaOf(latest));
    }
}

// A file of the version before emails had one set of tags and one status, as the note
// window and Home left it: each note's tags and status join its email's, a status set later
// wins (an equal time keeps the email's), nothing is dropped, and readers of the search log
// hear of every email that changed.
TEST_F(MigrationTest, NoteTagsAndStatusJoinTheirEmailsAndTheLaterStatusWins) {
    using namespace OldSchemaFixtures;
    const QString path = folder.file("notes-v15.sqlite");
    ASSERT_TRUE(QFile::copy(QStringLiteral(VANTEL_DATABASE_FIXTURES "/notes-v15.sqlite"), path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    SQLiteDatabase db(path);
    // Makes sure there is something to move; otherwise the zeros checked after the upgrade would
    // prove nothing.
    ASSERT_EQ(test::count(db, "note_tags"), 4);
    ASSERT_EQ(test::count(db, "note_status"), 3);
    // Taken before the upgrade, to show at the end that moving tags and statuses queued nothing
    // for a team.
    const std::int64_t outbox = test::count(db, "sync_outbox");
    // The highest entry so far. The checks below look at entries after it, so what the file had
    // logged earlier does not count.
    const std::int64_t logged = db.scalarInt("SELECT COALESCE(MAX(seq), 0) FROM search_log").value_or(0);

    EXPECT_EQ(MigrationRunner::forDatabase(path, clock).migrate(db).toVersion, Migrations::latestVersion());

    EXPECT_EQ(test::count(db, "note_tags"), 0);
    EXPECT_EQ(test::count(db, "note_status"), 0);
    // Gives each tag as its name and the time it was added, for example Urgent@ followed by the
    // time, so a changed time shows as well as a missing tag.
    const auto tagsOf = [&](const char* email) {
        // Tag ids are read by name: the last version's mending gives 'T1' and 'T2' UUIDs.
        return db.query(
            "SELECT t.name || '@' || et.added_at FROM email_tags et JOIN tags t ON t.id = et.tag_id"
            " WHERE et.email_reference_id = ? ORDER BY t.name",
            {email}, [](const SQLiteDatabase::Row& row) { return row.text(0).value_or(""); });
    };
    const QString atText = QString::number(at);
    EXPECT_EQ(tagsOf(rfcEmail), (std::vector<QString>{"Urgent@" + atText}));
    // The two tags keep different times, 1000 apart, so the join carries over when a tag was added
    // and does not stamp one time on them.
    EXPECT_EQ(tagsOf(taggedEmail),
              (std::vector<QString>{"Contract@" + QString::number(at - 1000), "Urgent@" + atText}));
    EXPECT_EQ(tagsOf(noteOnlyEmail), (std::vector<QString>{"Contract@" + QString::number(at + 5)}));

    // Puts the status, the due date or a dash, and both times into one text, so that a row mixed
    // from the two sides cannot pass.
    const auto statusOf = [&](const char* email) {
        return db.query(
            "SELECT status || ' ' || COALESCE(due_on, '-') || ' ' || since || ' ' || updated_at FROM "
            "email_status"
            " WHERE email_reference_id = ?",
            {email}, [](const SQLiteDatabase::Row& row) { return row.text(0).value_or(""); });
    };
    // The same time on both sides: the email's own status stays.
    EXPECT_EQ(statusOf(rfcEmail), (std::vector<QString>{"waiting - " + atText + " " + atText}));
    // The note's status was set later than the email's.
    const QString later = QString::number(at + 10);
    // The later status at plus 10 replaces the whole row: its due date and both of its times come
    // along with it.
    EXPECT_EQ(statusOf(taggedEmail), (std::vector<QString>{"done 2024-06-01 " + later + " " + later}));
    const QString noteOnly = QString::number(at + 20);
    // This email's status also arrives complete, with the due date and the time at plus 20.
    EXPECT_EQ(statusOf(noteOnlyEmail),
              (std::vector<QString>{"waiting 2024-07-01 " + noteOnly + " " + noteOnly}));

    // At least one entry and not exactly one, since a tag and a status moving to the same email
    // may each log it.
    EXPECT_GE(test::count(db, "search_log WHERE seq > ? AND kind = 0 AND ref = ?", {logged, taggedEmail}), 1);
    EXPECT_GE(test::count(db, "search_log WHERE seq > ? AND kind = 0 AND ref = ?", {logged, noteOnlyEmail}),
              1);
    // Tags and statuses of emails are not shared with a team: the outbox is as it was.
    EXPECT_EQ(test::count(db, "sync_outbox"), outbox);
    EXPECT_EQ(db.foreignKeyViolations(), 0);
}

}  // namespace
