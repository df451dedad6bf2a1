// What the team routes need of a database, so that the same routes run over the stand-in's
// SQLite file and the team server's PostgreSQL. Statements are written once, in the SQL both
// speak, with "?" (or "?N") placeholders; each backend makes its own schema.
#pragma once

#include "Notes/Database/SQLValue.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace vantel {

class TeamDatabase {
public:
    // One result row, valid only during one call of a row mapper.
    class Row {
    public:
        virtual ~Row() = default;
        virtual std::optional<QString> text(int column) const = 0;
        virtual std::int64_t integer(int column) const = 0;  // NULL reads as 0
    };

    // A failure that running the whole request again may cure: a deadlock, a serialization
    // failure, a unique key another process took first.
    struct Retry : std::runtime_error {
        using std::runtime_error::runtime_error;
    };
    // The database cannot serve for now: it is down or restarting, the connection was lost,
    // its disk is full. Not a fault of the request: it is answered 503.
    struct Unavailable : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    virtual ~TeamDatabase() = default;

    virtual void forEachRow(const QString& sql, const SQLValues& values,
                            const std::function<void(const Row&)>& body) = 0;
    // Runs one statement; the number of rows it changed.
    virtual std::int64_t run(const QString& sql, const SQLValues& values = {}) = 0;

    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    // Holds the team's row until the transaction ends, so that writers of one team, in any
    // process, take their turns (and their change positions) one after another.
    virtual void lockTeam(const QString& team) = 0;
    // Seconds since 1970 by the database's clock, the same for every server on it (this
    // computer's clock unless the database has its own).
    virtual std::int64_t now() { return QDateTime::currentSecsSinceEpoch(); }

    template <typename Mapper>
    auto query(const QString& sql, const SQLValues& values, Mapper&& mapper)
        -> std::vector<std::invoke_result_t<Mapper&, const Row&>> {
        std::vector<std::invoke_result_t<Mapper&, const Row&>> rows;
        forEachRow(sql, values, [&](const Row& row) { rows.push_back(mapper(row)); });
        return rows;
    }

    std::optional<std::int64_t> scalarInt(const QString& sql, const SQLValues& values = {}) {
        std::optional<std::int64_t> value;
        forEachRow(sql, values, [&](const Row& row) {
            if (!value && row.text(0)) value = row.integer(0);
        });
        return value;
    }
};

}  // namespace vantel
