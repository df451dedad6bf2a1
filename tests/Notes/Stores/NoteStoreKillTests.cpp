// A child process saves notes in a loop and is killed with SIGKILL at random moments;
// every reopen must pass the integrity check and hold every save that had returned.
#include "KillHelper/SaveLoop.h"
#include "StoreTestSupport.h"

#include <QDir>

#include <QFile>
#include <QHash>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

namespace vantel::test {
namespace {

bool singleThreaded() {
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size() == 1;
}

// Starts the save loop with its reports on a pipe; answers its pid and the read end. A
// single-threaded test process forks and runs the loop itself (no other thread can hold a
// lock the child would inherit); otherwise the child execs the helper program.
std::pair<pid_t, int> startSaving(const QString& path, long long first) {
    int channel[2];
    if (::pipe(channel) != 0) return {-1, -1};
    if (singleThreaded()) {
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(channel[0]);
            ::_exit(saveInALoop(path, first, channel[1]));
        }
        ::close(channel[1]);
        return {child, channel[0]};
    }
    const QByteArray helper = VANTEL_KILL_HELPER;
    const QByteArray database = QFile::encodeName(path);
    const std::string start = std::to_string(first);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(channel[1], STDOUT_FILENO);
        ::close(channel[0]);
        ::close(channel[1]);
        char* const argv[] = {const_cast<char*>(helper.constData()), const_cast<char*>(database.constData()),
                              const_cast<char*>(start.c_str()), nullptr};
        ::execv(helper.constData(), argv);
        ::_exit(127);
    }
    ::close(channel[1]);
    return {child, channel[0]};
}

// Waits until the helper has something to say (its first returned save), at most `ms`.
void waitForFirstReport(int fd, int ms) {
    pollfd ready{fd, POLLIN, 0};
    ::poll(&ready, 1, ms);
}

// What the killed child had reported. Read without waiting for its end: tearing down a
// sanitized process takes long, and a line still in flight only means one save less checked.
std::vector<long long> readReports(int fd) {
    std::string all;
    char buffer[4096];
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0) break;
        all.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    std::vector<long long> numbers;
    std::size_t begin = 0;
    for (std::size_t end; (end = all.find('\n', begin)) != std::string::npos; begin = end + 1)
        numbers.push_back(std::stoll(all.substr(begin, end - begin)));
    return numbers;
}

using NoteStoreKill = StoreTest;

TEST_F(NoteStoreKill, EveryReturnedSaveSurvivesSigkill) {
    open().reset();  // the schema exists before the first kill
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delay(0, 25);
    std::uniform_int_distribution<int> early(0, 60);
    std::vector<long long> returned;
    std::vector<pid_t> dying;
    auto reapAll = [&] {
        for (pid_t pid : dying) {
            int status = 0;
            ::waitpid(pid, &status, 0);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
                << "a child ended on its own: " << status;
        }
        dying.clear();
    };
    int rounds = 0;
    // Each helper's own open is the reopen that must pass quick_check: a helper that finds
    // the file damaged exits on its own instead of waiting for the kill.
    for (; rounds < 200; ++rounds) {
        const auto [child, reports] = startSaving(path, rounds * 1000000LL);
        ASSERT_GT(child, 0);
        if (rounds % 8 == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(early(random)));  // perhaps while it opens
        } else {
            waitForFirstReport(reports, 5000);
            std::this_thread::sleep_for(std::chrono::milliseconds(delay(random)));
        }
        ::kill(child, SIGKILL);
        const auto numbers = readReports(reports);
        returned.insert(returned.end(), numbers.begin(), numbers.end());
        dying.push_back(child);  // the next child waits for its locks to go

        // Notes are never deleted here, so a later check also covers every earlier reopen.
        if (rounds % 25 != 24) continue;
        reapAll();
        QHash<QString, QString> stored;
        raw()->query(
            "SELECT r.message_id, n.content FROM notes n JOIN email_references r ON r.id = "
            "n.email_reference_id",
            {}, [&](const SQLiteDatabase::Row& row) {
                stored.insert(row.text(0).value_or(""), row.text(1).value_or(""));
                return 0;
            });
        for (long long number : returned)
            ASSERT_EQ(stored.value(QStringLiteral("id-%1@test").arg(number)), savedLoopText(number))
                << "round " << rounds << ", note " << number;
    }
    reapAll();
    ASSERT_NO_THROW(open());
    auto db = raw();
    EXPECT_EQ(
        db->query("PRAGMA integrity_check", {}, [](const SQLiteDatabase::Row& row) { return *row.text(0); }),
        std::vector<QString>{"ok"});
    EXPECT_GT(returned.size(), 100u) << "too few saves returned before the kills to mean anything";
    std::printf("%d kills, %zu returned saves checked\n", rounds, returned.size());
}

}  // namespace
}  // namespace vantel::test
