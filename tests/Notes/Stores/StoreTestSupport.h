// A note store on a fresh temporary database, a manual clock, and a second plain
// connection for looking at and arranging rows.
#pragma once

#include "AwaitTask.h"
#include "Notes/Database/SQLiteDatabase.h"
#include "Notes/Stores/NoteStore.h"
#include "Notes/Stores/NoteStoreError.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QEventLoop>

#include <exception>
#include <memory>
#include <optional>

namespace vantel::test {

inline ResolvedIdentity rfc(const QString& account, const QString& messageID) {
    return {MessageIdentity::rfc(account, messageID), std::nullopt};
}

class StoreTest : public ::testing::Test {
protected:
    TemporaryFolder folder;
    ManualClock clock;
    QString path = folder.file(QStringLiteral("Notes/vantel.sqlite"));

    NoteStore::Options options() {
        NoteStore::Options options;
        options.clock = &clock;
        return options;
    }
    std::unique_ptr<NoteStore> open() { return std::make_unique<NoteStore>(path, options()); }
    std::unique_ptr<SQLiteDatabase> raw() { return std::make_unique<SQLiteDatabase>(path); }

    std::int64_t count(const QString& fromWhere, const SQLValues& values = {}) {
        return raw()->scalarInt(QStringLiteral("SELECT COUNT(*) FROM ") + fromWhere, values).value_or(-1);
    }
    void advance(std::int64_t ms) { clock.advance(std::chrono::milliseconds(ms)); }
};

// Runs `body` and returns the NoteStoreError it throws (fails the test if none).
template <typename Body>
NoteStoreError errorOf(Body&& body) {
    try {
        body();
    } catch (const NoteStoreError& error) {
        return error;
    }
    ADD_FAILURE() << "no NoteStoreError";
    return NoteStoreError::notFound();
}

}  // namespace vantel::test
