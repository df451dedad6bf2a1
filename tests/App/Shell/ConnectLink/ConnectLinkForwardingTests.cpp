// A second launch hands a vantel://connect link to the running copy, and the running
// copy's alert runs a nested event loop, as a modal message box does, while the second
// launch disconnects and ends. The running copy must come through it alive and store
// the token once.
#include "App/Shell/SingleInstance.h"
#include "Doubles/InMemoryDefaults.h"
#include "Doubles/InMemoryKeychain.h"
#include "Mail/Bridge/OutlookConnectAlert.h"
#include "Mail/Bridge/OutlookConnection.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoroFuture>
#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <sys/wait.h>
#include <unistd.h>

#include <deque>

namespace vantel {
namespace {

// Runs the event loop until the connection has read its stored token.
void waitUntilLoaded(OutlookConnection& connection) {
    QCoro::waitFor([&]() -> QCoro::Task<> { co_await connection.loaded(); }());
}

const QString bundle = QStringLiteral("app.vantel.Vantel");
const QString firstToken = QStringLiteral("first_") + QString(32, QLatin1Char('a'));
const QString secondToken = QStringLiteral("second_") + QString(32, QLatin1Char('b'));

QString link(const QString& token) {
    return QStringLiteral("vantel://connect?app=outlook&token=") + token;
}

// Counts the writes, so "stored once" can be checked.
class CountingKeychain final : public KeychainStoring {
public:
    std::optional<QByteArray> read(const QString& account) const override { return items.read(account); }
    void write(const QByteArray& bytes, const QString& account) override {
        ++writes;
        items.write(bytes, account);
    }
    void remove(const QString& account) override { items.remove(account); }
    InMemoryKeychain items;
    int writes = 0;
};

// Runs the event loop until `done` or the time-out.
void runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    poll.start(5);
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    if (!done()) loop.exec();
}

// The alert as a modal box runs it: its own event loop, until the second launch has
// ended and its socket is gone, then the answer.
class ModalPresenter final : public OutlookConnectAlert::Presenter {
public:
    std::deque<bool> answers;
    QStringList asked;
    pid_t launch = -1;
    int status = -1;

    bool askToConnect(const QString& message, const QString&) override {
        asked << message;
        runUntil([this] { return launch > 0 && ::waitpid(launch, &status, WNOHANG) == launch; },
                 std::chrono::seconds(10));
        runUntil([] { return false; }, std::chrono::milliseconds(100));  // the disconnect is handled in here
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void showFailure(const QString&) override { ADD_FAILURE() << "the keychain never fails here"; }
};

// A second copy of the application, launched with `url`: it forwards and ends.
pid_t launchWith(const QString& folder, const QString& url) {
    const pid_t child = ::fork();
    if (child == 0) {
        auto second = SingleInstance::enforce({QStringLiteral("vantel"), url}, bundle, folder);
        ::_exit(second == nullptr ? 0 : 3);
    }
    return child;
}

TEST(ConnectLinkForwarding, TheAlertOfAForwardedLinkRunsItsLoopSafelyAndConnectsOnce) {
    test::TemporaryFolder folder;
    std::unique_ptr<SingleInstance> running =
        SingleInstance::enforce({QStringLiteral("vantel")}, bundle, folder.path());
    ASSERT_TRUE(running && running->isPrimary());

    auto keychain = std::make_shared<CountingKeychain>();
    ManualClock clock;
    OutlookConnection connection(keychain, std::make_shared<InMemoryDefaults>(), clock);
    waitUntilLoaded(connection);
    ModalPresenter presenter;
    int starts = 0;
    const OutlookConnectAlert::Surroundings around{
        [] { return OutlookConnection::LinkContext{false, true, true}; }, [] { return true; },
        [&] { ++starts; }};
    int forwarded = 0;
    // As the application wires it: every forwarded launch hands its URLs to the alert.
    QObject::connect(running.get(), &SingleInstance::activated, [&](const QStringList& arguments) {
        ++forwarded;
        OutlookConnectAlert::handleOpenedURLs(arguments.mid(1), connection, presenter, around);
    });

    auto forward = [&](const QString& url, std::optional<bool> answer) {
        const int before = forwarded;
        if (answer) presenter.answers.push_back(*answer);
        presenter.status = -1;
        presenter.launch = launchWith(folder.path(), url);
        ASSERT_GT(presenter.launch, 0);
        runUntil([&] { return forwarded > before && presenter.answers.empty(); }, std::chrono::seconds(10));
        if (presenter.status == -1) ::waitpid(presenter.launch, &presenter.status, 0);
        ASSERT_EQ(forwarded, before + 1) << url.toStdString();
        ASSERT_TRUE(WIFEXITED(presenter.status));
        EXPECT_EQ(WEXITSTATUS(presenter.status), 0) << "the second launch handed over and ended";
    };

    forward(link(firstToken), true);  // Connect
    EXPECT_EQ(presenter.asked, QStringList{OutlookConnectAlert::message(OutlookConnection::Ask::newPane)});
    EXPECT_EQ(connection.cachedToken(), firstToken);
    EXPECT_EQ(starts, 1);

    clock.advance(std::chrono::seconds(61));  // past the quiet time after connecting
    forward(link(secondToken), false);        // Not Now
    EXPECT_EQ(presenter.asked.size(), 2);
    EXPECT_EQ(presenter.asked.last(), OutlookConnectAlert::message(OutlookConnection::Ask::replacePane));

    forward(link(secondToken), std::nullopt);  // declined for the rest of the process: no alert
    EXPECT_EQ(presenter.asked.size(), 2);

    // Alive, still listening, and the first token held, written once.
    EXPECT_TRUE(running->isPrimary());
    EXPECT_EQ(connection.cachedToken(), firstToken);
    EXPECT_EQ(keychain->items.read(OutlookConnection::tokenItem()), firstToken.toUtf8());
    EXPECT_EQ(keychain->items.count(), 1);
    EXPECT_EQ(keychain->writes, 1);
}

}  // namespace
}  // namespace vantel
