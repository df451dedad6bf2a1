// The write convention every store follows: one "BEGIN IMMEDIATE" transaction per
// write, "ROLLBACK" (its own failure ignored) and the first error rethrown on any
// failure, then a WAL checkpoint that never waits on another connection (truncating when
// no one reads the log), its result and failure ignored.
#pragma once

#include "Notes/Database/SQLiteDatabase.h"

#include <type_traits>
#include <utility>

namespace vantel {

// BEGIN IMMEDIATE, body, COMMIT; on failure ROLLBACK and rethrow. No checkpoint.
template <typename Body>
auto inImmediateTransaction(SQLiteDatabase& db, Body&& body) -> std::invoke_result_t<Body&> {
    db.exec(QStringLiteral("BEGIN IMMEDIATE"));
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<Body&>>) {
            body();
            db.exec(QStringLiteral("COMMIT"));
        } else {
            auto result = body();
            db.exec(QStringLiteral("COMMIT"));
            return result;
        }
    } catch (...) {
        try {
            db.exec(QStringLiteral("ROLLBACK"));
        } catch (...) {
        }
        throw;
    }
}

// Checkpoints after a committed write; never fails and never waits out a reader.
inline void checkpointQuietly(SQLiteDatabase& db) noexcept {
    try {
        db.checkpointWithoutWaiting();
    } catch (...) {
    }
}

// The whole convention: an immediate transaction followed by a quiet checkpoint.
template <typename Body>
auto writeTransaction(SQLiteDatabase& db, Body&& body) -> std::invoke_result_t<Body&> {
    if constexpr (std::is_void_v<std::invoke_result_t<Body&>>) {
        inImmediateTransaction(db, std::forward<Body>(body));
        checkpointQuietly(db);
    } else {
        auto result = inImmediateTransaction(db, std::forward<Body>(body));
        checkpointQuietly(db);
        return result;
    }
}

}  // namespace vantel
