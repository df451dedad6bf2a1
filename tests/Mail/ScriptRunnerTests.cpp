/*
 * Drives ProcessScriptRunner with real /bin/sh children and checks which RunnerOutcome each way of
 * ending gives. Most tests wait on the task from run(). Those that count deliveries or measure
 * time call runBlocking(), whose callback receives the outcome while the call itself goes on until
 * the child is gone. The parsing of error numbers from standard error is also checked directly
 * through errorCode().
 */
#include "Mail/ProcessScriptRunner.h"

#include <QCoroTask>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

using namespace vantel;
using namespace std::chrono_literals;

namespace {

// The shell gets no arguments, so it reads its commands from standard input, which is where the
// runner writes the script.
RunnerOutcome runShell(const QString& script, std::chrono::nanoseconds deadline = 60s, qsizetype cap = 65536) {
    ProcessScriptRunner runner(QStringLiteral("/bin/sh"), {}, cap);
    return QCoro::waitFor(runner.run(script, deadline));
}

}  // namespace

void PrintTo(const RunnerOutcome& outcome, std::ostream* out) {
    *out << "RunnerOutcome{" << static_cast<int>(outcome.which) << ", \"" << outcome.text.toStdString()
         << "\", " << outcome.code << "}";
}

// Only one trailing newline is removed, so "word\n\n" keeps its first. A non-zero exit gives the
// number found on standard error, not the exit status: exit 3 with "(-1728)" gives -1728. Without
// a readable number, or after a signal, the code is -1. Text on standard error is ignored when the
// exit status is 0, and a broken UTF-8 byte becomes U+FFFD.
TEST(ScriptRunner, EndingsOfTheChild) {
    const struct {
        const char* script;
        RunnerOutcome expected;
    } cases[] = {
        {"printf 'word\\n'", RunnerOutcome::output("word")},
        {"printf 'word\\n\\n'", RunnerOutcome::output("word\n")},
        {"printf 'word'", RunnerOutcome::output("word")},
        {"echo 'Mail got an error: Not authorised (-1743)' >&2; exit 1", RunnerOutcome::scriptError(-1743)},
        {"echo 'no number here' >&2; exit 1", RunnerOutcome::scriptError(-1)},
        {"echo 'error (abc) then (-1728)' >&2; exit 3", RunnerOutcome::scriptError(-1728)},
        {"echo 'error (- 1728)' >&2; exit 1", RunnerOutcome::scriptError(-1)},
        {"echo 'warned' >&2; echo out; exit 0", RunnerOutcome::output("out")},
        {"kill -9 $$", RunnerOutcome::scriptError(-1)},
        {"printf 'caf\\303'", RunnerOutcome::output(QStringLiteral("caf\uFFFD"))},
    };
    for (const auto& c : cases) EXPECT_EQ(runShell(QString::fromUtf8(c.script)), c.expected) << c.script;
}

// Only the last pair of parentheses counts: "(12) (x)" gives nothing instead of falling back to
// 12. A sign is allowed, and a number too large for a 32-bit int gives nothing rather than a
// wrapped value.
TEST(ScriptRunner, ErrorCodeTakesTheLastParenthesisedNumber) {
    EXPECT_EQ(ProcessScriptRunner::errorCode("execution error: Mail got an error. (-1743)"), -1743);
    EXPECT_EQ(ProcessScriptRunner::errorCode("(x) (+12)"), 12);
    EXPECT_EQ(ProcessScriptRunner::errorCode("(12) (x)"), std::nullopt);
    EXPECT_EQ(ProcessScriptRunner::errorCode("()"), std::nullopt);
    EXPECT_EQ(ProcessScriptRunner::errorCode("12)"), std::nullopt);
    EXPECT_EQ(ProcessScriptRunner::errorCode("(99999999999)"), std::nullopt);
}

TEST(ScriptRunner, MissingProgramIsALaunchFailure) {
    ProcessScriptRunner runner(QStringLiteral("/nonexistent/osascript"), {QStringLiteral("-")});
    EXPECT_EQ(QCoro::waitFor(runner.run(QStringLiteral("x"), 5s)), RunnerOutcome::launchFailed());
}

TEST(ScriptRunner, DeadlineEndsTheChildAndSigtermIgnorersAreKilled) {
    // The last argument is the grace between SIGTERM and SIGKILL, kept short so that the test ends
    // quickly.
    ProcessScriptRunner runner(QStringLiteral("/bin/sh"), {}, 65536, 200ms);
    const auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration deliveredAfter{};
    int deliveries = 0;
    // The loop uses shell builtins only, so SIGKILL on the shell leaves no grandchild running.
    runner.runBlocking(QStringLiteral("trap '' TERM; while :; do :; done"), 150ms,
                       [&](RunnerOutcome outcome) {
                           ++deliveries;
                           deliveredAfter = std::chrono::steady_clock::now() - start;
                           EXPECT_EQ(outcome, RunnerOutcome::timedOut());
                       });
    const auto reapedAfter = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(deliveries, 1);
    EXPECT_GE(deliveredAfter, 150ms);
    // The outcome is delivered at the deadline, before the child is reaped, so a caller does not
    // wait out the grace. Reaping takes at least 150 + 200 = 350 ms.
    EXPECT_LT(deliveredAfter, reapedAfter);
    EXPECT_GE(reapedAfter, 350ms);  // the grace passed before SIGKILL ended it
    EXPECT_LT(reapedAfter, 3s);

    EXPECT_EQ(QCoro::waitFor(runner.run(QStringLiteral("sleep 5"), 100ms)), RunnerOutcome::timedOut());
}

// The child ends at about the moment its deadline passes, so either ending may win. The test
// therefore checks only that the callback ran once, not which outcome it got.
TEST(ScriptRunner, ExactlyOneOutcomeAtTheDeadlineEdge) {
    ProcessScriptRunner runner(QStringLiteral("/bin/sh"), {});
    for (int i = 0; i < 5; ++i) {
        std::atomic<int> deliveries = 0;
        runner.runBlocking(QStringLiteral("sleep 0.05"), 50ms, [&](RunnerOutcome) { ++deliveries; });
        EXPECT_EQ(deliveries, 1);
    }
}

TEST(ScriptRunner, OutputIsCappedWhileTheChildRunsToTheEnd) {
    const RunnerOutcome outcome =
        runShell(QStringLiteral("head -c 1048576 /dev/zero | tr '\\000' a; exit 0"));
    // The child writes 1048576 bytes, sixteen times the cap. The runner must keep reading and drop
    // the surplus, or the full pipe would block the child and the run would end as a time-out.
    ASSERT_EQ(outcome.which, RunnerOutcome::Case::output);
    EXPECT_EQ(outcome.text, QString(65536, u'a'));
    // Standard error is drained together with standard output, so neither blocks.
    EXPECT_EQ(
        runShell(QStringLiteral("head -c 1048576 /dev/zero >&2; head -c 1048576 /dev/zero | tr '\\000' b | "
                                "head -c 10; echo '(-5)' >&2; exit 1")),
        RunnerOutcome::scriptError(-1));  // the number lies beyond the cap
}

TEST(ScriptRunner, ChildThatClosesItsInputEarly) {
    ProcessScriptRunner runner(QStringLiteral("/bin/sh"),
                               {QStringLiteral("-c"), QStringLiteral("exec 0<&-; echo done")});
    // Four MiB is more than a pipe holds, so the write is still under way when the child closes
    // its end. The failed write must not replace the child's own output as the outcome.
    const QString bigScript(4 * 1024 * 1024, u'x');
    EXPECT_EQ(QCoro::waitFor(runner.run(bigScript, 60s)), RunnerOutcome::output("done"));
}

TEST(ScriptRunner, ConcurrentRunsEachGetTheirOwnChild) {
    ProcessScriptRunner runner(QStringLiteral("/bin/sh"), {});
    std::vector<QCoro::Task<RunnerOutcome>> runs;
    // A QCoro task starts when it is created, so all six children are under way before the first
    // wait below.
    for (int i = 0; i < 6; ++i) runs.push_back(runner.run(QStringLiteral("echo %1").arg(i), 60s));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(QCoro::waitFor(runs[i]), RunnerOutcome::output(QString::number(i)));
}
