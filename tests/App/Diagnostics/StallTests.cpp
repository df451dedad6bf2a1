// The stall log's file form and the watchdog's states, on a manual clock; and once on
// the real clock, a main thread blocked for about a second and a half.
#include "App/Diagnostics/StallRecorder.h"
#include "Support/PrivateFiles.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <thread>

namespace vantel::test {
namespace {

using namespace std::chrono_literals;

Clock::WallTime at(const char* iso) {
    return *StallLog::parseIsoTime(QString::fromLatin1(iso));
}

QString read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("<missing>");
    return QString::fromUtf8(file.readAll());
}

TEST(StallLog, RoundTripsItsFileText) {
    StallLog log;
    log.entries = {{at("2025-03-04T09:15:30Z"), 2.4}, {at("2025-03-04T10:00:00Z"), std::nullopt}};
    const QString text = log.text();
    EXPECT_EQ(text, "2025-03-04T09:15:30Z\t2.4\n2025-03-04T10:00:00Z\tstill stalled\n");
    const StallLog back = StallLog::parse(text);
    EXPECT_EQ(back.entries, log.entries);
    EXPECT_FALSE(back.active);
    EXPECT_EQ(StallLog().text(), "");
}

TEST(StallLog, RoundsLengthsToATenthHalvesAway) {
    EXPECT_EQ(StallLog::rounded(1250ms), 1.3);
    EXPECT_EQ(StallLog::rounded(1240ms), 1.2);
    EXPECT_EQ(StallLog::rounded(3200ms), 3.2);
    EXPECT_EQ(StallLog::rounded(1050ms), 1.1);
}

TEST(StallLog, SkipsBadLinesAndKeepsTheLastFifty) {
    const QString text = QStringLiteral(
        "2025-03-04 09:15:30\t2.4\n"          // not the written form
        "2025-03-04T09:15:30Z 2.4\n"          // no tab
        "2025-03-04T09:15:30Z\t2.4\textra\n"  // three fields
        "2025-13-04T09:15:30Z\t2.4\n"         // no such month
        "\n"
        "2025-03-04T09:15:31Z\t\t1.5\n"  // empty fields drop out
        "2025-03-04T09:15:32Z\tstill stalled\n");
    const StallLog log = StallLog::parse(text);
    ASSERT_EQ(log.entries.size(), 2u);
    EXPECT_EQ(log.entries[0], (StallLog::Entry{at("2025-03-04T09:15:31Z"), 1.5}));
    EXPECT_EQ(log.entries[1].length, std::nullopt);
    EXPECT_FALSE(log.active);

    QString sixty;
    for (int i = 0; i < 60; ++i)
        sixty += QStringLiteral("2025-03-04T09:%1:00Z\t1.0\n").arg(i, 2, 10, QLatin1Char('0'));
    const StallLog kept = StallLog::parse(sixty);
    ASSERT_EQ(kept.entries.size(), 50u);
    EXPECT_EQ(kept.entries.front().start, at("2025-03-04T09:10:00Z"));
}

class StallRecorderTest : public ::testing::Test {
protected:
    StallRecorderTest() {
        recorder.ping = [this] { ++pings; };
    }
    void answer() { recorder.answered(clock.monotonicNow(), clock.now()); }
    void tick(std::chrono::milliseconds after) {
        clock.advance(after);
        recorder.tick();
    }

    TemporaryFolder folder;
    QString path = folder.file(QStringLiteral("Vantel/Stalls.log"));
    ManualClock clock;
    StallRecorder recorder{path, clock};
    int pings = 0;
};

TEST_F(StallRecorderTest, AnsweringInTimeNeverWritesTheFile) {
    for (int i = 0; i < 20; ++i) {
        tick(500ms);
        answer();
    }
    EXPECT_EQ(pings, 20);
    EXPECT_EQ(read(path), "<missing>");
}

TEST_F(StallRecorderTest, AStallIsWrittenWhenItOpensAndAgainWhenItCloses) {
    const QString start = StallLog::isoTime(clock.now());
    tick(500ms);
    tick(500ms);  // exactly one second: not yet
    EXPECT_EQ(read(path), "<missing>");
    tick(500ms);
    EXPECT_EQ(read(path), start + "\tstill stalled\n");
    tick(500ms);
    tick(500ms);  // still the one entry
    clock.advance(250ms);
    answer();
    EXPECT_EQ(read(path), start + "\t2.8\n");
    // The answers of the pings that piled up only move the last answer on.
    answer();
    answer();
    EXPECT_EQ(recorder.log().entries.size(), 1u);
    EXPECT_EQ(read(path), start + "\t2.8\n");
    EXPECT_EQ(pings, 5);
}

TEST_F(StallRecorderTest, AGapInTheTimerIsNoStall) {
    tick(500ms);
    answer();
    tick(5000ms);  // the process did not run at all
    EXPECT_TRUE(recorder.log().entries.empty());
    tick(500ms);
    EXPECT_TRUE(recorder.log().entries.empty());
}

TEST_F(StallRecorderTest, AFullLogDropsItsOldestEntry) {
    QString fifty;
    for (int i = 0; i < 50; ++i)
        fifty += QStringLiteral("2025-03-04T09:%1:00Z\t1.0\n").arg(i, 2, 10, QLatin1Char('0'));
    QDir().mkpath(folder.file(QStringLiteral("Vantel")));
    writeFileAtomically(path, fifty.toUtf8());
    StallRecorder full(path, clock);
    full.ping = [] {};
    clock.advance(1500ms);
    full.tick();
    const StallLog log = StallLog::parse(read(path));
    ASSERT_EQ(log.entries.size(), 50u);
    EXPECT_EQ(log.entries.front().start, at("2025-03-04T09:01:00Z"));
    EXPECT_EQ(log.entries.back().length, std::nullopt);
}

TEST(StallRecorderLive, ABlockedMainThreadIsRecordedWhileItLastsAndThenWithItsLength) {
    TemporaryFolder folder;
    const QString path = folder.file(QStringLiteral("Stalls.log"));
    StallRecorder recorder(path);
    recorder.start();
    // Let the watchdog see a few answered pings first.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 700) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    // The main thread answers nothing for 1.6 s, and on until the watchdog has written the
    // stall down: on a loaded machine its thread may come round late.
    QElapsedTimer blocked;
    blocked.start();
    std::this_thread::sleep_for(1600ms);
    while (!read(path).endsWith("\tstill stalled\n") && blocked.elapsed() < 60000)
        std::this_thread::sleep_for(20ms);
    const QString during = read(path);
    EXPECT_TRUE(during.endsWith("\tstill stalled\n")) << during.toStdString();

    QElapsedTimer after;
    after.start();
    while (after.elapsed() < 60000 && read(path).endsWith("still stalled\n"))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // No longer than the main thread was seen blocked, with the ping before it.
    const double seen = double(blocked.elapsed()) / 1000.0 + 0.5;
    const StallLog log = StallLog::parse(read(path));
    ASSERT_EQ(log.entries.size(), 1u);
    ASSERT_TRUE(log.entries[0].length);
    EXPECT_GE(*log.entries[0].length, 1.5);
    EXPECT_LE(*log.entries[0].length, seen);
}

}  // namespace
}  // namespace vantel::test
