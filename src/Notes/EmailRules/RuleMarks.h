// The marks of the (rule, email) pairs the rules acted on, in an SQLite file of their own
// beside the notes database: every mark is kept, however many, and only what is looked up
// is read, so memory stays small. The file holds marks alone (one-way digests), is not
// the notes database and so is in no backup. A file that cannot be opened or written
// leaves the marks in memory for this run.
//
// Main thread only.
#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace vantel {

class SQLiteDatabase;

class RuleMarks {
public:
    // `path` none: in memory only (tests).
    explicit RuleMarks(std::optional<QString> path = std::nullopt);
    ~RuleMarks();
    RuleMarks(const RuleMarks&) = delete;
    RuleMarks& operator=(const RuleMarks&) = delete;

    static QString pathBeside(const QString& databasePath);

    bool contains(const QString& mark);
    // False when the file did not take them: they are kept in memory for this run.
    bool add(const QStringList& marks);
    void clear();
    // Every mark, oldest first; for tests and diagnostics.
    QStringList all();

private:
    SQLiteDatabase* database();

    std::optional<QString> path_;
    std::unique_ptr<SQLiteDatabase> db_;
    bool failed_ = false;
    QSet<QString> unwritten_;  // marks the file could not take
};

}  // namespace vantel
