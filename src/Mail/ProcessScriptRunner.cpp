/*
 * Runs a program with a script on its standard input and reports its output, its error number, a
 * timeout or a failed launch. run() hands the work to a detached thread and waits on a future;
 * runBlocking() does the work in one poll loop that feeds the input, drains both output streams
 * and watches the child and the deadline. Child owns the process handle and Collector a capped
 * stream. The outcome is delivered once, and on a timeout this happens before the child has ended,
 * so the thread can outlast the caller's wait.
 */
#include "Mail/ProcessScriptRunner.h"

#include "Mail/DecimalInteger.h"

#include <QCoroFuture>
#include <QFile>
#include <QFuture>
#include <QPromise>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

extern char** environ;

#ifndef P_PIDFD
// Older C library headers lack this name; 3 is the Linux kernel's value for it.
#define P_PIDFD 3
#endif

namespace vantel {

namespace {

using Steady = std::chrono::steady_clock;

// A process started by the child may keep the pipes open after the child is gone. This bounds the
// wait for an end of stream that might not come.
constexpr std::chrono::seconds drainAfterExit{1};
constexpr size_t chunkSize = 4096;

// The setting holds for the whole process. Without it, writing to a child that closed its input
// would end us instead of returning EPIPE.
void ignoreSIGPIPE() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_handler = SIG_IGN;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGPIPE, &action, nullptr);
    });
}

// The -1 makes a second call do nothing; closing the old number again could hit a descriptor
// opened since.
void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

void setNonBlocking(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// A child we started and have not reaped yet. Only this object reaps it, so until
// reap() its pid cannot belong to anyone else.
class Child {
public:
    // Where the kernel gives no pidfd this is -1, and the methods below work by pid instead.
    explicit Child(pid_t pid) : pid_(pid) { pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }
    ~Child() { closeFd(pidfd_); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    int pollFd() const { return pidfd_; }

    bool hasExited() const {
        // Zeroed because waitid() also returns 0 when the child still runs, and then si_pid stays
        // 0. WNOWAIT leaves the child unreaped, so reap() can still fetch its status. A failing
        // waitid() counts as exited, which keeps the loop from waiting for an end it cannot see.
        siginfo_t info{};
        const int rc = pidfd_ >= 0
                           ? ::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd_), &info,
                                      WEXITED | WNOHANG | WNOWAIT)
                           : ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
        return rc != 0 || info.si_pid != 0;
    }

    void signal(int number) const {
        if (pidfd_ >= 0) {
            ::syscall(SYS_pidfd_send_signal, pidfd_, number, nullptr, 0);
        } else if (!hasExited()) {
            ::kill(pid_, number);  // still unreaped: the pid is still ours
        }
    }

    // Waits for the end and reaps; true when the child exited normally with status 0.
    bool reap() {
        siginfo_t info{};
        int rc;
        do {
            rc = pidfd_ >= 0
                     ? ::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd_), &info, WEXITED)
                     : ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED);
        } while (rc != 0 && errno == EINTR);
        return rc == 0 && info.si_code == CLD_EXITED && info.si_status == 0;
    }

private:
    pid_t pid_;
    int pidfd_ = -1;
};

// Keeps at most `cap` bytes of a stream; later bytes are read and dropped.
struct Collector {
    int fd = -1;
    qsizetype cap = 0;
    QByteArray buf;

    // Needs a non-blocking descriptor, or the read would stall the whole loop. An fd of -1
    // afterwards is the loop's sign that the stream has ended.
    void drain() {
        char chunk[chunkSize];
        while (fd >= 0) {
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n > 0) {
                // With a cap of 10 and 8 bytes held, a chunk of 5 adds 2 and loses 3. Reading goes
                // on past the cap because a full pipe would block the child.
                const qsizetype room = cap - buf.size();
                if (room > 0) buf.append(chunk, std::min<qsizetype>(room, n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            closeFd(fd);  // end of stream or a read error
        }
    }
};

// If the cap cut a character in half, its bytes decode to a replacement character.
QString decode(const QByteArray& bytes) {
    return QString::fromUtf8(bytes);
}

}  // namespace

ProcessScriptRunner::ProcessScriptRunner(QString executable, QStringList arguments, qsizetype maxOutputBytes,
                                         std::chrono::nanoseconds killGrace)
    : executable_(std::move(executable)),
      arguments_(std::move(arguments)),
      maxOutputBytes_(maxOutputBytes),
      killGrace_(killGrace) {}

std::optional<int> ProcessScriptRunner::errorCode(const QString& text) {
    // Takes the last pair of parentheses: "failed (a) (-1712)" gives -1712. The range is checked
    // before the cast, so a number too big for int gives nothing.
    const qsizetype close = text.lastIndexOf(u')');
    if (close < 0) return std::nullopt;
    const qsizetype open = text.lastIndexOf(u'(', close);
    if (open < 0) return std::nullopt;
    const auto number = parseDecimalInteger(QStringView(text).mid(open + 1, close - open - 1));
    if (!number || *number < std::numeric_limits<int>::min() || *number > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(*number);
}

QCoro::Task<RunnerOutcome> ProcessScriptRunner::run(QString script, std::chrono::nanoseconds deadline) {
    ignoreSIGPIPE();
    auto promise = std::make_shared<QPromise<RunnerOutcome>>();
    QFuture<RunnerOutcome> future = promise->future();
    promise->start();
    // The thread works on a copy of the runner and shares the promise, so neither depends on this
    // object or the coroutine staying alive. After a timeout it goes on to stop and reap the
    // child.
    std::thread([runner = *this, script = std::move(script), deadline, promise] {
        runner.runBlocking(script, deadline, [&](RunnerOutcome outcome) {
            promise->addResult(std::move(outcome));
            promise->finish();
        });
    }).detach();
    co_await future;
    co_return future.result();
}

void ProcessScriptRunner::runBlocking(const QString& script, std::chrono::nanoseconds deadline,
                                      const std::function<void(RunnerOutcome)>& deliver) const {
    ignoreSIGPIPE();
    // Taken before the pipes and the launch, so their time counts towards the deadline. The steady
    // clock ignores changes of the system time.
    const Steady::time_point deadlineAt = Steady::now() + deadline;

    int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
    auto closeAll = [&] {
        for (int* fd : {&in[0], &in[1], &out[0], &out[1], &err[0], &err[1]}) closeFd(*fd);
    };
    // Close-on-exec keeps other children of this process from inheriting these ends and holding
    // the pipes open. The copies made on 0, 1 and 2 below do not carry the flag.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        closeAll();
        deliver(RunnerOutcome::launchFailed());
        return;
    }

    const QByteArray program = QFile::encodeName(executable_);
    std::vector<QByteArray> argumentBytes{program};
    for (const QString& argument : arguments_) argumentBytes.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    // The pointers lead into argumentBytes, which must stay unchanged until the spawn. The list
    // has to end with a null pointer.
    for (QByteArray& bytes : argumentBytes) argv.push_back(bytes.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);  // the child must not inherit our ignored SIGPIPE
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    // posix_spawn() does not search PATH, so executable_ has to be a path. The child gets our
    // environment.
    const int spawned = ::posix_spawn(&pid, program.constData(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // Our copies of the child's ends must go: an open out[1] here would keep the output from ever
    // reaching its end, and an open in[0] would hide that the child closed its input.
    closeFd(in[0]);
    closeFd(out[1]);
    closeFd(err[1]);
    if (spawned != 0) {
        closeAll();
        deliver(RunnerOutcome::launchFailed());
        return;
    }

    Child child(pid);
    // From here stdinFd and the collectors own the descriptors; the arrays are set to -1 so that
    // each has one owner.
    int stdinFd = in[1];
    in[1] = -1;
    Collector output{out[0], maxOutputBytes_, {}};
    Collector errors{err[0], maxOutputBytes_, {}};
    out[0] = err[0] = -1;
    // One thread serves all three pipes. A blocking write could deadlock with a child that is
    // itself stuck writing output.
    setNonBlocking(stdinFd);
    setNonBlocking(output.fd);
    setNonBlocking(errors.fd);

    const QByteArray request = script.toUtf8();
    qsizetype written = 0;
    // An empty script closes the input at once, so the child sees its end instead of waiting.
    if (request.isEmpty()) closeFd(stdinFd);

    bool exited = false, timedOut = false, killed = false;
    Steady::time_point drainUntil{}, killAt{};
    for (;;) {
        const Steady::time_point now = Steady::now();
        // Checked before the deadline, so a child found to have ended in the same round is not
        // reported as timed out.
        if (!exited && child.hasExited()) {
            exited = true;
            drainUntil = now + drainAfterExit;
            closeFd(stdinFd);
        }
        if (exited && ((output.fd < 0 && errors.fd < 0) || now >= drainUntil)) break;
        if (!exited && !timedOut && now >= deadlineAt) {
            timedOut = true;
            // The caller gets its answer now, without waiting for the child to stop. With a
            // deadline of 6 s and a grace of 1 s, SIGTERM goes out at 6 s and SIGKILL at 7 s if
            // the child still runs.
            deliver(RunnerOutcome::timedOut());
            child.signal(SIGTERM);
            killAt = now + killGrace_;
            closeFd(stdinFd);
        }
        if (timedOut && !exited && !killed && now >= killAt) {
            killed = true;
            child.signal(SIGKILL);
        }

        // The next moment at which something is due. After SIGKILL nothing is, so the poll waits
        // without limit for the exit to show on the pidfd.
        Steady::time_point wakeAt = Steady::time_point::max();
        if (exited)
            wakeAt = drainUntil;
        else if (!timedOut)
            wakeAt = deadlineAt;
        else if (!killed)
            wakeAt = killAt;
        std::vector<pollfd> fds;
        if (stdinFd >= 0) fds.push_back({stdinFd, POLLOUT, 0});
        if (output.fd >= 0) fds.push_back({output.fd, POLLIN, 0});
        if (errors.fd >= 0) fds.push_back({errors.fd, POLLIN, 0});
        if (!exited && child.pollFd() >= 0) fds.push_back({child.pollFd(), POLLIN, 0});
        int timeoutMs = -1;
        // Rounded up, so 1.2 ms waits 2 ms; rounding down would wake too early and spin with a
        // timeout of 0.
        if (wakeAt != Steady::time_point::max())
            timeoutMs = static_cast<int>(
                std::max<long long>(0, std::chrono::ceil<std::chrono::milliseconds>(wakeAt - now).count()));
        // Without a pidfd the exit cannot wake the poll, so hasExited() is asked at least about
        // every 10 ms.
        if (!exited && child.pollFd() < 0) timeoutMs = timeoutMs < 0 ? 10 : std::min(timeoutMs, 10);
        if (::poll(fds.data(), fds.size(), timeoutMs) < 0 && errno != EINTR) break;

        // Tried in each round, whatever woke the poll; a full pipe gives EAGAIN and costs nothing.
        // A partial write goes on from `written`.
        if (stdinFd >= 0) {
            const ssize_t n = ::write(stdinFd, request.constData() + written,
                                      static_cast<size_t>(request.size() - written));
            if (n > 0) written += n;
            // A child that closed its input gives EPIPE (not a signal): we stop writing.
            if (written == request.size() || (n < 0 && errno != EAGAIN && errno != EINTR)) closeFd(stdinFd);
        }
        output.drain();
        errors.drain();
    }
    closeFd(stdinFd);
    closeFd(output.fd);
    closeFd(errors.fd);
    // Done on the timeout path too, or the child would remain as a zombie.
    const bool succeeded = child.reap();
    // The timeout was already delivered, and a second outcome must not follow it.
    if (timedOut) return;
    if (succeeded) {
        QString text = decode(output.buf);
        // Removes one line feed, so further ones at the end stay part of the output.
        if (text.endsWith(u'\n')) text.chop(1);
        deliver(RunnerOutcome::output(std::move(text)));
    } else {
        // Any other end than a normal exit with status 0 comes here, a signal included; without a
        // readable number in the error text the code is -1.
        deliver(RunnerOutcome::scriptError(errorCode(decode(errors.buf)).value_or(-1)));
    }
}

}  // namespace vantel
