/*
 * Follows a post from the bridge's HTTP port to the monitor's current reading and to the callback
 * that receives Gmail messages. BridgeSelection::make joins the bridge, the Outlook connection,
 * the settings, a mail source and the lookup of the application in front; the tests then send raw
 * requests or call the handlers directly. Sockets and coroutines move forward on the GUI thread's
 * event loop, so outcomes are awaited by running events until a condition holds or time runs out.
 * The final test covers how executable names map to application IDs.
 */
#include "Doubles/InMemoryDefaults.h"
#include "Doubles/InMemoryKeychain.h"
#include "Mail/Bridge/BridgeSelection.h"
#include "Mail/Bridge/GmailBridge.h"

#include "RawClient.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCoroFuture>
#include <QPromise>

namespace vantel {
namespace {

// Never has a selection, so any message ID the monitor shows must have come through the bridge.
class StillMail : public SelectionSource {
public:
    QCoro::Task<MailObservation> observe(bool) override {
        co_return MailObservation{MailAccess::noSelection(), 0, Clock::system().now()};
    }
};

// Returns an empty string before the first reading, without a selected message and for a message
// without an ID, so it can be polled from the very start.
QString shownID(const SelectionMonitor& monitor) {
    const auto& current = monitor.current();
    if (!current || !current->access.selectedMessage()) return {};
    const QString* id = current->access.selectedMessage()->messageID.get();
    return id ? *id : QString();
}

// Runs the GUI thread's events until the condition holds, at most for the time.
template <typename Condition>
bool processUntil(Condition done, std::chrono::seconds limit = std::chrono::seconds(10)) {
    // The steady clock keeps the limit right even if the system time is changed during the wait.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked once more after the loop, so a condition that came true in the last pass counts even
    // when the deadline has gone by.
    return done();
}

TEST(ClientSwitchingWiring, AGmailPostReachesTheMonitorAndTheFiler) {
    auto defaults = std::make_shared<InMemoryDefaults>();
    // The client setting turns Gmail on, and GmailOffered admits the extension's origin.
    defaults->set("tobrenz.pref.mail.client", "both");
    defaults->set("GmailOffered", true);
    OutlookConnection connection(std::make_shared<InMemoryKeychain>(), defaults);
    // Port 0 lets the system choose a free port, so the requests below ask bridge.port() for the
    // real one.
    OutlookBridge bridge(0);
    // Declared ahead of the selection and so destroyed after it, which keeps the callback's
    // reference valid for as long as the selection lives.
    std::vector<std::pair<QString, bool>> received;
    DesktopApplications desktop{[] { return std::optional<QString>("com.google.Chrome"); },
                                [](const QSet<QString>&) { return true; }};
    BridgeSelection selection = BridgeSelection::make(
        bridge, connection, defaults,
        [&](const GmailMessage& m, bool scanned) -> QCoro::Task<> {
            received.emplace_back(m.messageId.value_or(""), scanned);
            co_return;
        },
        std::make_shared<StillMail>(), desktop);
    ASSERT_TRUE(bridge.isListening());
    // A long pace: only the post's wake-up can make the monitor read again soon.
    selection.monitor->start(std::chrono::seconds(60));
    ASSERT_TRUE(processUntil([&] { return selection.monitor->current().has_value(); }));

    const QByteArray body = R"({"messageId":"<gmail@x>","account":" Me@Gmail.com "})";
    const QByteArray request =
        "POST /gmail/open HTTP/1.1\r\nHost: localhost\r\nOrigin: " + GmailBridge::extensionOrigin().toUtf8() +
        "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    // A 204 says only that the post was accepted. The monitor and the callback get it later
    // through the event loop, hence the two waits that follow.
    EXPECT_TRUE(test::exchange(bridge.port(), request).startsWith("HTTP/1.1 204 No Content\r\n"));
    ASSERT_TRUE(processUntil([&] { return shownID(*selection.monitor) == "<gmail@x>"; }));
    EXPECT_EQ(*selection.monitor->current()->access.selectedMessage()->accountID.get(), "gmail:me@gmail.com");
    // This is the flag BridgeSelection::make gives its source, reached here without going through
    // the selection.
    EXPECT_FALSE(ClientSwitchingSource::usingMail()->load());
    ASSERT_TRUE(processUntil([&] { return !received.empty(); }));
    // The path /gmail/open marks a message as opened by the user, so scanned arrives as false.
    EXPECT_EQ(received[0], std::make_pair(QString("<gmail@x>"), false));
    selection.monitor->stop();

    // Outlook is not accepted without a token.
    defaults->set("OutlookTestOrigin", true);
    const QByteArray outlook = "POST /selection HTTP/1.1\r\nHost: localhost\r\nOrigin: " +
                               OutlookBridge::addInDevelopmentOrigin().toUtf8() +
                               "\r\nContent-Length: 2\r\n\r\n{}";
    EXPECT_TRUE(test::exchange(bridge.port(), outlook).startsWith("HTTP/1.1 403 Error\r\n"));
}

// Takes Content-Length from the body, so a test can change the JSON without the request falling
// out of step.
QByteArray gmailOpen(const QByteArray& body) {
    return "POST /gmail/open HTTP/1.1\r\nHost: localhost\r\nOrigin: " +
           GmailBridge::extensionOrigin().toUtf8() +
           "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// Gmail posts in hand are bounded: past the limit the bridge answers 429 until the filer
// has dealt with some.
TEST(ClientSwitchingWiring, GmailPostsPastTheLimitAreRefusedUntilTheFilerCatchesUp) {
    auto defaults = std::make_shared<InMemoryDefaults>();
    defaults->set("tobrenz.pref.mail.client", "both");
    defaults->set("GmailOffered", true);
    OutlookConnection connection(std::make_shared<InMemoryKeychain>(), defaults);
    OutlookBridge bridge(0);
    DesktopApplications desktop{[] { return std::optional<QString>("com.google.Chrome"); },
                                [](const QSet<QString>&) { return true; }};
    // No callback is given here; the posts in this test go straight to the handlers built further
    // down, which carry the slow one.
    BridgeSelection selection = BridgeSelection::make(
        bridge, connection, defaults, {}, std::make_shared<StillMail>(), desktop, Clock::system(), {}, {});
    // A filer that holds every post until told.
    auto release = std::make_shared<QPromise<void>>();
    release->start();
    int dealt = 0;
    const BridgeSelection::GmailReceived slow = [&](const GmailMessage&, bool) -> QCoro::Task<> {
        // The future is a local of the coroutine, so it lives in the coroutine's frame for as long
        // as the post waits.
        QFuture<void> released = release->future();
        co_await released;
        ++dealt;
    };
    const OutlookBridge::Handlers handlers =
        BridgeSelection::handlers(selection, connection, defaults, slow, {});
    GmailMessage message;
    message.messageId = QStringLiteral("<flood@x>");
    message.account = QStringLiteral("me@gmail.com");
    // No events run inside this loop, so the limit counts posts from the moment they are accepted
    // and not from when the filer starts on them.
    for (int n = 0; n < BridgeSelection::gmailPostLimit; ++n)
        ASSERT_TRUE(handlers.gmailMessage(message, true)) << n;
    EXPECT_FALSE(handlers.gmailMessage(message, true));
    // Reaching the filer does not free a place; only a finished post does, so the next one is
    // refused as well.
    QCoreApplication::processEvents();  // the posts reach the filer and wait there
    EXPECT_FALSE(handlers.gmailMessage(message, true));
    release->finish();
    ASSERT_TRUE(processUntil([&] { return dealt == BridgeSelection::gmailPostLimit; }));
    // With every held post dealt with, there is room again.
    EXPECT_TRUE(handlers.gmailMessage(message, true));

    // On the wire the refusal is a 429.
    OutlookBridge::Handlers full = handlers;
    // Only this handler is replaced, so the 429 can come from nothing but its false result.
    full.gmailMessage = [](const GmailMessage&, bool) { return false; };
    // A request built by hand goes into answer() without a socket. Its header names are written in
    // lower case.
    OutlookBridge::Request request;
    request.method = QStringLiteral("POST");
    request.path = QStringLiteral("/gmail/open");
    request.headers = {{QStringLiteral("host"), QStringLiteral("localhost")},
                       {QStringLiteral("origin"), GmailBridge::extensionOrigin()}};
    request.body = R"({"messageId":"<gmail@x>","account":"me@gmail.com"})";
    EXPECT_TRUE(OutlookBridge::answer(request, full).startsWith("HTTP/1.1 429 Error\r\n"));
    // The same request with the working handlers gets 204, which ties the refusal to the handler
    // and not to the request.
    EXPECT_TRUE(OutlookBridge::answer(request, handlers).startsWith("HTTP/1.1 204 No Content\r\n"));
}

TEST(ClientSwitchingWiring, ANewGmailAccountWaitsForFreshAliases) {
    auto defaults = std::make_shared<InMemoryDefaults>();
    defaults->set("tobrenz.pref.mail.client", "both");
    defaults->set("GmailOffered", true);
    OutlookConnection connection(std::make_shared<InMemoryKeychain>(), defaults);
    OutlookBridge bridge(0);
    DesktopApplications desktop{[] { return std::optional<QString>("com.google.Chrome"); },
                                [](const QSet<QString>&) { return true; }};
    int refreshes = 0;
    // The mail client knows the address: the refresh stores it, and the first key must use it.
    BridgeSelection::AliasRefresh refresh = [&]() -> QCoro::Task<> {
        ++refreshes;
        defaults->set("tobrenz.mail.accountAliases", QVariantMap{{"me@gmail.com", "MAIL-ACCOUNT-1"}});
        co_return;
    };
    BridgeSelection selection =
        BridgeSelection::make(bridge, connection, defaults, {}, std::make_shared<StillMail>(), desktop,
                              Clock::system(), {}, refresh);
    selection.monitor->start(std::chrono::seconds(60));
    ASSERT_TRUE(processUntil([&] { return selection.monitor->current().has_value(); }));

    test::exchange(bridge.port(), gmailOpen(R"({"messageId":"<one@x>","account":"Me@Gmail.com"})"));
    ASSERT_TRUE(processUntil([&] { return shownID(*selection.monitor) == "<one@x>"; }));
    EXPECT_EQ(*selection.monitor->current()->access.selectedMessage()->accountID.get(), "MAIL-ACCOUNT-1");
    EXPECT_EQ(refreshes, 1);

    // A kept account needs no refresh; a post without an account still waits for one.
    test::exchange(bridge.port(), gmailOpen(R"({"messageId":"<two@x>","account":"me@gmail.com"})"));
    ASSERT_TRUE(processUntil([&] { return shownID(*selection.monitor) == "<two@x>"; }));
    EXPECT_EQ(refreshes, 1);
    // Without an account there is nothing to look up among the kept ones, so the refresh count
    // goes from 1 to 2.
    test::exchange(bridge.port(), gmailOpen(R"({"messageId":"<three@x>"})"));
    ASSERT_TRUE(processUntil([&] { return shownID(*selection.monitor) == "<three@x>"; }));
    EXPECT_EQ(refreshes, 2);
    selection.monitor->stop();
}

// The mail client: its selection is whatever the test sets.
class SettableMail : public SelectionSource {
public:
    MailAccess access = MailAccess::noSelection();
    QCoro::Task<MailObservation> observe(bool) override {
        co_return MailObservation{access, 0, Clock::system().now()};
    }
};

MailAccess mailMessage(const QString& id) {
    SelectedMessage m;
    m.messageID = Field<QString>::value(id);
    m.accountID = Field<QString>::value("MAIL-ACCOUNT-1");
    return MailAccess::message(m);
}

TEST(ClientSwitchingWiring, SelectingInTheMailClientAfterABridgePostFollowsTheMailClientAgain) {
    auto defaults = std::make_shared<InMemoryDefaults>();
    defaults->set("tobrenz.pref.mail.client", "both");
    defaults->set("GmailOffered", true);
    OutlookConnection connection(std::make_shared<InMemoryKeychain>(), defaults);
    OutlookBridge bridge(0);
    // The desktop lambda holds this by reference, so a later assignment changes which application
    // is seen in front.
    std::optional<QString> front = "com.google.Chrome";
    DesktopApplications desktop{[&] { return front; }, [](const QSet<QString>&) { return true; }};
    auto mail = std::make_shared<SettableMail>();
    mail->access = mailMessage("<mail-1@x>");
    BridgeSelection selection =
        BridgeSelection::make(bridge, connection, defaults, {}, mail, desktop, Clock::system(), {},
                              []() -> QCoro::Task<> { co_return; });
    // Unlike a post, a change to mail->access wakes nobody. The monitor finds it only at its next
    // regular reading, so the pace is short.
    selection.monitor->start(std::chrono::milliseconds(20));
    // The first mail message has to be read before the post, so that the second one later stands
    // out as a change of selection.
    ASSERT_TRUE(processUntil([&] { return shownID(*selection.monitor) == "<mail-1@x>"; }));

    test::exchange(bridge.port(), gmailOpen(R"({"messageId":"<gmail@x>","account":"me@gmail.com"})"));
    ASSERT_TRUE(processUntil([&] { return shownID(*selection.monitor) == "<gmail@x>"; }));
    front = "org.vantel.Vantel";  // the user looks at the note; the stand-in never comes to the front
    mail->access = mailMessage("<mail-2@x>");
    ASSERT_TRUE(processUntil([&] { return shownID(*selection.monitor) == "<mail-2@x>"; }));
    EXPECT_TRUE(ClientSwitchingSource::usingMail()->load());
    selection.monitor->stop();
}

TEST(ClientSwitchingWiring, KnowsTheClientsByTheirExecutables) {
    // Chromium shares Chrome's ID, while the beta channel has its own. A browser that is not a
    // known client gives nullopt.
    EXPECT_EQ(DesktopApplications::applicationID("chromium"), "com.google.Chrome");
    EXPECT_EQ(DesktopApplications::applicationID("google-chrome-beta"), "com.google.Chrome.beta");
    EXPECT_EQ(DesktopApplications::applicationID("brave"), "com.brave.Browser");
    EXPECT_EQ(DesktopApplications::applicationID("firefox"), std::nullopt);
    // Thunderbird (its launcher's name and its program's) is the mail client in front.
    EXPECT_EQ(DesktopApplications::applicationID("thunderbird"), ClientSwitchingSource::mailID());
    EXPECT_EQ(DesktopApplications::applicationID("thunderbird-bin"), ClientSwitchingSource::mailID());
    // The test program runs under none of the known names, so looking it up by process ID finds no
    // client.
    EXPECT_EQ(DesktopApplications::processApplicationID(QCoreApplication::applicationPid()), std::nullopt);
}

}  // namespace
}  // namespace vantel
