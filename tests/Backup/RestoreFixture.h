// Databases and backups for the restore tests: a freshly migrated notes database, raw
// statements on a connection of the test's own, a dump of every table to compare
// before and after, and a checked backup of any format level made from records.
#pragma once

#include "Backup/BackupDatabase.h"
#include "Backup/BackupReader.h"
#include "Notes/Database/SQLiteDatabase.h"
#include "Notes/Stores/NoteStore.h"
#include "Support/Clock.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace vantel::restoretest {

inline const std::string builtIn = "11111111-1111-4111-8111-111111111111";

// Upper-case ids made from a small number, one family per letter.
inline std::string id(char family, int n) {
    return std::string(8, family) + "-0000-4000-8000-" +
           QStringLiteral("%1").arg(n, 12, 10, QChar('0')).toStdString();
}

using Dump = std::map<QString, std::vector<QString>>;

class Database {
public:
    test::TemporaryFolder folder;
    QString path = folder.file(QStringLiteral("vantel.sqlite"));
    QString copies = folder.file(QStringLiteral("Backups"));
    ManualClock clock{Clock::WallTime(std::chrono::seconds(1'800'000'000))};

    Database() { NoteStore store(path); }

    std::int64_t run(const QString& sql, const SQLValues& values = {}) const {
        return SQLiteDatabase(path).run(sql, values);
    }
    std::int64_t scalar(const QString& sql, const SQLValues& values = {}) const {
        return SQLiteDatabase(path).scalarInt(sql, values).value_or(0);
    }
    std::vector<QString> texts(const QString& sql, const SQLValues& values = {}) const {
        return SQLiteDatabase(path).query(sql, values, [](const SQLiteDatabase::Row& row) {
            return row.text(0).value_or(QStringLiteral("NULL"));
        });
    }
    QString text(const QString& sql, const SQLValues& values = {}) const {
        const auto rows = texts(sql, values);
        return rows.empty() ? QString() : rows.front();
    }

    // Every row of every table, each quoted column by column, sorted.
    Dump dump() const {
        SQLiteDatabase db(path);
        Dump dump;
        const auto tables =
            db.query(QStringLiteral(
                         "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"),
                     {}, [](const SQLiteDatabase::Row& row) { return *row.text(0); });
        for (const QString& table : tables) {
            const auto columns = db.query(QStringLiteral("PRAGMA table_info(") + table + QStringLiteral(")"),
                                          {}, [](const SQLiteDatabase::Row& row) { return *row.text(1); });
            QStringList quoted;
            for (const QString& column : columns) quoted << QStringLiteral("quote(\"%1\")").arg(column);
            auto rows =
                db.query(QStringLiteral("SELECT ") + quoted.join(QStringLiteral(" || '|' || ")) +
                             QStringLiteral(" FROM ") + table,
                         {}, [](const SQLiteDatabase::Row& row) { return row.text(0).value_or(QString()); });
            std::sort(rows.begin(), rows.end());
            dump[table] = std::move(rows);
        }
        return dump;
    }

    RestoreResult restore(const ValidatedBackup& backup, RestoreMode mode,
                          const BackupDatabase::RestoreHooks& hooks = {}) {
        return BackupDatabase::restore(backup, mode, path, copies, clock, hooks);
    }
    std::vector<QString> copyFiles() const {
        QStringList names = QDir(copies).entryList(QDir::Files, QDir::Name);
        return {names.begin(), names.end()};
    }
};

// Keeps only what a backup of `level` holds, as the writer of that format made it.
inline BackupDocument atLevel(BackupDocument document, int level) {
    auto& p = document.data;
    document.schemaVersion = level;
    document.dataSha256.reset();
#define VANTEL_X(key, Type, keyLevel) \
    if (keyLevel > level) p.key.reset();
    VANTEL_BACKUP_OPTIONAL_SECTIONS(VANTEL_X)
#undef VANTEL_X
    if (level < 9 && p.applications)
        for (auto& a : *p.applications) a.trackerId.reset();
    if (level < 9 && p.customStages)
        for (auto& c : *p.customStages) {
            c.trackerId.reset();
            c.ends.reset();
        }
    if (level < 11 && p.applications)
        for (auto& a : *p.applications) a.archivedAt.reset();
    return document;
}

inline ValidatedBackup backupOf(const BackupSnapshot& snapshot, int level = 14,
                                const QDateTime& exportedAt = QDateTime::fromSecsSinceEpoch(1'750'000'000,
                                                                                            Qt::UTC)) {
    return BackupReader::validate(
        atLevel(BackupDocument::make(snapshot, exportedAt, QStringLiteral("1.0")), level), {});
}

// A backup taken of a database, written and read back as the backup window would.
inline ValidatedBackup backupOfDatabase(const QString& path) {
    const auto document =
        BackupDocument::make(BackupDatabase::snapshot(path),
                             QDateTime::fromSecsSinceEpoch(1'750'000'000, Qt::UTC), QStringLiteral("1.0"));
    return BackupReader::parse(document.encoded(), {});
}

// One email known by Message-ID with a note.
inline void addEmail(BackupSnapshot& s, int n, const std::string& content = "Note",
                     std::int64_t updatedAt = 2000, const std::string& messageID = {}) {
    const std::string mid = messageID.empty() ? "m" + std::to_string(n) + "@x" : messageID;
    s.references.push_back({id('A', n), "acc", mid, std::nullopt, "rfc_message_id", 1000, updatedAt});
    s.notes.push_back({id('B', n), id('A', n), content, 1000, updatedAt});
}

inline BackupTracker builtInTracker() {
    return {builtIn, "Applications", "internships", 0, 0};
}

}  // namespace vantel::restoretest
