/*
 * Stores short text marks in a one-column SQLite table and answers whether one is there. Each
 * operation gets its connection from database(), which opens it on the first call and remembers a
 * failure. Marks a write could not place go to unwritten_, which contains() and all() read along
 * with the table and clear() empties too.
 */
#include "Notes/EmailRules/RuleMarks.h"

#include "Notes/Database/SQLiteDatabase.h"
#include "Notes/Database/SQLiteError.h"

#include <QDir>
#include <QFileInfo>

namespace vantel {

RuleMarks::RuleMarks(std::optional<QString> path) : path_(std::move(path)) {}

RuleMarks::~RuleMarks() = default;

QString RuleMarks::pathBeside(const QString& databasePath) {
    return QFileInfo(databasePath).absolutePath() + QStringLiteral("/rule-marks.sqlite");
}

// Opened on first use: the folder may not be there before the notes database makes it.
SQLiteDatabase* RuleMarks::database() {
    // A failed open is not tried again by this object; callers get null and fall back on
    // unwritten_.
    if (db_ || failed_) return db_.get();
    try {
        if (path_) QDir().mkpath(QFileInfo(*path_).absolutePath());
        auto opened = std::make_unique<SQLiteDatabase>(path_.value_or(QStringLiteral(":memory:")));
        opened->exec(QStringLiteral("PRAGMA journal_mode = WAL"));
        opened->exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
        opened->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS marks (mark TEXT PRIMARY KEY NOT NULL)"));
        // Handed over only once the table exists, so a half-prepared connection is never kept.
        db_ = std::move(opened);
    } catch (const SQLiteError&) {
        failed_ = true;
    }
    return db_.get();
}

bool RuleMarks::contains(const QString& mark) {
    if (unwritten_.contains(mark)) return true;
    SQLiteDatabase* db = database();
    if (!db) return false;
    try {
        return db->scalarInt(QStringLiteral("SELECT COUNT(*) FROM marks WHERE mark = ?"), {mark})
                   .value_or(0) > 0;
    } catch (const SQLiteError&) {
        return false;
    }
}

bool RuleMarks::add(const QStringList& marks) {
    SQLiteDatabase* db = database();
    try {
        // Thrown to reach the handler below, so a missing database and a failed write end the same
        // way.
        if (!db) throw SQLiteError(0, QStringLiteral("no marks file"));
        db->exec(QStringLiteral("BEGIN IMMEDIATE"));
        try {
            for (const QString& mark : marks)
                db->run(QStringLiteral("INSERT OR IGNORE INTO marks (mark) VALUES (?)"), {mark});
            db->exec(QStringLiteral("COMMIT"));
            return true;
        } catch (...) {
            // A rollback that fails as well is swallowed here, so that the rethrow passes on the
            // first error.
            try {
                db->exec(QStringLiteral("ROLLBACK"));
            } catch (const SQLiteError&) {
            }
            throw;
        }
    } catch (const SQLiteError&) {
        // The transaction takes either all the marks or none, so the whole list is kept, not just
        // the rest.
        for (const QString& mark : marks) unwritten_.insert(mark);
    }
    return false;
}

void RuleMarks::clear() {
    unwritten_.clear();
    if (SQLiteDatabase* db = database()) try {
            db->exec(QStringLiteral("DELETE FROM marks"));
        } catch (const SQLiteError&) {
        }
}

QStringList RuleMarks::all() {
    QStringList marks;
    if (SQLiteDatabase* db = database()) try {
            for (const QString& mark :
                 db->query(QStringLiteral("SELECT mark FROM marks ORDER BY rowid"), {},
                           [](const SQLiteDatabase::Row& row) { return row.text(0).value_or(QString()); }))
                marks << mark;
        } catch (const SQLiteError&) {
        }
    // A mark already in the table can be here too, when adding it again failed; it is listed once.
    for (const QString& mark : unwritten_)
        if (!marks.contains(mark)) marks << mark;
    return marks;
}

}  // namespace vantel
