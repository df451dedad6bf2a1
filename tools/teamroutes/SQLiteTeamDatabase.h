// The stand-in's database: one SQLite file, its schema made (and brought up to date) on opening.
#pragma once

#include "TeamDatabase.h"

#include <memory>

namespace vantel {

class SQLiteDatabase;

class SQLiteTeamDatabase : public TeamDatabase {
public:
    // Opens (creating) the file; throws SQLiteError.
    explicit SQLiteTeamDatabase(const QString& path);
    ~SQLiteTeamDatabase() override;

    void forEachRow(const QString& sql, const SQLValues& values,
                    const std::function<void(const Row&)>& body) override;
    std::int64_t run(const QString& sql, const SQLValues& values = {}) override;
    void begin() override;
    void commit() override;
    void rollback() override;
    // One connection, and BEGIN IMMEDIATE: writers already take turns.
    void lockTeam(const QString&) override {}

private:
    std::unique_ptr<SQLiteDatabase> database_;
};

}  // namespace vantel
