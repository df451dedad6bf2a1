/*
 * Checks a connection to Outlook and its alert logic against in-memory doubles: which links are
 * accepted, where the token comes from at start, and when the user is asked. Most tests build
 * through Fixture, whose make() hands the connection over only after the stored token was read.
 * The two tests about the time before that read use GatedKeychain, which holds the read until the
 * test lets it go. Alert tests pass a link, a presenter that records or counts questions, and a
 * set of callbacks through handle() or handleOpenedURLs(), then look at the connection's token and
 * state.
 */
#include "Doubles/InMemoryDefaults.h"
#include "Doubles/InMemoryKeychain.h"
#include "Mail/Bridge/OutlookConnectAlert.h"
#include "Mail/Bridge/OutlookConnectLink.h"
#include "Mail/Bridge/OutlookConnection.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroTask>

#include <condition_variable>
#include <mutex>

namespace vantel {
namespace {

// Runs the event loop until the connection has read its stored token.
void waitUntilLoaded(OutlookConnection& connection) {
    // The coroutine reaches its captured reference through the temporary lambda. That lambda lives
    // until the end of the full expression, and waitFor returns only once the coroutine is done,
    // so the capture stays valid throughout.
    QCoro::waitFor([&]() -> QCoro::Task<> { co_await connection.loaded(); }());
}

// 32 characters is the shortest length the link table below accepts: 31 is refused, 128 accepted,
// 129 refused.
const QString token32(32, QLatin1Char('a'));
// 44 characters (4 + 40) with an underscore and a hyphen, so comparing it after parsing also shows
// that these two characters come through unchanged. It differs from token32, which lets tests tell
// a replaced token from a kept one.
const QString tokenB = QStringLiteral("B_b-") + QString(40, QLatin1Char('9'));

// Puts the token into the query without escaping it, so callers pass only characters that stand
// for themselves in a URL.
QUrl link(const QString& token) {
    return QUrl("vantel://connect?app=outlook&token=" + token);
}

TEST(OutlookConnectLink, AcceptsOnlyTheConnectForm) {
    struct Row {
        QString url;
        bool accepted;
    };
    // Scheme and host match in any case and the parameters in any order, but the value "outlook"
    // must be lower case. The "+" and "=" rows have 31 + 1 = 32 characters, a valid length, so the
    // refusal there can only come from the character.
    const std::vector<Row> rows = {
        {"vantel://connect?app=outlook&token=" + token32, true},
        {"VANTEL://CONNECT?token=" + token32 + "&app=outlook", true},
        {"vantel://connect?app=outlook&token=" + QString(128, 'x'), true},
        {"vantel://connect/path?app=outlook&token=" + token32, false},
        {"vantel://connect:80?app=outlook&token=" + token32, false},
        {"vantel://user@connect?app=outlook&token=" + token32, false},
        {"vantel://connect?app=outlook&token=" + token32 + "#frag", false},
        {"vantel://connect?app=outlook&token=" + token32 + "&x=1", false},
        {"vantel://connect?app=outlook&app=outlook", false},
        {"vantel://connect?app=Outlook&token=" + token32, false},
        {"vantel://connect?app=outlook&token=" + QString(31, 'x'), false},
        {"vantel://connect?app=outlook&token=" + QString(129, 'x'), false},
        {"vantel://connect?app=outlook&token=" + QString(31, 'x') + "+", false},
        {"vantel://connect?app=outlook&token=" + QString(31, 'x') + "=", false},
        {"https://connect?app=outlook&token=" + token32, false},
        {"vantel://other?app=outlook&token=" + token32, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(OutlookConnectLink::token(QUrl(row.url)).has_value(), row.accepted)
            << row.url.toStdString();
    EXPECT_EQ(OutlookConnectLink::token(link(tokenB)), tokenB);
}

// Tests keep the same keychain, defaults and clock that the connection works with, so they can
// make the keychain fail, inspect what was stored or move time after make(). The tests declare the
// fixture before the connection, so the connection is destroyed first.
struct Fixture {
    std::shared_ptr<InMemoryKeychain> keychain = std::make_shared<InMemoryKeychain>();
    std::shared_ptr<InMemoryDefaults> defaults = std::make_shared<InMemoryDefaults>();
    ManualClock clock;
    // A connection whose stored token has been read.
    std::unique_ptr<OutlookConnection> make() {
        auto connection = std::make_unique<OutlookConnection>(keychain, defaults, clock);
        waitUntilLoaded(*connection);
        return connection;
    }
};

// A keychain whose reads wait until the test opens the gate, as a slow Secret Service does.
class GatedKeychain final : public KeychainStoring {
public:
    // Counts itself before waiting, so waitForRead() can return while the read is still held. The
    // wait gives up the mutex, which lets open() take it. It must run on another thread than the
    // one that calls open(), or neither would go on.
    std::optional<QByteArray> read(const QString& account) const override {
        std::unique_lock lock(mutex_);
        ++reads_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
        return items_.read(account);
    }
    // Writing and removing do not wait at the gate, so a test can connect while a read is held.
    void write(const QByteArray& bytes, const QString& account) override { items_.write(bytes, account); }
    void remove(const QString& account) override { items_.remove(account); }
    // Returns at once if a read has already begun, because the count is never lowered. There is no
    // time-out: without a read it waits forever.
    void waitForRead() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return reads_ > 0; });
    }
    // The gate opens once and stays open, so later reads pass straight through. Readers and
    // waitForRead() share one condition variable, hence notify_all: notify_one might wake only the
    // wrong waiter.
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // Public so that tests can put a token in place before the connection starts reading.
    InMemoryKeychain items_;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    mutable int reads_ = 0;
    bool open_ = false;
};

TEST(OutlookConnection, LoadsMovesTheLegacyTokenAndAlwaysRemovesTheLegacyKeys) {
    struct Row {
        const char* name;
        bool flag;
        QString legacy;
        bool expectConnected;
    };
    // The token is taken over only with the flag on and a well-formed value; "short" has 5
    // characters. In all three rows both legacy keys must be gone afterwards.
    const std::vector<Row> rows = {
        {"legacy token moved", true, token32, true},
        {"flag off", false, token32, false},
        {"malformed legacy token", true, "short", false},
    };
    for (const Row& row : rows) {
        Fixture f;
        f.defaults->set("OutlookBridge", row.flag);
        f.defaults->set("OutlookBridgeToken", row.legacy);
        auto connection = f.make();
        EXPECT_EQ(connection->isConnected(), row.expectConnected) << row.name;
        EXPECT_EQ(f.keychain->read("outlook-token").has_value(), row.expectConnected) << row.name;
        EXPECT_FALSE(f.defaults->object("OutlookBridge").isValid()) << row.name;
        EXPECT_FALSE(f.defaults->object("OutlookBridgeToken").isValid()) << row.name;
    }
    Fixture f;
    f.keychain->write(tokenB.toUtf8(), "outlook-token");
    EXPECT_EQ(f.make()->cachedToken(), tokenB);
    // The bytes 0xff and 0xfe never occur in UTF-8, so the stored item cannot be a token and the
    // connection must start unconnected.
    Fixture broken;
    broken.keychain->write("\xff\xfe", "outlook-token");
    EXPECT_FALSE(broken.make()->isConnected());
    // The legacy token is removed from the defaults even when the keychain reports a failure.
    Fixture failing;
    failing.keychain->failWith(-1);
    failing.defaults->set("OutlookBridgeToken", token32);
    EXPECT_FALSE(failing.make()->isConnected());
    EXPECT_FALSE(failing.defaults->object("OutlookBridgeToken").isValid());
}

// The GUI thread never waits for the keychain: the connection is built at once, and
// what it read counts only unless the user connected or disconnected meanwhile.
TEST(OutlookConnection, ReadsTheKeychainOffTheGuiThread) {
    // Two tokens compete in each round: tokenB in the keychain and token32 in the legacy defaults.
    // Left alone, the keychain's tokenB wins. If the user connects with token32 while the read is
    // held, the tokenB that arrives late must not replace it.
    for (const bool connectFirst : {false, true}) {
        auto keychain = std::make_shared<GatedKeychain>();
        keychain->items_.write(tokenB.toUtf8(), "outlook-token");
        auto defaults = std::make_shared<InMemoryDefaults>();
        defaults->set("OutlookBridge", true);
        defaults->set("OutlookBridgeToken", token32);
        OutlookConnection connection(keychain, defaults);
        keychain->waitForRead();  // the constructor returned while the read is held
        EXPECT_FALSE(connection.isLoaded());
        EXPECT_FALSE(connection.isConnected());
        if (connectFirst) {
            ASSERT_TRUE(connection.connect(token32));
        }
        keychain->open();
        waitUntilLoaded(connection);
        EXPECT_TRUE(connection.isLoaded());
        EXPECT_EQ(connection.cachedToken(), connectFirst ? token32 : tokenB) << connectFirst;
        EXPECT_FALSE(defaults->object("OutlookBridgeToken").isValid());
    }
}

// A link that arrives before the token has been read is judged against that token.
TEST(OutlookConnectAlert, ALinkAtLaunchWaitsForTheStoredToken) {
    auto keychain = std::make_shared<GatedKeychain>();
    keychain->items_.write(token32.toUtf8(), "outlook-token");
    OutlookConnection connection(keychain, std::make_shared<InMemoryDefaults>());
    struct Presenter : OutlookConnectAlert::Presenter {
        int asked = 0;
        bool askToConnect(const QString&, const QString&) override { return ++asked, true; }
        void showFailure(const QString&) override {}
    } presenter;
    OutlookConnectAlert::Surroundings around{[] { return OutlookConnection::LinkContext{false, true, true}; },
                                             [] { return true; }, [] {}};
    // Returns true while the read is still held: the link is taken on now and judged after
    // loading.
    EXPECT_TRUE(
        OutlookConnectAlert::handleOpenedURLs({link(token32).toString()}, connection, presenter, around));
    keychain->open();
    waitUntilLoaded(connection);
    // Gives the handling that waited for the load a chance to finish, so that a wrongly asked
    // question would be counted by the next line.
    QCoreApplication::processEvents();
    EXPECT_EQ(presenter.asked, 0);  // the same token is already held
    // A different token does bring up the question, which shows that the zero above was not due to
    // a presenter that is never called.
    QCoro::waitFor(OutlookConnectAlert::handle(link(tokenB), connection, presenter, around));
    EXPECT_EQ(presenter.asked, 1);
}

TEST(OutlookConnection, ConnectAndDisconnectKeepStateOnKeychainFailure) {
    Fixture f;
    auto connection = f.make();
    int changes = 0;
    // The signal stands for a change between connected and not connected, not for a new token:
    // connecting with token32 gives 1, replacing it with tokenB adds nothing, the two failed calls
    // add nothing, and the last disconnect makes it 2.
    QObject::connect(connection.get(), &OutlookConnection::isConnectedChanged, [&] { ++changes; });
    EXPECT_TRUE(connection->disconnect());  // nothing stored
    EXPECT_FALSE(connection->isConnected());
    EXPECT_TRUE(connection->connect(token32));
    EXPECT_TRUE(connection->connect(tokenB));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(connection->cachedToken(), tokenB);
    // The failure stays in force until failWith(std::nullopt), so both calls below meet it. Each
    // must report false and leave tokenB in place.
    f.keychain->failWith(-25308);
    EXPECT_FALSE(connection->connect(token32));
    EXPECT_FALSE(connection->disconnect());
    EXPECT_EQ(connection->cachedToken(), tokenB);
    f.keychain->failWith(std::nullopt);
    EXPECT_TRUE(connection->disconnect());
    EXPECT_EQ(connection->cachedToken(), std::nullopt);
    EXPECT_EQ(changes, 2);
}

// Joins both texts with "|", so one comparison covers the pair; an empty second text leaves a
// trailing "|". The answer is settled beforehand through `answer`.
class RecordingPresenter : public OutlookConnectAlert::Presenter {
public:
    bool answer = true;
    QStringList asked, failures;
    bool askToConnect(const QString& message, const QString& informative) override {
        asked << message + "|" + informative;
        return answer;
    }
    void showFailure(const QString& message) override { failures << message; }
};

TEST(OutlookConnectAlert, AsksConnectsAndGoesQuiet) {
    Fixture f;
    auto connection = f.make();
    RecordingPresenter presenter;
    OutlookConnection::LinkContext context{false, true, true};
    int starts = 0;
    bool handlers = true;
    // The callbacks capture by reference, so changing `handlers` later in the test alters what the
    // next call sees.
    OutlookConnectAlert::Surroundings around{[&] { return context; }, [&] { return handlers; },
                                             [&] { ++starts; }};

    QCoro::waitFor(OutlookConnectAlert::handle(link(token32), *connection, presenter, around));
    EXPECT_EQ(presenter.asked, QStringList{"Let Outlook show you which email is open?|"});
    EXPECT_EQ(connection->cachedToken(), token32);
    EXPECT_EQ(starts, 1);

    // Within 60 seconds of connecting, links are ignored; the same token never asks.
    QCoro::waitFor(OutlookConnectAlert::handle(link(tokenB), *connection, presenter, around));
    EXPECT_EQ(presenter.asked.size(), 1);
    // 61 seconds is just past the 60-second quiet time, so the silence on the next line is due to
    // the token being the one already held.
    f.clock.advance(std::chrono::seconds(61));
    EXPECT_EQ(connection->ask(link(token32), context), std::nullopt);
    // With a token held and `handlers` now false, the second text is no longer empty as it was for
    // the first question.
    handlers = false;
    QCoro::waitFor(OutlookConnectAlert::handle(link(tokenB), *connection, presenter, around));
    EXPECT_EQ(presenter.asked.last(),
              "A new Outlook pane wants to connect. Let it show you which email is open?|It replaces the "
              "Outlook pane "
              "connected now. Vantel starts following Outlook the next time it opens.");
    EXPECT_EQ(connection->cachedToken(), tokenB);
}

TEST(OutlookConnectAlert, NotNowDeclinesForTheProcessAndContextsRefuse) {
    Fixture f;
    auto connection = f.make();
    // Each context differs in one value from {false, true, true}, the one the other tests use to
    // get a question, so each value alone is enough to refuse.
    for (const OutlookConnection::LinkContext& context : {OutlookConnection::LinkContext{true, true, true},
                                                          OutlookConnection::LinkContext{false, false, true},
                                                          OutlookConnection::LinkContext{false, true, false}})
        EXPECT_EQ(connection->ask(link(token32), context), std::nullopt);

    RecordingPresenter presenter;
    presenter.answer = false;
    OutlookConnectAlert::Surroundings around{[] { return OutlookConnection::LinkContext{false, true, true}; },
                                             [] { return true; }, [] {}};
    // One fitting link among the opened URLs is enough for true. The token is already loaded and
    // the presenter answers at once, so the refusal is checked without running the event loop.
    EXPECT_TRUE(OutlookConnectAlert::handleOpenedURLs({"file:///x", link(token32).toString()}, *connection,
                                                      presenter, around));
    EXPECT_FALSE(connection->isConnected());
    EXPECT_TRUE(connection->declined());
    // Even a different token does not ask again after a refusal: the count stays at 1.
    QCoro::waitFor(OutlookConnectAlert::handle(link(tokenB), *connection, presenter, around));
    EXPECT_EQ(presenter.asked.size(), 1);
    EXPECT_FALSE(OutlookConnectAlert::handleOpenedURLs({"vantel://other"}, *connection, presenter, around));
}

TEST(OutlookConnectAlert, AKeychainFailureIsShownAndNothingStarts) {
    Fixture f;
    auto connection = f.make();
    // Set after make(), so loading succeeds and only saving the new token fails.
    f.keychain->failWith(-1);
    RecordingPresenter presenter;
    int starts = 0;
    OutlookConnectAlert::Surroundings around{[] { return OutlookConnection::LinkContext{false, true, true}; },
                                             [] { return true; }, [&] { ++starts; }};
    QCoro::waitFor(OutlookConnectAlert::handle(link(token32), *connection, presenter, around));
    EXPECT_EQ(presenter.failures, QStringList{OutlookConnectAlert::saveFailure()});
    EXPECT_EQ(starts, 0);
    EXPECT_FALSE(connection->isConnected());
    // The asking state must also end on the failure path.
    EXPECT_FALSE(connection->asking());
}

TEST(OutlookConnection, ShowsTheAddHintOnlyWhenOfferedRunningAndNotConnected) {
    Fixture f;
    auto connection = f.make();
    EXPECT_FALSE(connection->showsAddHint(true));
    // Set after the connection was loaded and still expected to count, so the value has to be
    // looked up at the time of the call.
    f.defaults->set("OutlookOffered", true);
    EXPECT_TRUE(connection->showsAddHint(true));
    EXPECT_FALSE(connection->showsAddHint(false));
    connection->connect(token32);
    EXPECT_FALSE(connection->showsAddHint(true));
}

}  // namespace
}  // namespace vantel
