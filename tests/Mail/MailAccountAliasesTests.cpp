/*
 * Pins down how the alias table is parsed from a reader's answer, when a refresh may run, and how
 * the table is written to and read from the user defaults. The refresh tests install a Recorder as
 * the environment; it supplies the running state, the permission and the outcome, and notes the
 * runs and the tables passed to store. The functions under test are static, so a test has to call
 * setEnvironment before refreshIfNeeded, and its Recorder has to live until the refresh is done.
 */
#include "Doubles/InMemoryDefaults.h"
#include "Mail/MailAccountAliases.h"
#include "MailTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace vantel;
using namespace std::chrono_literals;

namespace {

// In an answer, character 30 separates the accounts, and character 31 separates the account id
// from its addresses.
const QChar US(31);
const QChar RS(30);

// The atomic members may be touched from another thread while a refresh runs. outcome, takes and
// stored are plain, so the tests set or read them only while no refresh is under way.
struct Recorder {
    std::atomic<int> runs{0};
    std::atomic<bool> running{true};
    std::atomic<MailAutomationAccess> permission{MailAutomationAccess::allowed};
    RunnerOutcome outcome = RunnerOutcome::output(QString());
    std::chrono::milliseconds takes{0};
    std::vector<MailAccountAliases::Table> stored;

    // The lambdas capture this, so the environment is usable only as long as the Recorder lives.
    // Their order is fixed by the aggregate: running, permission, read, store.
    MailAccountAliases::Environment environment() {
        return {[this] { return running.load(); }, [this] { return permission.load(); },
                [this](const MailReading& reading, std::chrono::nanoseconds deadline) {
                    EXPECT_EQ(reading.kind, MailReading::Kind::aliases);
                    EXPECT_EQ(reading.clientLimit, 10s);
                    EXPECT_EQ(deadline, 10s);
                    ++runs;
                    // Blocks the thread that does the reading, which keeps the refresh open for as
                    // long as takes says.
                    std::this_thread::sleep_for(takes);
                    return outcome;
                },
                [this](const MailAccountAliases::Table& table) { stored.push_back(table); }};
    }
};

}  // namespace

TEST(MailAccountAliases, ParsesRecords) {
    const QString answer =
        QStringList{
            QStringList{QStringLiteral("A"), QStringLiteral("one@a.example"),
                        QStringLiteral("  Two@A.Example \t")}
                .join(US),
            QStringList{QStringLiteral("B"), QStringLiteral("one@a.example"), QStringLiteral("no-at-sign")}
                .join(US),
            QStringLiteral("C"),
            QStringList{QString(), QStringLiteral("lost@x.example")}.join(US),
            QString(),
        }
            .join(RS);
    EXPECT_EQ(MailAccountAliases::parse(answer),
              (MailAccountAliases::Table{{QStringLiteral("one@a.example"), QStringLiteral("B")},
                                         {QStringLiteral("two@a.example"), QStringLiteral("A")}}));
    EXPECT_TRUE(MailAccountAliases::parse(QString()).isEmpty());
}

TEST(MailAccountAliases, RefreshesOnceAfterAnAnswer) {
    Recorder recorder;
    recorder.outcome =
        RunnerOutcome::output(QStringList{QStringLiteral("A"), QStringLiteral("a@x.example")}.join(US));
    MailAccountAliases::setEnvironment(recorder.environment());
    QCoro::waitFor(MailAccountAliases::refreshIfNeeded());
    // The first answer settles the matter, so this call must not reach the reader: runs stays at
    // 1.
    QCoro::waitFor(MailAccountAliases::refreshIfNeeded());
    EXPECT_EQ(recorder.runs, 1);
    EXPECT_TRUE(MailAccountAliases::looked());
    ASSERT_EQ(recorder.stored.size(), 1u);
    EXPECT_EQ(recorder.stored[0].value(QStringLiteral("a@x.example")), QStringLiteral("A"));
}

TEST(MailAccountAliases, AnEmptyAnswerStoresNothingButCounts) {
    Recorder recorder;
    // The Recorder's default outcome is an empty output. It counts as an answer, so looked() turns
    // true, but store isn't called with an empty table.
    MailAccountAliases::setEnvironment(recorder.environment());
    QCoro::waitFor(MailAccountAliases::refreshIfNeeded());
    EXPECT_TRUE(MailAccountAliases::looked());
    EXPECT_TRUE(recorder.stored.empty());
}

TEST(MailAccountAliases, TriesAgainWhileMailCouldNotAnswer) {
    Recorder recorder;
    recorder.running = false;
    MailAccountAliases::setEnvironment(recorder.environment());
    QCoro::waitFor(MailAccountAliases::refreshIfNeeded());
    EXPECT_EQ(recorder.runs, 0);  // never starts the client
    recorder.running = true;
    recorder.permission = MailAutomationAccess::notAsked;
    QCoro::waitFor(MailAccountAliases::refreshIfNeeded());
    EXPECT_EQ(recorder.runs, 0);  // never asks the user
    recorder.permission = MailAutomationAccess::allowed;
    // With Mail running and permission given, the reader does run. A time-out or a client failure
    // isn't an answer, so looked() stays false and the next call reads again, which takes runs
    // from 1 to 2.
    recorder.outcome = RunnerOutcome::timedOut();
    QCoro::waitFor(MailAccountAliases::refreshIfNeeded());
    EXPECT_EQ(recorder.runs, 1);
    EXPECT_FALSE(MailAccountAliases::looked());
    recorder.outcome = RunnerOutcome::clientFailed(MailClientFailure::unreadable);
    QCoro::waitFor(MailAccountAliases::refreshIfNeeded());
    EXPECT_EQ(recorder.runs, 2);
    EXPECT_FALSE(MailAccountAliases::looked());
    EXPECT_TRUE(recorder.stored.empty());
}

TEST(MailAccountAliases, ConcurrentCallersShareOneRefresh) {
    Recorder recorder;
    // The first refresh has to be still running when the second and third calls arrive, or they
    // would not test the sharing.
    recorder.takes = 200ms;
    recorder.outcome =
        RunnerOutcome::output(QStringList{QStringLiteral("A"), QStringLiteral("a@x.example")}.join(US));
    MailAccountAliases::setEnvironment(recorder.environment());
    int finished = 0;
    // A QCoro task starts at once and runs to its first suspension, so the three calls below
    // overlap. The coroutine uses the captures of this lambda, which therefore has to stay alive
    // until finished reaches 3.
    auto call = [&]() -> QCoro::Task<> {
        co_await MailAccountAliases::refreshIfNeeded();
        ++finished;
    };
    auto first = call();
    auto second = call();
    auto third = call();
    ASSERT_TRUE(test::spinUntil([&] { return finished == 3; }));
    EXPECT_EQ(recorder.runs, 1);
    EXPECT_EQ(recorder.stored.size(), 1u);
}

TEST(MailAccountAliases, TheTableLivesInTheUserDefaults) {
    auto defaults = std::make_shared<InMemoryDefaults>();
    MailAccountAliases::systemEnvironment(defaults).store(
        {{QStringLiteral("a@x.example"), QStringLiteral("A")}});
    EXPECT_EQ(MailAccountAliases::stored(*defaults),
              (MailAccountAliases::Table{{QStringLiteral("a@x.example"), QStringLiteral("A")}}));
    // Another form under the key reads as empty.
    defaults->set(MailAccountAliases::storageKey, QVariantMap{{QStringLiteral("a@x.example"), 3}});
    // One value that isn't a string, here the number 3, makes the stored table read as empty.
    EXPECT_TRUE(MailAccountAliases::stored(*defaults).isEmpty());
}
