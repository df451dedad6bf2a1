// The team server's database: one libpq connection to PostgreSQL. The routes' "?" and "?N"
// placeholders become "$N"; deadlocks, serialization failures and a unique key taken by
// another process throw TeamDatabase::Retry; a lost connection, a server that is down or
// starting, and a full disk throw TeamDatabase::Unavailable.
#pragma once

#include "TeamDatabase.h"

#include <string>

typedef struct pg_conn PGconn;

namespace vantel {

class PostgresTeamDatabase : public TeamDatabase {
public:
    // Connects; throws TeamDatabase::Unavailable (its text names no password).
    explicit PostgresTeamDatabase(const std::string& url);
    ~PostgresTeamDatabase() override;
    PostgresTeamDatabase(const PostgresTeamDatabase&) = delete;
    PostgresTeamDatabase& operator=(const PostgresTeamDatabase&) = delete;

    // Brings the schema up to date, one process at a time; the version it is now at.
    int migrate();
    // The schema's version as stored, changing nothing (0: no tables yet).
    int storedVersion();
    static int schemaVersion();

    void forEachRow(const QString& sql, const SQLValues& values,
                    const std::function<void(const Row&)>& body) override;
    std::int64_t run(const QString& sql, const SQLValues& values = {}) override;
    void begin() override;
    void commit() override;
    void rollback() override;
    void lockTeam(const QString& team) override;
    // PostgreSQL's clock at the start of the transaction.
    std::int64_t now() override;

    // "?" and "?N" as "$N", outside quoted text.
    static std::string numbered(const QString& sql);

private:
    void exec(const char* sql);
    PGconn* connection_ = nullptr;
};

}  // namespace vantel
