/*
 * Exercises SQLiteDatabase and writeTransaction against real files in a temporary folder. Besides
 * results and error codes, many tests look through the raw handle at what a call leaves behind:
 * statements still being stepped, values still bound, or a transaction still open. That matters
 * because statements are kept and reused by their text, so a leftover would leak into a later
 * call. Tests on the log, on snapshots and on schema changes open a second connection to the same
 * path.
 */
#include "Notes/Database/SQLiteDatabase.h"
#include "Notes/Database/WriteTransaction.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

using namespace vantel;

namespace {

class SQLiteDatabaseTest : public ::testing::Test {
protected:
    test::TemporaryFolder folder;
    // Only a name until a test opens it; it must stay below folder, which its initializer uses.
    QString path = folder.file("db.sqlite");
};

// Runs f and hands back the SQLiteError it threw, so a test can compare code and message.
// Exceptions of other types pass through.
template <typename F>
SQLiteError errorOf(F&& f) {
    try {
        f();
    } catch (const SQLiteError& error) {
        return error;
    }
    // Records the failure without ending the test; the -1 returned next matches no code the tests
    // expect.
    ADD_FAILURE() << "expected an SQLiteError";
    return SQLiteError(-1, "none");
}

// No statement of the connection is being stepped or holds a bound value.
bool noStatementInUse(sqlite3* db) {
    for (sqlite3_stmt* statement = sqlite3_next_stmt(db, nullptr); statement;
         statement = sqlite3_next_stmt(db, statement)) {
        if (sqlite3_stmt_busy(statement)) return false;
        // The text belongs to the caller and must go back through sqlite3_free. It is null when
        // memory runs out, which then counts as still bound. Numbers expand without quotes, so a
        // leftover number goes unnoticed, and a statement with parameters that also has a quoted
        // literal of its own would be reported as in use.
        char* expanded = sqlite3_expanded_sql(statement);
        // Unbound parameters expand to NULL; a bound text or blob shows quoted.
        const bool unbound = expanded && !QByteArray(expanded).contains('\'');
        sqlite3_free(expanded);
        if (sqlite3_bind_parameter_count(statement) > 0 && !unbound) return false;
    }
    return true;
}

// Counts the statements SQLite holds for the connection, kept ones included, whether or not they
// are running.
int statementCount(sqlite3* db) {
    int count = 0;
    for (sqlite3_stmt* s = sqlite3_next_stmt(db, nullptr); s; s = sqlite3_next_stmt(db, s)) ++count;
    return count;
}

QString textOf(SQLiteDatabase& db, const QString& sql) {
    // A NULL comes back as the text <null>; a query without rows makes at(0) throw
    // std::out_of_range.
    return db.query(sql, {}, [](const SQLiteDatabase::Row& row) { return row.text(0).value_or("<null>"); })
        .at(0);
}

}  // namespace

TEST_F(SQLiteDatabaseTest, EveryOperationOnAClosedConnectionFailsWithCode21) {
    SQLiteDatabase db(path);
    db.close();
    db.close();  // a second close does nothing
    // 21 is SQLITE_MISUSE. The same code and message are expected from each operation below,
    // whatever it would have returned.
    const SQLiteError closed(21, "database is closed");
    EXPECT_EQ(errorOf([&] { db.exec("SELECT 1"); }), closed);
    EXPECT_EQ(errorOf([&] { db.run("SELECT 1"); }), closed);
    EXPECT_EQ(errorOf([&] { db.scalarInt("SELECT 1"); }), closed);
    EXPECT_EQ(errorOf([&] { db.query("SELECT 1", {}, [](const auto&) { return 0; }); }), closed);
    EXPECT_EQ(errorOf([&] { db.foreignKeyViolations(); }), closed);
    EXPECT_EQ(errorOf([&] { db.checkpointTruncate(); }), closed);
    EXPECT_EQ(closed.description(), "SQLite error 21: database is closed");
}

TEST_F(SQLiteDatabaseTest, ReadWriteOpenSetsThePragmas) {
    SQLiteDatabase db(path);
    EXPECT_TRUE(QFile::exists(path));
    // Most of these settings belong to the connection and aren't stored in the file, so they have
    // to be read back through the connection that was opened.
    EXPECT_EQ(db.scalarInt("PRAGMA foreign_keys"), 1);
    EXPECT_EQ(db.scalarInt("PRAGMA trusted_schema"), 0);
    EXPECT_EQ(db.scalarInt("PRAGMA secure_delete"), 1);
    // 2 is FULL: the log is synced at each commit.
    EXPECT_EQ(db.scalarInt("PRAGMA synchronous"), 2);
    EXPECT_EQ(textOf(db, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(db.scalarInt("PRAGMA busy_timeout"), 2000);
}

TEST_F(SQLiteDatabaseTest, ReadOnlyOpenSetsOnlyTrustedSchemaAndNeverCreates) {
    {
        SQLiteDatabase writer(path);
        // The read-write open left the file in WAL mode, which is stored in the file. Going back
        // to DELETE here lets the reader's answer below show that a read-only open doesn't change
        // the journal mode.
        writer.exec("PRAGMA journal_mode = DELETE; CREATE TABLE t(x)");
    }
    SQLiteDatabase reader(path, /*readOnly=*/true);
    EXPECT_EQ(reader.scalarInt("PRAGMA trusted_schema"), 0);
    EXPECT_EQ(reader.scalarInt("PRAGMA foreign_keys"), 0);
    EXPECT_EQ(textOf(reader, "PRAGMA journal_mode"), "delete");
    EXPECT_EQ(errorOf([&] { reader.run("INSERT INTO t VALUES (1)"); }).code(), SQLITE_READONLY);

    const QString missing = folder.file("missing.sqlite");
    // The constructor throws, so there is no connection to close; the check after it makes sure
    // the failed open didn't leave an empty file.
    const SQLiteError error = errorOf([&] { SQLiteDatabase db(missing, true); });
    EXPECT_EQ(error.code(), SQLITE_CANTOPEN);
    EXPECT_FALSE(QFile::exists(missing));
}

TEST_F(SQLiteDatabaseTest, OpenBelowARegularFileFails) {
    QFile file(folder.file("plain"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The parent of the path is a regular file, so SQLite can neither find nor create the database
    // there.
    const SQLiteError error = errorOf([&] { SQLiteDatabase db(folder.file("plain/db.sqlite")); });
    EXPECT_EQ(error.code(), SQLITE_CANTOPEN);
    EXPECT_FALSE(error.message().isEmpty());
}

TEST_F(SQLiteDatabaseTest, EmptyTextAndEmptyBytesBindAsValuesNotNull) {
    SQLiteDatabase db(path);
    db.exec(
        "CREATE TABLE t(s TEXT NOT NULL, b BLOB NOT NULL);"
        "CREATE TABLE checked(b BLOB NOT NULL CHECK(length(b) > 0))");
    // Both are null Qt objects, not merely empty ones. SQLite binds a null data pointer as NULL,
    // which the NOT NULL columns would refuse, so the binding has to supply a real empty value.
    db.run("INSERT INTO t VALUES (?, ?)", {QString(), QByteArray()});
    const auto rows =
        db.query("SELECT typeof(s), length(s), typeof(b), length(b) FROM t", {}, [](const auto& row) {
            return row.text(0).value() + "/" + QString::number(*row.int64(1)) + "/" + row.text(2).value() +
                   "/" + QString::number(*row.int64(3));
        });
    EXPECT_EQ(rows, std::vector<QString>{"text/0/blob/0"});
    // A blob of length 0 fails length(b) > 0, and the error carries the primary constraint code.
    EXPECT_EQ(errorOf([&] { db.run("INSERT INTO checked VALUES (?)", {QByteArray()}); }).code(),
              SQLITE_CONSTRAINT);

    const auto read = db.query("SELECT s, b FROM t", {},
                               [](const auto& row) { return std::pair(row.text(0), row.blob(1)); });
    // SQLite returns a null pointer for a blob of zero length, so a reader that went by the
    // pointer alone would mistake it for NULL. Present but empty and absent must stay distinct.
    ASSERT_TRUE(read.at(0).first && read.at(0).second);
    EXPECT_TRUE(read.at(0).first->isEmpty());
    EXPECT_TRUE(read.at(0).second->isEmpty());
}

TEST_F(SQLiteDatabaseTest, ValuesRoundTripAndNullsReadAsAbsent) {
    SQLiteDatabase db(path);
    // Columns without a type have no conversion applied, so each value is stored with the type it
    // was bound with.
    db.exec("CREATE TABLE t(s, i, b, n)");
    // The explicit length of 3 keeps the leading zero byte; without it the array would end there
    // and be empty.
    const QByteArray bytes("\x00\x01\xff", 3);
    db.run("INSERT INTO t VALUES (?, ?, ?, ?)",
           {SQLValue::text("é ✓ 😀"), SQLValue::int64(-9'000'000'000'000'000'000), SQLValue::blob(bytes),
            SQLValue::null()});
    db.query("SELECT s, i, b, n FROM t", {}, [&](const SQLiteDatabase::Row& row) {
        EXPECT_EQ(row.text(0), QString("é ✓ 😀"));
        // Far outside 32 bits and close to the lower end of 64, about -9.22e18, so a narrowing
        // anywhere on the way would show.
        EXPECT_EQ(row.int64(1), -9'000'000'000'000'000'000);
        EXPECT_EQ(row.blob(2), bytes);
        EXPECT_EQ(row.text(3), std::nullopt);
        EXPECT_EQ(row.blob(3), std::nullopt);
        EXPECT_EQ(row.int64(3), std::nullopt);
        // The mapper has to return something, as query collects one result per row.
        return 0;
    });
}

TEST_F(SQLiteDatabaseTest, InvalidUtf8ReadsWithReplacementCharacters) {
    SQLiteDatabase db(path);
    db.exec("CREATE TABLE t(s)");
    // The bytes are a, FF and b. FF can't occur in UTF-8, and the cast stores the bytes unchecked,
    // so the replacement has to happen on reading.
    db.exec("INSERT INTO t VALUES (CAST(X'61FF62' AS TEXT))");
    EXPECT_EQ(textOf(db, "SELECT s FROM t"), QString("a\uFFFDb"));
}

TEST_F(SQLiteDatabaseTest, ScalarIntTakesTheFirstRow) {
    SQLiteDatabase db(path);
    db.exec("CREATE TABLE t(x); INSERT INTO t VALUES (NULL), (7)");
    EXPECT_EQ(db.scalarInt("SELECT x FROM t WHERE 0"), std::nullopt);
    // A first row holding NULL and no row at all give the same absent answer; the 7 in the second
    // row isn't searched for.
    EXPECT_EQ(db.scalarInt("SELECT x FROM t ORDER BY rowid"), std::nullopt);
    EXPECT_EQ(db.scalarInt("SELECT x FROM t ORDER BY rowid DESC"), 7);
    EXPECT_EQ(db.scalarInt("SELECT ? + 1", {41}), 42);
}

TEST_F(SQLiteDatabaseTest, AMapperThatThrowsLeavesNoResultAndNoStatement) {
    SQLiteDatabase db(path);
    db.exec("CREATE TABLE t(x); INSERT INTO t VALUES (1), (2), (3), (4)");
    int calls = 0;
    EXPECT_THROW(db.query("SELECT x FROM t", {},
                          [&](const SQLiteDatabase::Row& row) {
                              // The third of four rows is the point: the statement is in mid-step
                              // when the exception leaves query, so it has to be reset during
                              // unwinding or it would stay busy and hold its read open.
                              if (++calls == 3) throw std::logic_error("third row");
                              return row.int64(0).value();
                          }),
                 std::logic_error);
    EXPECT_EQ(calls, 3);
    EXPECT_TRUE(noStatementInUse(db.handle()));
    // The statement kept after the failure starts from its first row again.
    EXPECT_EQ(db.scalarInt("SELECT x FROM t"), 1);
}

TEST_F(SQLiteDatabaseTest, OnlyExecRunsEveryStatementOfAText) {
    SQLiteDatabase db(path);
    db.exec("CREATE TABLE t(x)");
    const QString two = "INSERT INTO t VALUES (1); INSERT INTO t VALUES (2)";
    // Only the first statement runs: one row changed, and the count below is 1, not 2.
    EXPECT_EQ(db.run(two), 1);
    EXPECT_EQ(db.scalarInt("SELECT count(*) FROM t"), 1);
    // query also stops after the first statement. The INSERT still takes effect although it yields
    // no rows for the mapper, which brings the count to 2; exec then runs both and makes it 4.
    db.query(two, {}, [](const auto&) { return 0; });
    EXPECT_EQ(db.scalarInt("SELECT count(*) FROM t"), 2);
    db.exec(two);
    EXPECT_EQ(db.scalarInt("SELECT count(*) FROM t"), 4);
}

TEST_F(SQLiteDatabaseTest, FailuresKeepSqlitesPrimaryCodeAndMessage) {
    SQLiteDatabase db(path);
    db.exec("CREATE TABLE t(name_key TEXT UNIQUE)");
    db.run("INSERT INTO t VALUES ('a')");
    struct Case {
        const char* sql;
        int code;
        const char* messagePart;
    };
    // A text that is only a comment compiles to no statement at all. SQLite doesn't call that an
    // error, yet run reports one, with code 0.
    const Case cases[] = {
        {"INSERT INTO t VALUES ('a')", 19, "name_key"},  // primary code, never extended (2067)
        {"", 0, ""},
        {"-- only a comment", 0, ""},
        {"SELEC 1", SQLITE_ERROR, "syntax error"},
        {"SELECT * FROM missing", SQLITE_ERROR, "no such table"},
    };
    for (const Case& c : cases) {
        const SQLiteError error = errorOf([&] { db.run(c.sql); });
        EXPECT_EQ(error.code(), c.code) << c.sql;
        EXPECT_TRUE(error.message().contains(c.messagePart))
            << c.sql << " -> " << error.message().toStdString();
    }
    EXPECT_EQ(errorOf([&] { db.exec("INSERT INTO t VALUES ('a')"); }).code(), 19);
    // There is one parameter and two values, so binding the second is out of range. The 1 bound
    // before it must be cleared again as well.
    EXPECT_EQ(errorOf([&] { db.run("SELECT ?", {1, 2}); }).code(), SQLITE_RANGE);
    EXPECT_TRUE(noStatementInUse(db.handle()));
    // A kept statement that failed runs again as new.
    EXPECT_EQ(errorOf([&] { db.run("INSERT INTO t VALUES ('a')"); }).code(), 19);
    EXPECT_EQ(db.run("INSERT INTO t VALUES ('b')"), 1);
}

TEST_F(SQLiteDatabaseTest, ForeignKeyViolationsCountsRows) {
    SQLiteDatabase db(path);
    // Enforcement is switched off so that rows without a parent can be inserted. Switching it on
    // again doesn't check existing rows, so both orphans stay and are counted as 2.
    db.exec(
        "CREATE TABLE p(id INTEGER PRIMARY KEY); CREATE TABLE c(p REFERENCES p(id));"
        "PRAGMA foreign_keys = OFF; INSERT INTO c VALUES (1), (2); PRAGMA foreign_keys = ON");
    EXPECT_EQ(db.foreignKeyViolations(), 2);
}

TEST_F(SQLiteDatabaseTest, CheckpointReportsABlockedLogWithoutThrowing) {
    SQLiteDatabase db(path);
    db.exec("CREATE TABLE t(x); INSERT INTO t VALUES (1)");
    // With no other connection reading, the whole log can be moved into the database file and cut
    // to zero length.
    EXPECT_TRUE(db.checkpointTruncate());

    SQLiteDatabase reader(path);
    db.run("INSERT INTO t VALUES (2)");
    // A plain BEGIN takes no snapshot yet; the read that follows does. Without that read the
    // checkpoint below would have nothing to block it.
    reader.exec("BEGIN");
    EXPECT_EQ(reader.scalarInt("SELECT count(*) FROM t"), 2);  // holds a read snapshot of the log
    // Lands in the log after the reader's snapshot. A checkpoint can't carry this into the file
    // while the reader still relies on the older state, so the next call answers false instead of
    // throwing.
    db.run("INSERT INTO t VALUES (3)");
    EXPECT_FALSE(db.checkpointTruncate());
    reader.exec("COMMIT");
    EXPECT_TRUE(db.checkpointTruncate());
}

// A commit never waits out the busy timeout on another connection's open read, and the log
// is still truncated by the first commit after the reader lets go.
TEST_F(SQLiteDatabaseTest, CommitDoesNotWaitOnAReaderAndTheLogStillShrinks) {
    SQLiteDatabase db(path);
    db.exec("CREATE TABLE t(x)");
    writeTransaction(db, [&] { db.run("INSERT INTO t VALUES (1)"); });

    SQLiteDatabase reader(path);
    reader.exec("BEGIN");
    // This read pins the snapshot, so the reader is holding the log when the timed commit runs.
    EXPECT_EQ(reader.scalarInt("SELECT count(*) FROM t"), 1);
    QElapsedTimer timer;
    timer.start();
    writeTransaction(db, [&] { db.run("INSERT INTO t VALUES (2)"); });
    EXPECT_LT(timer.elapsed(), 1000);  // not a speed target: the busy timeout is 2 s
    const QFileInfo log(path + "-wal");
    // A QFileInfo remembers the size it has read, so each check builds a new one from the path.
    // The log still has content here because the reader kept it from being truncated.
    EXPECT_GT(QFileInfo(log.filePath()).size(), 0);
    reader.exec("COMMIT");

    // The reader is still connected but has no read open, which is enough for this commit to empty
    // the log.
    writeTransaction(db, [&] { db.run("INSERT INTO t VALUES (3)"); });
    EXPECT_EQ(QFileInfo(log.filePath()).size(), 0);
    EXPECT_EQ(reader.scalarInt("SELECT count(*) FROM t"), 3);
}

TEST_F(SQLiteDatabaseTest, WriteTransactionCommitsOrRollsBackAndRethrows) {
    SQLiteDatabase db(path);
    db.exec("CREATE TABLE t(x UNIQUE)");
    // The body's return value comes back through writeTransaction, here the 1 changed row.
    EXPECT_EQ(writeTransaction(db, [&] { return db.run("INSERT INTO t VALUES (1)"); }), 1);

    const SQLiteError error = errorOf([&] {
        writeTransaction(db, [&] {
            db.run("INSERT INTO t VALUES (2)");
            // The UNIQUE column already holds 1, so this fails after 2 was inserted. The count of
            // 1 below shows that the whole transaction was undone, not just the failing statement.
            db.run("INSERT INTO t VALUES (1)");
        });
    });
    EXPECT_EQ(error.code(), 19);
    EXPECT_EQ(db.scalarInt("SELECT count(*) FROM t"), 1);
    // Autocommit is on only outside a transaction, so 1 proves that none was left open.
    EXPECT_EQ(sqlite3_get_autocommit(db.handle()), 1);

    // A body that ends the transaction itself: the ROLLBACK fails and is ignored,
    // the body's own error is the one that comes out.
    EXPECT_THROW(writeTransaction(db,
                                  [&] {
                                      db.exec("ROLLBACK");
                                      throw std::runtime_error("body");
                                  }),
                 std::runtime_error);
}

TEST_F(SQLiteDatabaseTest, StatementsAreCompiledOnceAndHandedBackUnbound) {
    SQLiteDatabase db(path);
    db.exec("CREATE TABLE t(x, y)");
    // Taken first because opening the database and creating the table may already have left
    // statements behind.
    const int before = statementCount(db.handle());
    for (int i = 0; i < 100; ++i)
        db.run("INSERT INTO t VALUES (?, ?)", {QString("secret %1").arg(i), QByteArray("b")});
    // A hundred runs of one text with different values add a single statement.
    EXPECT_EQ(statementCount(db.handle()), before + 1);
    EXPECT_TRUE(noStatementInUse(db.handle()));
    EXPECT_EQ(db.scalarInt("SELECT count(*) FROM t WHERE x LIKE 'secret %'"), 100);

    // A transaction's own statements are kept too, and a nested run of the text of a
    // statement being stepped gets a statement of its own.
    writeTransaction(db, [&] {
        std::vector<std::int64_t> inner;
        const auto outer = db.query(
            "SELECT rowid FROM t WHERE rowid <= ? ORDER BY rowid", {3}, [&](const SQLiteDatabase::Row& row) {
                // Asks for the first row with a rowid up to the outer one, using the very text
                // that is being stepped. Sharing the outer statement would rebind it and start it
                // over in the middle of its loop.
                inner.push_back(
                    db.scalarInt("SELECT rowid FROM t WHERE rowid <= ? ORDER BY rowid", {row.integer(0)})
                        .value_or(-1));
                return row.integer(0);
            });
        EXPECT_EQ(outer, (std::vector<std::int64_t>{1, 2, 3}));
        // The lowest rowid is 1 for each limit of 1, 2 and 3, while the outer query still walks
        // through all three rows.
        EXPECT_EQ(inner, (std::vector<std::int64_t>{1, 1, 1}));
    });
    EXPECT_TRUE(noStatementInUse(db.handle()));
    EXPECT_EQ(sqlite3_get_autocommit(db.handle()), 1);  // no kept statement holds a read open

    // After a change of the schema a kept statement sees the new columns.
    EXPECT_EQ(
        db.query("SELECT * FROM t LIMIT 1", {}, [](const SQLiteDatabase::Row& row) { return row.isNull(2); }),
        (std::vector<bool>{true}));
    // The text SELECT * stays the same while its columns change. The row was inserted before z
    // existed and reads the default, so column 2 is now 5.
    db.exec("ALTER TABLE t ADD COLUMN z DEFAULT 5");
    EXPECT_EQ(db.query("SELECT * FROM t LIMIT 1", {},
                       [](const SQLiteDatabase::Row& row) { return row.integer(2); }),
              (std::vector<std::int64_t>{5}));

    // The cache stays bounded whatever texts come.
    for (int i = 0; i < 3 * SQLiteDatabase::statementCacheLimit; ++i)
        db.scalarInt(QString("SELECT %1").arg(i));
    // Three times the limit of different texts ran just before, SELECT 0, SELECT 1 and so on, so a
    // cache that dropped nothing would be over it.
    EXPECT_LE(db.cachedStatements(), std::size_t(SQLiteDatabase::statementCacheLimit));
    db.close();
    EXPECT_EQ(db.cachedStatements(), 0u);
}

TEST_F(SQLiteDatabaseTest, AnotherConnectionsCommitIsSeenThroughKeptStatements) {
    SQLiteDatabase db(path);
    db.exec("CREATE TABLE t(x)");
    SQLiteDatabase other(path);
    // Puts the counting statement into the cache before the other connection writes; the same text
    // is used for each later check.
    EXPECT_EQ(db.scalarInt("SELECT count(*) FROM t"), 0);
    writeTransaction(other, [&] { other.run("INSERT INTO t VALUES (1)"); });
    EXPECT_EQ(db.scalarInt("SELECT count(*) FROM t"), 1);
    // A schema change by another connection: the kept statement compiles again.
    other.exec("CREATE TABLE u(y); DROP TABLE t; CREATE TABLE t(x, w)");
    // The new t is empty while the dropped one held a row, so 0 shows that the count is taken from
    // the new table.
    EXPECT_EQ(db.scalarInt("SELECT count(*) FROM t"), 0);
}

namespace {

// Whether this process maps `path` now.
bool mapped(const QString& path) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) return false;
    // The kernel lists resolved paths, so links have to be resolved before comparing. The file
    // must exist: canonicalFilePath is empty for a missing one, and every line ends with an empty
    // text. Matching the end of the line also keeps the -wal and -shm companions from counting.
    const QByteArray wanted = QFileInfo(path).canonicalFilePath().toUtf8();
    for (const QByteArray& line : maps.readAll().split('\n'))
        if (line.endsWith(wanted)) return true;
    return false;
}

}  // namespace

TEST_F(SQLiteDatabaseTest, AMappedFileIsGivenBackByTheCacheReleaseAndMappedAgainByTheNextRead) {
    SQLiteDatabase db(path);
    db.exec("CREATE TABLE t(x)");
    // 500 texts of 200 characters are about 100,000 characters, so the table spans many pages.
    writeTransaction(db, [&] {
        for (int n = 0; n < 500; ++n)
            db.run("INSERT INTO t VALUES (?)", {QString(200, QChar(u'a' + n % 26))});
    });
    // Pages in the log are read from it; the file's own pages through the mapping.
    ASSERT_TRUE(db.checkpointTruncate());
    // The limit is 1,073,741,824 bytes, far more than this file, so the whole of it can be mapped.
    db.mapFile(std::int64_t(1) << 30);
    // A real read is needed before looking for the mapping, because SQLite maps pages when it
    // fetches them.
    EXPECT_EQ(db.scalarInt("SELECT count(*) FROM t WHERE length(x) = 200"), 500);
    EXPECT_TRUE(mapped(path));
    db.releaseCache();
    EXPECT_FALSE(mapped(path));
    // The connection stays usable after the release: the same count comes back, and reading it
    // brings the mapping back.
    EXPECT_EQ(db.scalarInt("SELECT count(*) FROM t WHERE length(x) = 200"), 500);
    EXPECT_TRUE(mapped(path));
    // Without a mapping asked for, the release maps nothing.
    db.mapFile(0);
    db.releaseCache();
    EXPECT_EQ(db.scalarInt("SELECT count(*) FROM t WHERE length(x) = 200"), 500);
    // The read just before would have restored a mapping if the limit were still set.
    EXPECT_FALSE(mapped(path));
}
