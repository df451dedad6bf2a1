/*
 * Runs the routes' SQL over one libpq connection. A statement with values goes through numbered
 * and execute, which turn its placeholders and values into libpq's form; exec takes fixed text
 * without values. All of them check the result and leave errors to fail, which picks the exception
 * type from the SQLSTATE and the connection's state. migrate raises the schema step by step in a
 * single transaction.
 */
#include "PostgresTeamDatabase.h"

#include "TeamSchema.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

namespace vantel {

namespace {

// Each version brings the database from the one before it to its own.
std::string migration(int version) {
    switch (version) {
        case 0:
            return teamSchema("BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY");
        // A sum over no rows is NULL and would make the whole total NULL, hence the coalesce
        // around each. A team with a 40-byte sealed name and one change of 100 bytes with a
        // 16-byte batch key, and nothing else, gets 156.
        case 1:
            // A team's bytes count what is kept for it beside its change log, and each
            // change's batch key, as the routes now count them.
            return R"(
UPDATE teams t SET bytes_used = octet_length(t.name_sealed)
  + coalesce((SELECT sum(octet_length(sealed) + octet_length(batch_key)) FROM changes c WHERE c.team_id = t.id), 0)
  + coalesce((SELECT sum(octet_length(wrapped)) FROM wraps w WHERE w.team_id = t.id), 0)
  + coalesce((SELECT sum(octet_length(previous)) FROM links l WHERE l.team_id = t.id), 0)
  + coalesce((SELECT sum(octet_length(sealed)) FROM approvals a WHERE a.team_id = t.id), 0)
  + coalesce((SELECT sum(octet_length(sealed)) FROM own_records o WHERE o.team_id = t.id), 0)
  + coalesce((SELECT sum(octet_length(proof)) FROM proofs p WHERE p.team_id = t.id), 0)
  + coalesce((SELECT sum(octet_length(email) + coalesce(octet_length(sealed), 0)) FROM invites i
              WHERE i.team_id = t.id), 0)
  + coalesce((SELECT sum(octet_length(kind) + coalesce(octet_length(actor), 0) + coalesce(octet_length(target), 0)
              + coalesce(octet_length(detail), 0)) FROM events e WHERE e.team_id = t.id), 0);
)";
        // A new database runs this step too, after step 0 has made its tables, so the column may
        // already be there; IF NOT EXISTS lets the step pass then.
        case 2:
            // Which device wrote each wrap: NULL for those written before.
            return "ALTER TABLE wraps ADD COLUMN IF NOT EXISTS given_by TEXT;";
    }
    return {};
}
// One more than the last case in migration. Raised without a new case, it makes migration return
// an empty string, which PostgreSQL answers with an empty-query status; exec treats that as a
// failure and migrate rolls back.
constexpr int latestVersion = 3;

// Any number: the lock that lets one starting process at a time migrate.
constexpr const char* migrationLock = "SELECT pg_advisory_xact_lock(7361026)";

// Clears the result on every way out, exceptions included; PQclear accepts null. Must not be
// copied, since both copies would clear the same result.
struct Result {
    PGresult* result;
    ~Result() { PQclear(result); }
};

// A unique key counts because another process may commit the same key between this one's look and
// its insert; run again, the request can see that row.
bool retryable(const std::string& code) {
    // serialization failure, deadlock, unique key
    return code == "40001" || code == "40P01" || code == "23505";
}

// The rfind tests match a class by its first two characters: 08006 and 53100 count, while 57014, a
// cancelled statement, does not.
bool unavailable(const std::string& code) {
    // connection failures; the server shutting down, crashed or starting; insufficient
    // resources (a full disk, out of memory, too many connections)
    return code.rfind("08", 0) == 0 || code == "57P01" || code == "57P02" || code == "57P03" ||
           code.rfind("53", 0) == 0;
}

// The statement's failure, worded without its parameters or detail (which may hold a token
// or a sealed value).
[[noreturn]] void fail(PGconn* connection, PGresult* result) {
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    std::string text =
        std::string("PostgreSQL ") + (state ? state : "connection") + ": " + (primary ? primary : "no reply");
    // Without an SQLSTATE the server sent no error of its own, so the connection's status decides
    // whether it was lost.
    if (!state && PQstatus(connection) != CONNECTION_OK) throw TeamDatabase::Unavailable(text);
    if (state && retryable(state)) throw TeamDatabase::Retry(text);
    if (state && unavailable(state)) throw TeamDatabase::Unavailable(text);
    throw std::runtime_error(text);
}

// Borrows the result that forEachRow owns, so a row must not be kept after the body returns.
class PostgresRow : public TeamDatabase::Row {
public:
    PostgresRow(PGresult* result, int row) : result_(result), row_(row) {}
    std::optional<QString> text(int column) const override {
        // libpq gives an empty string for NULL, so only PQgetisnull tells the two apart. A column
        // past the last reads as NULL.
        if (column >= PQnfields(result_) || PQgetisnull(result_, row_, column)) return std::nullopt;
        return QString::fromUtf8(PQgetvalue(result_, row_, column), PQgetlength(result_, row_, column));
    }
    std::int64_t integer(int column) const override {
        if (column >= PQnfields(result_) || PQgetisnull(result_, row_, column)) return 0;
        return std::strtoll(PQgetvalue(result_, row_, column), nullptr, 10);
    }

private:
    PGresult* result_;
    int row_;
};

}  // namespace

PostgresTeamDatabase::PostgresTeamDatabase(const std::string& url) : connection_(PQconnectdb(url.c_str())) {
    if (!connection_ || PQstatus(connection_) != CONNECTION_OK) {
        // libpq's message names the host and user, never the password.
        const std::string why = connection_ ? PQerrorMessage(connection_) : "out of memory";
        // A failed connection must still be finished, and the destructor does not run when a
        // constructor throws. The message was copied first because it belongs to the connection.
        PQfinish(connection_);
        connection_ = nullptr;
        throw TeamDatabase::Unavailable("cannot connect to PostgreSQL: " + why.substr(0, why.find('\n')));
    }
    // A request never waits on a lock or a statement longer than the client waits for it.
    exec("SET lock_timeout = '10s'");
    // The lock timeout is the shorter, so a statement stuck on a lock from its start fails for the
    // lock before this limit cancels it.
    exec("SET statement_timeout = '14s'");
}

PostgresTeamDatabase::~PostgresTeamDatabase() {
    PQfinish(connection_);
}

int PostgresTeamDatabase::schemaVersion() {
    return latestVersion;
}

int PostgresTeamDatabase::migrate() {
    begin();
    try {
        // Held until the commit or rollback. A second process waits here, then reads the version
        // the first one stored and finds nothing left to do.
        exec(migrationLock);
        exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
        std::int64_t version = 0;
        forEachRow(QStringLiteral("SELECT version FROM schema_version"), {},
                   [&](const Row& row) { version = row.integer(0); });
        if (version > schemaVersion())
            throw std::runtime_error("the database is from a newer vantel-teamserver (schema " +
                                     std::to_string(version) + ")");
        // A database at version 1 runs steps 1 and 2 and is stored as 3. PostgreSQL's schema
        // changes are transactional, so a failing step undoes those before it.
        for (std::int64_t next = version; next < schemaVersion(); ++next)
            exec(migration(static_cast<int>(next)).c_str());
        run(QStringLiteral("DELETE FROM schema_version"));
        run(QStringLiteral("INSERT INTO schema_version (version) VALUES (?)"),
            {std::int64_t(schemaVersion())});
        commit();
    } catch (...) {
        rollback();
        throw;
    }
    return schemaVersion();
}

int PostgresTeamDatabase::storedVersion() {
    std::int64_t version = 0;
    // to_regclass gives NULL for an unknown table, where selecting from it would be an error. The
    // -1 only marks that the table exists and its row can be read.
    forEachRow(QStringLiteral("SELECT to_regclass('schema_version') IS NOT NULL"), {},
               [&](const Row& row) { version = row.text(0) == QStringLiteral("t") ? -1 : 0; });
    if (version == -1) {
        version = 0;
        forEachRow(QStringLiteral("SELECT version FROM schema_version"), {},
                   [&](const Row& row) { version = row.integer(0); });
    }
    return static_cast<int>(version);
}

// "a = ? AND b = ?" becomes "a = $1 AND b = $2", and "?2" becomes "$2". Numbered placeholders do
// not advance the count, so "?1, ?" gives "$1, $1": a statement should use one form throughout. A
// doubled quote inside quoted text flips the flag twice and leaves it as it was.
std::string PostgresTeamDatabase::numbered(const QString& sql) {
    const std::string in = sql.toStdString();
    std::string out;
    int next = 0;
    bool quoted = false;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c == '\'') quoted = !quoted;
        if (c != '?' || quoted) {
            out.push_back(c);
            continue;
        }
        out.push_back('$');
        if (i + 1 < in.size() && std::isdigit(static_cast<unsigned char>(in[i + 1]))) continue;
        out += std::to_string(++next);
    }
    return out;
}

// PQexec takes several statements in one string, which PQexecParams does not.
void PostgresTeamDatabase::exec(const char* sql) {
    Result result{PQexec(connection_, sql)};
    const auto status = PQresultStatus(result.result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) fail(connection_, result.result);
}

namespace {

PGresult* execute(PGconn* connection, const QString& sql, const SQLValues& values) {
    // Sized in full beforehand: pointers refers into these strings, and growing the vector could
    // move them.
    std::vector<std::string> texts(values.size());
    std::vector<const char*> pointers(values.size(), nullptr);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const SQLValue& value = values[i];
        if (const QString* text = value.asText())
            texts[i] = text->toStdString();
        else if (const std::int64_t* number = value.asInt())
            texts[i] = std::to_string(*number);
        else if (const QByteArray* bytes = value.asBlob())
            texts[i] = bytes->toStdString();
        else
            continue;
        pointers[i] = texts[i].c_str();
    }
    const std::string statement = PostgresTeamDatabase::numbered(sql);
    // With no types given, the server infers each parameter's. The final 0 asks for results as
    // text, which PostgresRow parses. The caller must clear the result.
    return PQexecParams(connection, statement.c_str(), static_cast<int>(values.size()), nullptr,
                        pointers.data(), nullptr, nullptr, 0);
}

}  // namespace

void PostgresTeamDatabase::forEachRow(const QString& sql, const SQLValues& values,
                                      const std::function<void(const Row&)>& body) {
    Result result{execute(connection_, sql, values)};
    const auto status = PQresultStatus(result.result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) fail(connection_, result.result);
    // The rows were all fetched before the first call, so the body may run other statements on
    // this connection.
    for (int row = 0; row < PQntuples(result.result); ++row) body(PostgresRow(result.result, row));
}

std::int64_t PostgresTeamDatabase::run(const QString& sql, const SQLValues& values) {
    Result result{execute(connection_, sql, values)};
    const auto status = PQresultStatus(result.result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) fail(connection_, result.result);
    // The count comes as text, and is empty for statements that have none, which parses as 0.
    return std::strtoll(PQcmdTuples(result.result), nullptr, 10);
}

// READ COMMITTED: a writer reads what committed before its turn at the team's row.
void PostgresTeamDatabase::begin() {
    exec("BEGIN ISOLATION LEVEL READ COMMITTED");
}
void PostgresTeamDatabase::commit() {
    exec("COMMIT");
}
void PostgresTeamDatabase::rollback() {
    exec("ROLLBACK");
}

// The row lock lasts until the transaction ends, so this belongs after begin. A team without a row
// locks nothing.
void PostgresTeamDatabase::lockTeam(const QString& team) {
    run(QStringLiteral("SELECT 1 FROM teams WHERE id = ? FOR UPDATE"), {team});
}

std::int64_t PostgresTeamDatabase::now() {
    std::int64_t seconds = 0;
    // floor matters because the cast alone rounds: a time ending in .9 would give the next second.
    forEachRow(QStringLiteral("SELECT floor(extract(epoch FROM now()))::bigint"), {},
               [&](const Row& row) { seconds = row.integer(0); });
    return seconds;
}

}  // namespace vantel
