/*
 * Runs a real bridge on a loopback port and talks to it over raw sockets, checking answers byte
 * for byte, the time and connection limits, and the refusal of peers owned by another user. The
 * fixture starts the bridge before each of its tests with handlers that record the posts they get;
 * handlers and test bodies share that record under one mutex. Tests that need other time limits or
 * an owner lookup call start again, which replaces the bridge and its port. The remaining tests
 * check the kernel table lookup and when a bridge listens, without the fixture.
 */
#include "Mail/Bridge/GmailBridge.h"
#include "Mail/Bridge/OutlookBridge.h"

#include "RawClient.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include <list>
#include <memory>
#include <thread>

namespace vantel {
namespace {

using test::exchange;
using test::RawClient;

const QString serverGmailOrigin = QStringLiteral("chrome-extension://abcdefghijklmnopabcdefghijklmnop");
const QString serverOutlookOrigin = QStringLiteral("https://localhost:3000");
const QString serverToken = QStringLiteral("tok_0123456789abcdefghijklmnopqrstuv");

// A bridge on a free loopback port with handlers that record what they were given.
class BridgeServer : public ::testing::Test {
protected:
    void SetUp() override { start(std::chrono::seconds(5)); }

    // The lifetime bounds a whole connection, and head the time until its header block is
    // complete. A second call destroys the running bridge but keeps the token and everything
    // recorded so far.
    void start(std::chrono::milliseconds lifetime,
               std::chrono::milliseconds head = std::chrono::milliseconds(OutlookBridge::headTimeout),
               OutlookBridge::OwnerLookup owner = {}) {
        // Port 0 lets the system pick a free one, so test runs don't collide.
        bridge = std::make_unique<OutlookBridge>(0, lifetime, head);
        if (owner) bridge->setOwnerLookup(std::move(owner));
        OutlookBridge::Handlers handlers;
        // Asked for at each use rather than copied at the start, which lets a test change the
        // token while the bridge runs.
        handlers.token = [this] {
            std::lock_guard lock(mutex);
            return storedToken;
        };
        handlers.outlook = [] { return true; };
        handlers.gmail = [] { return true; };
        // Each post is also read as the app reads it, dates included.
        handlers.selection = [this](const OutlookSelection& s) {
            // Done before the lock is taken, so the lock covers just the two pushes that keep the
            // post and its reading together.
            MailAccess read = OutlookBridge::access(s);
            std::lock_guard lock(mutex);
            selections.push_back(s);
            readings.push_back(std::move(read));
        };
        handlers.gmailMessage = [this](const GmailMessage& m, bool scanned) {
            MailAccess read = GmailBridge::access(m, QStringLiteral("gmail:ann@example.org"));
            std::lock_guard lock(mutex);
            gmail.push_back({m, scanned});
            readings.push_back(std::move(read));
            return true;
        };
        handlers.gmailOrigins = [] { return QSet<QString>{serverGmailOrigin}; };
        handlers.takeScan = [this]() -> std::optional<qint64> {
            std::lock_guard lock(mutex);
            // Hands the days out and clears them in one step under the lock, so two requests can't
            // both get them.
            return std::exchange(pendingScan, std::nullopt);
        };
        handlers.outlookOrigins = [] { return QSet<QString>{serverOutlookOrigin}; };
        // The handlers have to be installed before the start, because a bridge without them does
        // not listen.
        bridge->install(handlers);
        bridge->startIfNeeded();
        ASSERT_TRUE(bridge->isListening());
        // The real port is known only now that the bridge listens.
        port = bridge->port();
    }

    // The Host names port 48721 whatever port the bridge got; the host rule accepts that.
    // Content-Length is taken from the body, so tests that need a wrong one replace the text
    // afterwards. Any extra header lines must end in a line break.
    static QByteArray post(const QString& path, const QString& origin, const QByteArray& body,
                           const QByteArray& extra = {}) {
        return "POST " + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1:48721\r\nOrigin: " + origin.toUtf8() +
               "\r\nContent-Type: application/json\r\n" + extra +
               "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    }
    static QByteArray outlookPost(const QByteArray& body, const QString& sent = serverToken) {
        return post("/selection", serverOutlookOrigin, body, "X-Vantel-Token: " + sent.toUtf8() + "\r\n");
    }

    std::unique_ptr<OutlookBridge> bridge;
    quint16 port = 0;
    std::mutex mutex;
    std::optional<QString> storedToken = serverToken;
    std::optional<qint64> pendingScan;
    std::vector<OutlookSelection> selections;
    // The flag is true for posts to /gmail/scanned and false for /gmail/open.
    std::vector<std::pair<GmailMessage, bool>> gmail;
    // Holds Outlook and Gmail posts together, in the order they were handled.
    std::vector<MailAccess> readings;
};

const QByteArray cors = "Access-Control-Allow-Origin: https://localhost:3000\r\nVary: Origin\r\n";
// Uses cors, which must stay defined above it: globals of one source file are initialised in the
// order they are written.
const QByteArray accepted =
    "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\nConnection: close\r\n" + cors + "\r\n";

TEST_F(BridgeServer, AnswersEveryRuleWithItsExactBytes) {
    struct Row {
        const char* name;
        QByteArray request;
        QByteArray answer;
    };
    const QByteArray fixed = "Content-Length: 0\r\nConnection: close\r\n";
    // Both oversize rows are answered although the request never ends: the first passes the header
    // limit without a blank line, the second declares a body one byte too long and sends none of
    // it. Of the refusals, the 401 alone carries the CORS lines.
    const std::vector<Row> rows = {
        {"missing Host",
         "POST /selection HTTP/1.1\r\nOrigin: https://localhost:3000\r\nContent-Length: 2\r\n\r\n{}",
         "HTTP/1.1 421 Error\r\n" + fixed + "\r\n"},
        {"no Origin", "POST /selection HTTP/1.1\r\nHost: localhost\r\nContent-Length: 2\r\n\r\n{}",
         "HTTP/1.1 403 Error\r\n" + fixed + "\r\n"},
        {"wrong token", outlookPost("{}", serverToken + "0"),
         "HTTP/1.1 401 Error\r\n" + fixed + cors + "\r\n"},
        {"oversize header", "GET / HTTP/1.1\r\nX-Pad: " + QByteArray(9000, 'p'),
         "HTTP/1.1 400 Error\r\n" + fixed + "\r\n"},
        {"oversize body", outlookPost({}).replace("Content-Length: 0", "Content-Length: 163841"),
         "HTTP/1.1 400 Error\r\n" + fixed + "\r\n"},
        {"preflight",
         "OPTIONS /selection HTTP/1.1\r\nHost: localhost:48721\r\nOrigin: https://localhost:3000\r\n"
         "Access-Control-Request-Method: POST\r\n\r\n",
         "HTTP/1.1 204 No Content\r\n" + fixed + cors +
             "Access-Control-Allow-Methods: POST\r\nAccess-Control-Allow-Headers: content-type, "
             "x-vantel-token\r\n"
             "Access-Control-Allow-Private-Network: true\r\nAccess-Control-Max-Age: 600\r\n\r\n"},
        {"accepted", outlookPost(R"({"internetMessageId":"<m@x>"})"), accepted},
    };
    for (const Row& row : rows) EXPECT_EQ(exchange(port, row.request), row.answer) << row.name;
    std::lock_guard lock(mutex);
    // Just the last row may reach the handler; a refused post must leave no trace in the record.
    ASSERT_EQ(selections.size(), 1u);
    EXPECT_EQ(selections[0].internetMessageId, "<m@x>");
}

TEST_F(BridgeServer, AssemblesABodySentInPieces) {
    const QByteArray whole = outlookPost(R"({"subject":"Split across packets","count":1})");
    RawClient client(port);
    // The first piece ends inside the request line, after "HTTP". The second ends six bytes into
    // the body: four bytes of blank line, then six of JSON. The bridge thus has to join both the
    // header block and the body.
    const qsizetype cut = whole.indexOf("\r\n\r\n") + 10;
    client.send(whole.left(20));
    // Gives the bridge time to read this piece by itself; sent back to back, the pieces could
    // arrive as one.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    client.send(whole.mid(20, cut - 20));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    client.send(whole.mid(cut));
    EXPECT_EQ(client.readAll(), accepted);
    std::lock_guard lock(mutex);
    ASSERT_EQ(selections.size(), 1u);
    EXPECT_EQ(selections[0].subject, "Split across packets");
}

TEST_F(BridgeServer, APeerThatStopsBeforeTheEndGets400) {
    RawClient client(port);
    // Promises nine body bytes and sends two.
    client.send(outlookPost("{}").replace("Content-Length: 2", "Content-Length: 9"));
    // Ends the sending side while the answer can still be read. The bridge then knows that no more
    // will come and answers 400, unlike a time-out, which closes without an answer.
    client.finishSending();
    EXPECT_EQ(client.readAll(), "HTTP/1.1 400 Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
}

TEST_F(BridgeServer, HandsOutPendingScanDaysOnceAndNeverToScannedPosts) {
    {
        std::lock_guard lock(mutex);
        pendingScan = 30;
    }
    const QByteArray body = R"({"messageId":"<g@x>","body":null})";
    const QByteArray open = post("/gmail/open", serverGmailOrigin, body);
    const QByteArray gmailCors =
        "Access-Control-Allow-Origin: " + serverGmailOrigin.toUtf8() + "\r\nVary: Origin\r\n";
    const QByteArray plain =
        "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\nConnection: close\r\n" + gmailCors;
    // The scanned post goes first, while the days are still pending. It gets a plain answer and
    // must leave them for the open post after it; the second open post finds them gone.
    EXPECT_EQ(exchange(port, post("/gmail/scanned", serverGmailOrigin, body)), plain + "\r\n");
    EXPECT_EQ(exchange(port, open),
              plain + "X-Vantel-Scan: 30\r\nAccess-Control-Expose-Headers: X-Vantel-Scan\r\n\r\n");
    EXPECT_EQ(exchange(port, open), plain + "\r\n");
    std::lock_guard lock(mutex);
    ASSERT_EQ(gmail.size(), 3u);
    EXPECT_TRUE(gmail[0].second);
    EXPECT_FALSE(gmail[1].second);
    // A JSON null for the body is accepted and read as no body.
    EXPECT_EQ(gmail[1].first.body, std::nullopt);
}

TEST_F(BridgeServer, AChangedTokenCountsFromTheNextRequest) {
    EXPECT_EQ(exchange(port, outlookPost("{}")), accepted);
    {
        std::lock_guard lock(mutex);
        storedToken.reset();
    }
    // With no token stored the answer is 403 rather than 401, and it takes no restart of the
    // bridge.
    EXPECT_EQ(exchange(port, outlookPost("{}")),
              "HTTP/1.1 403 Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
}

// Every place holds a connection that has sent its header block and not yet its body.
TEST_F(BridgeServer, The33rdConnectionIsClosedWithoutAnAnswer) {
    start(std::chrono::seconds(5), std::chrono::seconds(5));  // the held ones stay however slow the machine
    const QByteArray whole = outlookPost("{}");
    // Four more than the start of the blank line, so the part sent first is the complete header
    // block.
    const qsizetype head = whole.indexOf("\r\n\r\n") + 4;
    // A list keeps its clients where they are as others are added or removed, and builds each one
    // in place.
    std::list<RawClient> held;
    for (int i = 0; i < OutlookBridge::connectionLimit; ++i) {
        held.emplace_back(port);
        held.back().send(whole.left(head));  // the body not sent yet
    }
    // A client can be connected before the bridge has counted it, so this polls for up to two
    // seconds (200 times 10 ms) instead of expecting the number at once.
    for (int attempt = 0; attempt < 200 && bridge->openConnections() < OutlookBridge::connectionLimit;
         ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(bridge->openConnections(), OutlookBridge::connectionLimit);

    RawClient extra(port);
    extra.send(outlookPost("{}"));
    // The extra post is complete and would be accepted, yet it finds no place: the held
    // connections have finished their header blocks and so do not give way.
    EXPECT_EQ(extra.readAll(), QByteArray());
    EXPECT_TRUE(extra.closedByServer());

    // The held ones are still served, and a freed place takes a new connection.
    held.front().send(whole.mid(head));
    EXPECT_EQ(held.front().readAll(), accepted);
    held.pop_front();
    // The place is freed some time after the client has its answer, so wait for the count to fall
    // before connecting again.
    for (int attempt = 0; attempt < 200 && bridge->openConnections() >= OutlookBridge::connectionLimit;
         ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(exchange(port, outlookPost("{}")), accepted);
}

// A header block not sent within the head time-out is cut then; one sent in time may
// take the rest of the five seconds over its body.
TEST_F(BridgeServer, ASlowClientIsCutWithoutAnAnswer) {
    QElapsedTimer timer;
    timer.start();
    RawClient half(port);
    half.send("POST /selection HTTP/1.1\r\n");
    EXPECT_EQ(half.readAll(std::chrono::seconds(10)), QByteArray());
    EXPECT_TRUE(half.closedByServer());
    // The two bounds tell the limits apart: cut after roughly the head time-out, and clearly
    // before the five seconds of the whole connection.
    EXPECT_GE(timer.elapsed(), 900);
    EXPECT_LT(timer.elapsed(), 4500);

    timer.restart();
    RawClient slowBody(port);
    // Sends the full header block and one of the two body bytes, so the head time-out no longer
    // applies.
    slowBody.send(outlookPost("{}").chopped(1));
    EXPECT_EQ(slowBody.readAll(std::chrono::seconds(10)), QByteArray());
    EXPECT_TRUE(slowBody.closedByServer());
    // Close to the full five seconds, which shows that the longer limit did the cutting. The reads
    // above may wait ten, so they can't end the test early.
    EXPECT_GE(timer.elapsed(), 4500);
}

// 64 connections that never finish their header block take every place; the posts behind
// them are answered once the head time-out frees the places, long before the five seconds.
TEST_F(BridgeServer, HalfSentConnectionsGiveWayToGoodPostsSoon) {
    // Twice the limit, so even after one full round of closed connections there can be others
    // waiting for the places.
    std::list<RawClient> flood;
    for (int i = 0; i < 2 * OutlookBridge::connectionLimit; ++i) {
        flood.emplace_back(port);
        flood.back().send("POST /selection HTTP/1.1\r\nHost: 127.0.0.1");
    }
    QElapsedTimer timer;
    timer.start();
    // A single try may come back empty while the places are taken, so the post is repeated until
    // it is accepted or four seconds have passed.
    QByteArray answer;
    while (answer != accepted && timer.elapsed() < 4000) answer = exchange(port, outlookPost("{}"));
    EXPECT_EQ(answer, accepted);
    EXPECT_LT(timer.elapsed(), 4000) << "answered only when the flood's five seconds ran out";
}

// At the cap, a new connection takes the place of the oldest half-sent one: a post is
// answered at once, however many half-sent connections are held.
TEST_F(BridgeServer, ANewConnectionAtTheCapTakesTheOldestHalfSentOnesPlace) {
    // The head time-out is raised to the full five seconds, so in the time this test takes no
    // place falls free by itself and the post can get one only by displacing a held connection.
    start(std::chrono::seconds(5), std::chrono::seconds(5));
    std::list<RawClient> held;
    for (int i = 0; i < OutlookBridge::connectionLimit; ++i) {
        held.emplace_back(port);
        // Stops in the middle of the Host line, so the header block is unfinished and the
        // connection may be displaced.
        held.back().send("POST /selection HTTP/1.1\r\nHost: 127.0.0.1");
    }
    for (int attempt = 0; attempt < 200 && bridge->openConnections() < OutlookBridge::connectionLimit;
         ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(bridge->openConnections(), OutlookBridge::connectionLimit);
    EXPECT_EQ(exchange(port, outlookPost("{}")), accepted);
    EXPECT_EQ(held.front().readAll(std::chrono::seconds(2)), QByteArray());
    EXPECT_TRUE(held.front().closedByServer()) << "the oldest half-sent one gave its place";
    // Starts with a line break to end the Host line left open above, then completes the header
    // block and body.
    held.back().send("\r\nOrigin: https://localhost:3000\r\nX-Vantel-Token: " + serverToken.toUtf8() +
                     "\r\nContent-Length: 2\r\n\r\n{}");
    EXPECT_EQ(held.back().readAll(), accepted) << "the newest held one is still served";
}

// A sender that renews 64 half-sent connections as fast as they are cut costs no good post
// its answer.
TEST_F(BridgeServer, RenewedHalfSentConnectionsCostNoGoodPostItsAnswer) {
    // Atomic because the test thread clears it while the flooding thread reads it.
    std::atomic<bool> flooding = true;
    std::thread flood([&] {
        std::list<RawClient> held;
        while (flooding) {
            // The one-millisecond read is there to notice a closed connection; those found closed
            // are dropped and replaced below, which keeps up the pressure.
            held.remove_if([](RawClient& client) {
                client.readAll(std::chrono::milliseconds(1));
                return client.closedByServer();
            });
            while (held.size() < std::size_t(2 * OutlookBridge::connectionLimit)) {
                held.emplace_back(port);
                held.back().send("POST /selection HTTP/1.1\r\nHost: 127.0.0.1");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    int answered = 0;
    // Each post gets a single try, so one lost answer shows as 39 instead of 40.
    for (int n = 0; n < 40; ++n) answered += exchange(port, outlookPost("{}")) == accepted;
    flooding = false;
    // The thread uses the flag and the port by reference, so it has to end before this test does.
    flood.join();
    EXPECT_EQ(answered, 40);
}

// Loopback is open to every account of the computer: a connection whose other end another
// uid owns is closed unread, whatever it sends.
TEST_F(BridgeServer, APostFromAnotherUserIsNeitherReadNorAnswered) {
    // Any uid but the test's own will do; it is changed further down while the bridge runs.
    std::atomic<uint> owner = ::getuid() + 1;
    std::atomic<int> asked = 0;
    // This lookup stands in for the one through the kernel. Its checks pin the argument order: the
    // peer's end first, then the bridge's own, with addresses as raw bytes in network order.
    start(std::chrono::seconds(5), std::chrono::milliseconds(OutlookBridge::headTimeout),
          [&](const LoopbackPeer::End& peer, const LoopbackPeer::End& local) -> std::optional<uint> {
              ++asked;
              EXPECT_EQ(local.port, port);
              EXPECT_EQ(peer.address, QByteArray("\x7f\0\0\x01", 4));
              return owner.load();
          });
    // A Gmail post needs no token, so the uid check is the one thing that keeps this well-formed
    // post out.
    const QByteArray gmailPost =
        post("/gmail/open", serverGmailOrigin, R"({"messageId":"<forged@x>","body":null})");
    RawClient foreign(port);
    foreign.send(gmailPost);
    EXPECT_EQ(foreign.readAll(), QByteArray());
    EXPECT_TRUE(foreign.closedByServer());
    // The right token does not help either: the owner is checked before anything that was sent
    // counts.
    EXPECT_EQ(exchange(port, outlookPost("{}")), QByteArray());
    // One lookup for each of the two connections so far.
    EXPECT_EQ(asked.load(), 2);
    owner = ::getuid();
    EXPECT_EQ(exchange(port, outlookPost("{}")), accepted);
    std::lock_guard lock(mutex);
    EXPECT_TRUE(gmail.empty());
    EXPECT_EQ(selections.size(), 1u);
}

// The same through the kernel: a sender run as another user (root can start one) is cut.
TEST_F(BridgeServer, AProcessOfAnotherUidIsRefusedByTheKernelsOwner) {
    // The system's python: one under root's home is not for another user to run.
    const QString python = QStandardPaths::findExecutable(
        QStringLiteral("python3"), {QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
    // Switching to another uid takes root, so elsewhere the test is skipped rather than failed.
    if (::getuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty() ||
        python.isEmpty())
        GTEST_SKIP() << "needs root, setpriv and python3 to run a sender as nobody";
    // Sends its standard input to the bridge and prints whatever comes back after the word
    // "answer:". A connection error is swallowed, so a refusal prints the bare word, which also
    // proves that the script ran to its end.
    const QString script = QStringLiteral(
                               "import socket,sys\n"
                               "data=sys.stdin.buffer.read()\n"
                               "got=b''\n"
                               "try:\n"
                               "    s=socket.create_connection(('127.0.0.1',%1))\n"
                               "    s.sendall(data)\n"
                               "    while True:\n"
                               "        b=s.recv(4096)\n"
                               "        if not b: break\n"
                               "        got+=b\n"
                               "except OSError: pass\n"
                               "sys.stdout.buffer.write(b'answer:'+got)\n")
                               .arg(port);
    // Without a prefix python runs directly as this user. Otherwise the first entry is the program
    // to start, and its remaining arguments come before python and the script.
    const auto run = [&](const QStringList& prefix) {
        QProcess sender;
        sender.start(prefix.isEmpty() ? python : prefix.first(),
                     (prefix.isEmpty() ? QStringList() : prefix.mid(1) + QStringList{python}) +
                         QStringList{QStringLiteral("-c"), script});
        sender.write(post("/gmail/open", serverGmailOrigin, R"({"messageId":"<forged@x>","body":null})"));
        // The script reads until its input ends, so it would not connect before this.
        sender.closeWriteChannel();
        EXPECT_TRUE(sender.waitForFinished(15000));
        return sender.readAllStandardOutput();
    };
    EXPECT_EQ(run({QStringLiteral("setpriv"), QStringLiteral("--reuid=nobody"),
                   QStringLiteral("--regid=nogroup"), QStringLiteral("--clear-groups")}),
              "answer:");
    // The control run: the same script and post get through under this uid, so the empty answer
    // above was due to the user and not to the script.
    EXPECT_TRUE(run({}).startsWith("answer:HTTP/1.1 204 No Content")) << "the same sender as this user";
    std::lock_guard lock(mutex);
    ASSERT_EQ(gmail.size(), 1u);
}

// The kernel's table rows, as /proc/net/tcp and tcp6 print them on this host.
TEST(LoopbackPeerTable, FindsTheOwnerOfThePeersSocket) {
    // Port 0xB67B is 46715, and the bridge's 48721 is BE51 in the rows below. The byte count is
    // needed because the address contains zero bytes.
    const LoopbackPeer::End peer{QByteArray("\x7f\0\0\x01", 4), 0xB67B};
    const LoopbackPeer::End local{QByteArray("\x7f\0\0\x01", 4), 48721};
    const auto word = [](const char* bytes) {
        quint32 value = 0;
        std::memcpy(&value, bytes, 4);
        return QByteArray::number(value, 16).toUpper().rightJustified(8, '0');
    };
    const QByteArray loop = word("\x7f\0\0\x01");
    const QByteArray ours = loop + ":BE51";
    const QByteArray theirs = loop + ":B67B";
    const QByteArray head =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";
    const auto row = [](const QByteArray& from, const QByteArray& to, const char* state, const char* uid,
                        const char* inode = "1") {
        return "   0: " + from + " " + to + " " + state + " 00000000:00000000 00:00000000 00000000  " + uid +
               "        0 " + inode + " 1 0\n";
    };
    struct Case {
        const char* name;
        QByteArray table;
        bool six;
        std::optional<uint> owner;
    };
    // An IPv6 address is four such words: two of zeros, the one holding ffff, then the IPv4
    // address.
    const QByteArray mapped = "0000000000000000" + word("\0\0\xff\xff") + loop;
    // A connection within one machine has two rows with the ends swapped, and the owner is in the
    // one whose local end is the peer's. State 01 is an established connection. A TIME_WAIT row is
    // passed over and the search goes on, while the FIN_WAIT2 row with inode 0 has no owner, so
    // its uid 0 must not be taken for root.
    const std::vector<Case> cases{
        {"the peer's row, not ours", head + row(ours, theirs, "01", "0") + row(theirs, ours, "01", "1000"),
         false, 1000},
        {"a TIME_WAIT row of the same ends",
         head + row(theirs, ours, "06", "0") + row(theirs, ours, "01", "1001"), false, 1001},
        {"a closed socket's FIN_WAIT2 row", head + row(theirs, ours, "05", "0", "0"), false, std::nullopt},
        {"another port", head + row(loop + ":B67C", ours, "01", "1000"), false, std::nullopt},
        {"an IPv4-mapped row", head + row(mapped + ":B67B", mapped + ":BE51", "01", "65534"), true, 65534},
        {"no rows", head, false, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LoopbackPeer::ownerIn(c.table, c.six, peer, local), c.owner) << c.name;
}

// Once the peer's socket is gone, a listening socket on the peer's old port is no owner.
TEST(LoopbackPeerTable, AListenerOnThePeersPortIsNotThePeer) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    // The address was bound with port 0, so the chosen port has to be read back.
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
    const QByteArray loop("\x7f\0\0\x01", 4);
    // Asks about a connection from the listener's port to port 9, which does not exist. The
    // listener is still open here, so a match on the local port alone would wrongly give this
    // user's uid.
    const auto owner = LoopbackPeer::owner({loop, ntohs(address.sin_port)}, {loop, 9});
    ::close(listener);
    EXPECT_EQ(owner, std::nullopt);
}

const QByteArray preflight =
    "OPTIONS /selection HTTP/1.1\r\nHost: localhost:48721\r\nOrigin: https://localhost:3000\r\n"
    "Access-Control-Request-Method: POST\r\n\r\n";
// Also built from cors, so it too must come after it.
const QByteArray preflightAnswer =
    "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\nConnection: close\r\n" + cors +
    "Access-Control-Allow-Methods: POST\r\nAccess-Control-Allow-Headers: content-type, x-vantel-token\r\n"
    "Access-Control-Allow-Private-Network: true\r\nAccess-Control-Max-Age: 600\r\n\r\n";
// Has no CORS lines, even for a known origin.
const QByteArray refused = "HTTP/1.1 400 Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

// Hostile requests as a local process sends them: each is refused and the bridge still
// answers the next preflight.
TEST_F(BridgeServer, SurvivesHostileRequestsAndServesTheNextPreflight) {
    struct Row {
        const char* name;
        QByteArray request;
        // At 8000 bytes the first write stays under the header limit of 8192, so the bridge has to
        // wait, and the second write then takes the block over it.
        qsizetype firstWrite;  // 0: all in one write
        QByteArray answer;
    };
    const QByteArray get = "GET / HTTP/1.1\r\n";
    // The size counts the line without its line break; the 7 is the length of "X-Pad: ".
    auto headerLine = [](qsizetype bytes) { return "X-Pad: " + QByteArray(bytes - 7, 'v') + "\r\n"; };
    // Many short lines that pass the limit together, so the rule is shown to count the whole block
    // and not the longest line.
    QByteArray manyLines;
    while (manyLines.size() < 60 * 1024)
        manyLines += "X-Line-" + QByteArray::number(manyLines.size()) + ": v\r\n";
    const QByteArray longName = QByteArray(70000, 'n') + ": v\r\n";
    // The bodies with a zero byte are given with their length, 10 and 5, since a plain literal
    // would end at that byte. Content-Length then covers the part after it, and anything but
    // blanks after the first JSON value must be refused.
    const std::vector<Row> rows = {
        {"70,000-byte header line in two writes", get + headerLine(70000) + "\r\n", 8000, refused},
        {"70,000-byte header line in one write", get + headerLine(70000) + "\r\n", 0, refused},
        {"70,000-byte header name in two writes", get + longName + "\r\n", 8000, refused},
        {"70,000-byte header name in one write", get + longName + "\r\n", 0, refused},
        {"65,533-byte header line", get + headerLine(65533) + "\r\n", 8000, refused},
        {"65,534-byte header line", get + headerLine(65534) + "\r\n", 8000, refused},
        {"60 KB header block in one read", get + manyLines + "\r\n", 0, refused},
        {"a NUL and more after the JSON value", outlookPost(QByteArray("{}\0garbage", 10)), 0, refused},
        {"Gmail body with a NUL after the value",
         post("/gmail/open", serverGmailOrigin, QByteArray("{}\0{}", 5)), 0, refused},
        {"two values", outlookPost("{} {}"), 0, refused},
        {"Content-Length: 2, 2", outlookPost("{}").replace("Content-Length: 2", "Content-Length: 2, 2"), 0,
         refused},
        {"Content-Length: +2", outlookPost("{}").replace("Content-Length: 2", "Content-Length: +2"), 0,
         refused},
    };
    for (const Row& row : rows) {
        RawClient client(port);
        if (row.firstWrite > 0) {
            client.send(row.request.left(row.firstWrite));
            // Lets the bridge read the first part separately before the rest arrives.
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            client.send(row.request.mid(row.firstWrite));
        } else {
            client.send(row.request);
        }
        EXPECT_EQ(client.readAll(), row.answer) << row.name;
        // Sent after every row, so a bridge that stopped serving is reported under the request
        // that caused it.
        EXPECT_EQ(exchange(port, preflight), preflightAnswer) << "after " << row.name;
    }
}

// A date past what the clock holds is no date; the post itself is still accepted.
TEST_F(BridgeServer, ADatePastTheClocksRangeIsNoDate) {
    const QByteArray gmailCors =
        "Access-Control-Allow-Origin: " + serverGmailOrigin.toUtf8() + "\r\nVary: Origin\r\n";
    const QByteArray gmailAccepted =
        "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\nConnection: close\r\n" + gmailCors + "\r\n";
    // A signed 64-bit count of nanoseconds from 1970 runs from 1677-09-21T00:12:43.145 to
    // 2262-04-11T23:47:16.855. The first and third dates lie less than a second outside it, the
    // other two far beyond.
    for (const char* date : {"2262-04-11T23:47:17Z", "9999-12-31T23:59:59.999999999-23:59",
                             "1677-09-21T00:12:43Z", "0000-01-01T00:00:00Z"}) {
        const QByteArray gmailBody =
            R"({"messageId":"<d@x>","account":"ann@example.org","date":")" + QByteArray(date) + "\"}";
        EXPECT_EQ(exchange(port, post("/gmail/open", serverGmailOrigin, gmailBody)), gmailAccepted) << date;
        const QByteArray outlookBody =
            R"({"internetMessageId":"<d@x>","received":")" + QByteArray(date) + "\"}";
        EXPECT_EQ(exchange(port, outlookPost(outlookBody)), accepted) << date;
        EXPECT_EQ(exchange(port, preflight), preflightAnswer) << date;
    }
    std::lock_guard lock(mutex);
    // Four dates, each posted once for Gmail and once for Outlook.
    ASSERT_EQ(readings.size(), 8u);
    for (const MailAccess& read : readings) {
        ASSERT_TRUE(read.selectedMessage());
        // The message is there and its date is the empty field, not a value clamped or wrapped
        // round to some other time.
        EXPECT_EQ(read.selectedMessage()->dateReceived, Field<Clock::WallTime>::empty());
    }
}

TEST(BridgeListener, StartsOnlyWithHandlersAndAClientAccepted) {
    OutlookBridge bridge(0);
    bridge.startIfNeeded();
    EXPECT_FALSE(bridge.isListening());
    OutlookBridge::Handlers handlers;
    // The handlers read these by reference, so changing one takes effect at the next
    // startIfNeeded.
    bool outlook = false, gmail = false;
    handlers.outlook = [&] { return outlook; };
    handlers.gmail = [&] { return gmail; };
    bridge.install(handlers);
    bridge.startIfNeeded();
    // Handlers alone are not enough: with neither client accepted the port stays closed.
    EXPECT_FALSE(bridge.isListening());
    int gmailStarts = 0;
    bridge.setOnGmailStart([&] { ++gmailStarts; });
    gmail = true;
    bridge.startIfNeeded();
    EXPECT_TRUE(bridge.isListening());
    EXPECT_EQ(gmailStarts, 1);
    // A call while the bridge listens must change nothing, and so must not report a second Gmail
    // start.
    bridge.startIfNeeded();  // already running
    EXPECT_EQ(gmailStarts, 1);
}

TEST(BridgeListener, APortTakenLeavesItOffUntilTried) {
    OutlookBridge first(0);
    OutlookBridge::Handlers handlers;
    handlers.outlook = [] { return true; };
    handlers.gmail = [] { return false; };
    first.install(handlers);
    first.startIfNeeded();
    ASSERT_TRUE(first.isListening());
    // Asks for the very port that the first bridge holds. It has to stay off rather than move to
    // another port, where clients would not find it.
    OutlookBridge second(first.port());
    second.install(handlers);
    second.startIfNeeded();
    EXPECT_FALSE(second.isListening());
}

// A program started while the bridge listens must not keep the port after it stops.
TEST(BridgeListener, APortIsFreeAgainThoughAChildStartedMeanwhileStillRuns) {
    OutlookBridge::Handlers handlers;
    handlers.outlook = [] { return true; };
    handlers.gmail = [] { return false; };
    // Held by pointer so that it can be destroyed in the middle of the test, while the child still
    // runs.
    auto first = std::make_unique<OutlookBridge>(0);
    first->install(handlers);
    first->startIfNeeded();
    ASSERT_TRUE(first->isListening());
    const quint16 port = first->port();
    // A child process inherits open descriptors unless they are marked close-on-exec. An inherited
    // listening socket would hold the port for as long as the child sleeps, and the second bridge
    // could not listen.
    QProcess child;
    child.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(child.waitForStarted());
    first.reset();
    OutlookBridge second(port);
    second.install(handlers);
    second.startIfNeeded();
    EXPECT_TRUE(second.isListening());
    // Ends the child now instead of leaving it asleep for 30 seconds, and waits so that the
    // process object is not destroyed while it runs.
    child.kill();
    child.waitForFinished();
}

}  // namespace
}  // namespace vantel
