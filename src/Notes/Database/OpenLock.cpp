/*
 * Takes an exclusive flock by polling: acquire opens the lock file, then alternates a non-blocking
 * attempt with a short sleep until it holds the lock, meets another error or passes the deadline.
 * Attempts, clock and sleep go through OpenLockSystem; opening, unlocking and closing call the
 * system directly. acquire owns the descriptor until an OpenLock is built around it, whose
 * destructor then unlocks and closes it.
 */
#include "Notes/Database/OpenLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>

namespace vantel {

int OpenLockSystem::lock(int fd, int operation) {
    return ::flock(fd, operation);
}

std::chrono::steady_clock::time_point OpenLockSystem::now() {
    return std::chrono::steady_clock::now();
}

void OpenLockSystem::sleepMicroseconds(long long microseconds) {
    if (microseconds > 0) ::usleep(static_cast<useconds_t>(microseconds));
}

OpenLockSystem& OpenLockSystem::real() {
    static OpenLockSystem system;
    return system;
}

std::unique_ptr<OpenLock> OpenLock::acquire(const QString& databasePath, std::chrono::milliseconds timeout,
                                            OpenLockSystem& system) {
    const QByteArray path = lockPath(databasePath).toUtf8();
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;

    const auto deadline = system.now() + timeout;
    constexpr auto retryInterval = std::chrono::milliseconds(20);
    for (;;) {
        if (system.lock(fd, LOCK_EX | LOCK_NB) == 0) return std::unique_ptr<OpenLock>(new OpenLock(fd));
        const int error = errno;
        if (error == EINTR) continue;
        if (error != EWOULDBLOCK) {
            ::close(fd);
            return nullptr;
        }
        // The deadline is checked after a failed attempt, so a time-out of zero still gets one
        // try.
        const auto now = system.now();
        if (now >= deadline) {
            ::close(fd);
            throw OpenLockError(OpenLockError::Case::timedOut);
        }
        // Never sleeps past the deadline: with 5 ms left it waits 5 ms, with 90 ms left 20 ms, and
        // then tries once more.
        const auto wait = std::min<std::chrono::steady_clock::duration>(deadline - now, retryInterval);
        system.sleepMicroseconds(std::chrono::duration_cast<std::chrono::microseconds>(wait).count());
    }
}

OpenLock::~OpenLock() {
    if (fd_ >= 0) {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }
}

}  // namespace vantel
