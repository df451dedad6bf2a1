// A real browser as the Outlook add-in: headless Chromium loads a page from a local
// test server, and the page posts a selection to the bridge with fetch (preflight
// included). The page reports the status it saw back to the test server.
#include "Doubles/InMemoryDefaults.h"
#include "Doubles/InMemoryKeychain.h"
#include "Doubles/InMemoryNoteStore.h"
#include "Mail/Bridge/BridgeSelectionSource.h"
#include "Mail/Bridge/GmailBridge.h"
#include "Mail/Bridge/OutlookBridge.h"
#include "Mail/Bridge/OutlookConnection.h"
#include "Mail/SelectionMonitor.h"
#include "Notes/Editor/NoteEditorModel.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QProcess>
#include <QStandardPaths>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <thread>
#include <vector>

namespace vantel {
namespace {

// Serves one page at "/" and records the query of every "/report" request.
class PageServer {
public:
    // The port field stays zero from the brace initialisation, so the kernel picks a free port at
    // bind. Listening begins before the serving thread exists, so a browser that connects at once
    // waits in the backlog instead of being turned away.
    explicit PageServer(QByteArray page) : page_(std::move(page)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd_, 16);
        // getsockname takes the buffer size in and writes the used size back; the address then
        // holds the port the kernel chose, in network byte order.
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // Started last, when the descriptor and port are set. The members declared after the
        // thread, such as the mutex and the report, are already built too, because member
        // initialisation ends before the constructor body begins.
        thread_ = std::thread([this] { serve(); });
    }
    // The order matters: the flag ends the accept loop and the read loops, the join waits for
    // serve() and through it for the connection threads, and the descriptor is closed once nobody
    // polls it.
    ~PageServer() {
        stopping_ = true;
        thread_.join();
        ::close(fd_);
    }
    quint16 port() const { return port_; }

    // Needed before a second page run in the same test. answer() keeps the first report, so
    // without this waitForReport() would return the old one immediately.
    void clearReport() {
        std::lock_guard lock(mutex_);
        report_.reset();
    }

    // The first report, or none when none came within the time.
    std::optional<QByteArray> waitForReport(std::chrono::seconds timeout) {
        std::unique_lock lock(mutex_);
        // The predicate is checked before sleeping, so a report that arrived before this call is
        // not missed, and spurious wake-ups go back to waiting. On a timeout report_ is still
        // empty and is returned as such.
        reported_.wait_for(lock, timeout, [this] { return report_.has_value(); });
        return report_;
    }

private:
    // Each connection on its own thread: the browser may open a connection early and
    // send its request on it later.
    void serve() {
        std::vector<std::thread> connections;
        while (!stopping_) {
            pollfd entry{fd_, POLLIN, 0};
            // The 100 ms limit bounds how long a set stopping_ can go unnoticed. A timeout and an
            // error both lead back to the loop condition.
            if (::poll(&entry, 1, 100) <= 0) continue;
            const int client = ::accept(fd_, nullptr, nullptr);
            if (client >= 0) connections.emplace_back([this, client] { answer(client); });
        }
        // Finished threads stay in the vector until here, since a joinable std::thread must be
        // joined before it is destroyed.
        for (std::thread& connection : connections) connection.join();
    }

    void answer(int client) {
        QByteArray request;
        char chunk[4096];
        // Reads until the blank line that ends the headers; these requests are told apart by the
        // target alone, so a body is not waited for. A silent connection is given up after 100
        // waits of 100 ms, about ten seconds, or sooner when the server stops.
        for (int waits = 0; waits < 100 && !stopping_ && !request.contains("\r\n\r\n"); ++waits) {
            pollfd in{client, POLLIN, 0};
            if (::poll(&in, 1, 100) <= 0) continue;
            const ssize_t n = ::recv(client, chunk, sizeof chunk, 0);
            if (n <= 0) break;
            request.append(chunk, n);
        }
        // Reached when the peer closed early, went silent or the server is stopping: there is no
        // full request to answer.
        if (!request.contains("\r\n\r\n")) {
            ::close(client);
            return;
        }
        // For "GET /report?status=204 HTTP/1.1" the second word is "/report?status=204", and
        // dropping its first 8 characters leaves "status=204". A request without a second word
        // gives an empty target and ends in the 404 branch.
        const QByteArray target = request.split(' ').value(1);
        QByteArray answer;
        if (target.startsWith("/report?")) {
            {
                std::lock_guard lock(mutex_);
                if (!report_) report_ = target.mid(8);
            }
            reported_.notify_all();
            answer = "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n";
        } else if (target.startsWith("/?")) {
            answer =
                "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nCache-Control: no-store\r\nContent-Length: " +
                QByteArray::number(page_.size()) + "\r\nConnection: close\r\n\r\n" + page_;
        } else {
            answer = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        }
        ::send(client, answer.constData(), static_cast<size_t>(answer.size()), MSG_NOSIGNAL);
        ::close(client);
    }

    QByteArray page_;
    int fd_ = -1;
    quint16 port_ = 0;
    // Written by the destroying thread and read by the accept and connection threads, hence
    // atomic.
    std::atomic<bool> stopping_ = false;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable reported_;
    std::optional<QByteArray> report_;
};

// Without a mode the page sends one post; with one it awaits each hostile request before the next,
// so the outcomes have a fixed order and the closing "valid" shows the bridge after all the
// others. The JSON content type and the token header make the browser send a preflight. "refused"
// means that fetch rejected: the connection failed, the preflight was denied or the response was
// not readable for this origin. A number means the page could read the status.
const QByteArray page = R"(<!doctype html><title>add-in</title><script>
const q = new URLSearchParams(location.search);
const report = (what) => fetch('/report?' + what);
const bridge = 'http://127.0.0.1:' + q.get('bridge');
// What a hostile page can send: every request in turn, each outcome reported at the end.
async function hostile() {
  const outcomes = [];
  const send = async (name, path, headers, body) => {
    try {
      const r = await fetch(bridge + path, {method: 'POST', headers, body});
      outcomes.push(name + '=' + r.status);
    } catch (e) {
      outcomes.push(name + '=refused');
    }
  };
  const json = {'content-type': 'application/json'};
  const token = {'content-type': 'application/json', 'x-vantel-token': q.get('token')};
  if (q.get('mode') === 'gmail') {
    await send('gmailDate', '/gmail/open', json,
               JSON.stringify({messageId: '<late@gmail>', account: 'ann@example.org', date: '2262-04-11T23:47:17Z'}));
    await send('gmailNul', '/gmail/open', json, '{}\u0000garbage');
    await send('valid', '/gmail/open', json, JSON.stringify({messageId: '<after@gmail>'}));
  } else {
    await send('longName', '/selection', {...token, ['x' + 'n'.repeat(70000)]: '1'}, '{}');
    await send('longValue', '/selection', {...json, 'x-vantel-token': 'v'.repeat(70000)}, '{}');
    await send('date', '/selection', token,
               JSON.stringify({internetMessageId: '<late@vantel.test>', received: '2262-04-11T23:47:17Z'}));
    await send('nul', '/selection', token, '{}\u0000garbage');
    await send('valid', '/selection', token, JSON.stringify({internetMessageId: '<after@vantel.test>'}));
  }
  report(outcomes.join(','));
}
if (q.get('mode')) hostile(); else fetch(bridge + '/selection', {
  method: 'POST',
  headers: {'content-type': 'application/json', 'x-vantel-token': q.get('token')},
  body: JSON.stringify({internetMessageId: '<chromium@vantel.test>', subject: 'Posted by Chromium',
                        account: 'Ann@Example.org', count: 1, sentAt: Date.now()})
}).then(r => report('status=' + r.status), e => report('refused'));
</script>)";

// Letters, digits and underscores, so it goes into the page's query string without escaping.
const QString token = QStringLiteral("chromium_token_0123456789abcdefghij");

class BridgeChromium : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running. The Gmail origins are still empty at
    // this point, so it is the connected Outlook token that makes the bridge count as in use and
    // start.
    void SetUp() override {
        chromium = QStandardPaths::findExecutable("chromium");
        ASSERT_FALSE(chromium.isEmpty()) << "chromium is installed by scripts/setup";
        defaults->set("OutlookTestOrigin", true);
        ASSERT_TRUE(connection.connect(token));
        OutlookBridge::Handlers handlers;
        handlers.token = [this] { return connection.cachedToken(); };
        handlers.outlook = [this] { return connection.cachedToken().has_value(); };
        handlers.gmail = [this] {
            std::lock_guard lock(mutex);
            return !gmailOrigins.isEmpty();
        };
        handlers.selection = [this](const OutlookSelection& s) { source->receive(s); };
        // Read as the app reads a Gmail post, its date included.
        handlers.gmailMessage = [this](const GmailMessage& m, bool) {
            // The message is converted before the lock is taken, so the mutex covers just the
            // shared list.
            MailAccess read = GmailBridge::access(m, QStringLiteral("gmail:ann@example.org"));
            std::lock_guard lock(mutex);
            gmailReadings.push_back(std::move(read));
            return true;
        };
        handlers.gmailOrigins = [this] {
            std::lock_guard lock(mutex);
            return gmailOrigins;
        };
        handlers.takeScan = [] { return std::optional<qint64>(); };
        // The page's own origin stands in for the add-in's development origin.
        handlers.outlookOrigins =
            OutlookBridge::outlookOrigins(defaults, QStringLiteral("http://127.0.0.1:%1").arg(server.port()));
        bridge.install(handlers);
        bridge.startIfNeeded();
        ASSERT_TRUE(bridge.isListening());
    }

    // Loads the page in a fresh headless Chromium and gives what the page reported.
    std::optional<QByteArray> runPage(const QString& pageHost, const QString& sentToken,
                                      const QString& mode = QString()) {
        // Declared before the process object and therefore destroyed after it, so the profile
        // folder outlasts the browser object that uses it.
        test::TemporaryFolder profile;
        QString url = QStringLiteral("http://%1:%2/?bridge=%3&token=%4")
                          .arg(pageHost)
                          .arg(server.port())
                          .arg(bridge.port())
                          .arg(sentToken);
        if (!mode.isEmpty()) url += QStringLiteral("&mode=") + mode;
        QProcess browser;
        // Its own group, killed whole below; and gone with the test if the test dies first.
        browser.setChildProcessModifier([] {
            ::setpgid(0, 0);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        });
        browser.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        browser.start(chromium,
                      {"--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
                       "--disable-component-update", "--disable-sync", "--no-first-run",
                       "--user-data-dir=" + profile.path(), url});
        // An EXPECT, because ASSERT cannot be used in a function that returns a value. After a
        // failed start the code goes on and waits out the report timeout.
        EXPECT_TRUE(browser.waitForStarted(10000));
        std::optional<QByteArray> report = server.waitForReport(std::chrono::seconds(60));
        const qint64 group = browser.processId();
        // The negative number addresses the whole process group, whose id equals the browser's pid
        // after setpgid(0, 0). processId() is 0 when the browser is not running, and kill with 0
        // would hit the test's own group, so that case is skipped.
        if (group > 0) ::kill(-static_cast<pid_t>(group), SIGKILL);
        browser.waitForFinished(10000);
        return report;
    }

    // Runs the coroutine to its end. The lambda is a named local because its captures must outlive
    // the suspended coroutine. The result is dereferenced unchecked, so an observation has to be
    // present.
    MailAccess reading() {
        auto observe = [this]() -> QCoro::Task<std::optional<MailObservation>> {
            co_return co_await source->observe(false);
        };
        return QCoro::waitFor(observe())->access;
    }

    QString chromium;
    PageServer server{page};
    // Must stay above the connection, which takes this pointer in its own initialiser.
    std::shared_ptr<InMemoryDefaults> defaults = std::make_shared<InMemoryDefaults>();
    OutlookConnection connection{std::make_shared<InMemoryKeychain>(), defaults};
    std::shared_ptr<BridgeSelectionSource> source =
        std::make_shared<BridgeSelectionSource>([] { return true; });
    OutlookBridge bridge{0};
    // Guards gmailOrigins and gmailReadings, which the bridge's handlers and the test body both
    // use.
    std::mutex mutex;
    QSet<QString> gmailOrigins;
    std::vector<MailAccess> gmailReadings;
};

TEST_F(BridgeChromium, APagePostsTheSelectionWithItsToken) {
    EXPECT_EQ(runPage("127.0.0.1", token), QByteArray("status=204"));
    const MailAccess access = reading();
    ASSERT_TRUE(access.selectedMessage());
    EXPECT_EQ(access.selectedMessage()->messageID, Field<QString>::value("<chromium@vantel.test>"));
    EXPECT_EQ(access.selectedMessage()->accountID, Field<QString>::value("outlook:ann@example.org"));

    // The note editor follows the posted message through the monitor, as in the app.
    InMemoryNoteStore notes;
    NoteEditorModel editor(notes, MessageIdentityService());
    SelectionMonitor monitor(source);
    // Connected before the monitor starts, so the first change is not lost.
    QObject::connect(&monitor, &SelectionMonitor::changed, &editor, [&] {
        if (monitor.current()) editor.selectionChanged(*monitor.current());
    });
    monitor.start(std::chrono::seconds(60));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Events are pumped by hand because the test has no running event loop. The loop ends when the
    // editor has a session and has finished loading, or after ten seconds, in which case the
    // assertion below reports a missing session.
    while (!(editor.session() && !editor.isLoading()) && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    monitor.stop();
    ASSERT_TRUE(editor.session());
    EXPECT_EQ(editor.session()->summary.subject, QStringLiteral("Posted by Chromium"));
    editor.setDraft(QStringLiteral("note from the browser road"));
    QCoro::waitFor(editor.save());
    EXPECT_FALSE(editor.isDirty());
    const std::optional<Note> stored = QCoro::waitFor(notes.note(editor.session()->identity));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->content, QStringLiteral("note from the browser road"));
}

TEST_F(BridgeChromium, AWrongTokenReads401) {
    // The origin is allowed here, so the page can read the 401; a foreign origin would see
    // "refused" instead.
    EXPECT_EQ(runPage("127.0.0.1", token + "x"), QByteArray("status=401"));
    EXPECT_EQ(reading(), MailAccess::noSelection());
}

TEST_F(BridgeChromium, TheFlagOffRefusesThePost) {
    // Switched off after SetUp has started the bridge, so the test also requires that the flag
    // takes effect on a running listener.
    defaults->set("OutlookTestOrigin", false);
    EXPECT_EQ(runPage("127.0.0.1", token), QByteArray("refused"));
    EXPECT_EQ(reading(), MailAccess::noSelection());
}

// The hostile requests of a page: a 70,000-character header name (its preflight names
// it) and value, a date past the clock's range, a NUL after the JSON value. Each is
// refused or read without its date, and the bridge still takes the next post.
TEST_F(BridgeChromium, HostileRequestsFromAPageLeaveTheBridgeServing) {
    // The date lies just past 2262-04-11T23:47:16.85Z, the last instant that a signed 64-bit count
    // of nanoseconds since 1970 can hold. Its post is still accepted with 204.
    EXPECT_EQ(runPage("127.0.0.1", token, "outlook"),
              QByteArray("longName=refused,longValue=refused,date=204,nul=refused,valid=204"));
    EXPECT_EQ(reading().selectedMessage()->messageID, Field<QString>::value("<after@vantel.test>"));

    // A Gmail page (its own origin stands in for the extension's): the late date is no date.
    {
        // The inner block releases the lock before runPage(): the gmailOrigins handler takes the
        // same mutex, and holding it here would block the bridge while the test waits for the
        // page.
        std::lock_guard lock(mutex);
        gmailOrigins = {QStringLiteral("http://localhost:%1").arg(server.port())};
    }
    server.clearReport();
    EXPECT_EQ(runPage("localhost", token, "gmail"), QByteArray("gmailDate=204,gmailNul=refused,valid=204"));
    std::lock_guard lock(mutex);
    // Two readings for three posts: the dated one and the valid one. The post with the NUL did not
    // reach the handler.
    ASSERT_EQ(gmailReadings.size(), 2u);
    ASSERT_TRUE(gmailReadings[0].selectedMessage());
    EXPECT_EQ(gmailReadings[0].selectedMessage()->messageID, Field<QString>::value("<late@gmail>"));
    EXPECT_EQ(gmailReadings[0].selectedMessage()->dateReceived, Field<Clock::WallTime>::empty());
    EXPECT_TRUE(bridge.isListening());
}

TEST_F(BridgeChromium, AnotherOriginIsRefused) {
    // Same server and correct token, but the host makes the origin differ from the one allowed in
    // SetUp, and no Gmail origin is set.
    EXPECT_EQ(runPage("localhost", token), QByteArray("refused"));
    EXPECT_EQ(reading(), MailAccess::noSelection());
}

}  // namespace
}  // namespace vantel
