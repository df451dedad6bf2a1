// Shared by the schema, migration, change-capture and safety-copy tests.
#pragma once

#include "Notes/Database/MigrationRunner.h"
#include "Notes/Database/SQLiteDatabase.h"

#include <QString>
#include <QStringList>

#include <cstdint>

namespace vantel::test {

// The names of one type of schema object ("table", "index", "trigger"), SQLite's own left out, sorted.
inline QStringList schemaNames(SQLiteDatabase& db, const QString& type) {
    const auto names =
        db.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE "
                                "'sqlite\\_%' ESCAPE '\\' ORDER BY name"),
                 {type}, [](const SQLiteDatabase::Row& row) { return row.text(0).value_or(""); });
    return QStringList(names.begin(), names.end());
}

inline QString integrityCheck(SQLiteDatabase& db) {
    const auto rows = db.query(QStringLiteral("PRAGMA integrity_check"), {},
                               [](const SQLiteDatabase::Row& row) { return row.text(0).value_or("?"); });
    return QStringList(rows.begin(), rows.end()).join(QStringLiteral("\n"));
}

inline std::int64_t userVersion(SQLiteDatabase& db) {
    return db.scalarInt(QStringLiteral("PRAGMA user_version")).value_or(0);
}

inline std::int64_t count(SQLiteDatabase& db, const QString& sqlFrom, const SQLValues& values = {}) {
    return db.scalarInt(QStringLiteral("SELECT COUNT(*) FROM ") + sqlFrom, values).value_or(-1);
}

// A database at the latest version, with no safety copies.
inline void migrateFresh(SQLiteDatabase& db) {
    MigrationRunner().migrate(db);
}

}  // namespace vantel::test
