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
    // The next owner is made where the first one was: a watch that still reached the old
    // address would wake it, where a freed owner could only crash.
    alignas(StoredDataChanges) unsigned char place[sizeof(StoredDataChanges)];
    Connection connection;
    auto* first = new (place) StoredDataChanges;
    const std::function<void(sqlite3*)> watch = first->watch();
    watch(connection.db);
    first->~StoredDataChanges();

    auto* next = new (place) StoredDataChanges;
    QSignalSpy signalled(next, &StoredDataChanges::changed);
    connection.run("INSERT INTO t VALUES (1)");
    watch(connection.db);
    settle({});
    EXPECT_EQ(signalled.count(), 0);
    EXPECT_EQ(next->writes(), 0u);

    // The next owner's own watch still reaches it.
    const std::function<void(sqlite3*)> own = next->watch();
    own(connection.db);
    connection.run("INSERT INTO t VALUES (2)");
    own(connection.db);
    settle({});
    EXPECT_EQ(signalled.count(), 1);
    next->~StoredDataChanges();
}

}  // namespace
}  // namespace vantel::test
