#include "Notes/Database/StoredDataChanges.h"

#include "Support/Actor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace vantel::test {
namespace {

struct Connection {
    Connection() {
        sqlite3_open(":memory:", &db);
        run("CREATE TABLE t (x INTEGER)");
    }
    ~Connection() { sqlite3_close(db); }
    void run(const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
    sqlite3* db = nullptr;
};

void settle(std::initializer_list<QFuture<void>> calls) {
    for (QFuture<void> call : calls) call.waitForFinished();
    // Longer than the gathering: every signal due has come.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < StoredDataChanges::gatherMilliseconds * 4) QCoreApplication::processEvents();
}

TEST(StoredDataChanges, OneSignalForABurstOfWritesAndNoneForReads) {
    StoredDataChanges changes;
    QSignalSpy signalled(&changes, &StoredDataChanges::changed);
    Actor<Connection> actor([] { return std::make_unique<Connection>(); });
    actor.afterEachCall([watch = changes.watch()](Connection& c) { watch(c.db); });

    settle({actor.call([](Connection& c) { c.run("SELECT count(*) FROM t"); })});
    EXPECT_EQ(signalled.count(), 0);
    EXPECT_EQ(changes.writes(), 0u);

    settle({actor.call([](Connection& c) { c.run("INSERT INTO t VALUES (1)"); }),
            actor.call([](Connection& c) { c.run("UPDATE t SET x = 2"); }),
            actor.call([](Connection& c) { c.run("DELETE FROM t"); })});
    EXPECT_EQ(signalled.count(), 1);
    EXPECT_EQ(changes.writes(), 3u);

    // The count a caller reads once its write returned already holds that write.
    auto write = actor.call([](Connection& c) { c.run("INSERT INTO t VALUES (3)"); });
    write.waitForFinished();
    EXPECT_EQ(changes.writes(), 4u);
    settle({actor.call([](Connection& c) { c.run("SELECT * FROM t"); })});
    EXPECT_EQ(signalled.count(), 2);
}

TEST(StoredDataChanges, AWatchOutlivingItsOwnerPostsNothing) {
    std::function<void(sqlite3*)> watch;
    Connection connection;
    {
        StoredDataChanges changes;
        watch = changes.watch();
        watch(connection.db);
    }
    connection.run("INSERT INTO t VALUES (1)");
    watch(connection.db);  // nothing to reach, and no crash
    SUCCEED();
}

}  // namespace
}  // namespace vantel::test
