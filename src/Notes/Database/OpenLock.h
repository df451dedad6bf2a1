// The advisory lock that lets one process at a time open, migrate and repair the
// notes database: flock(LOCK_EX) on "<database path>.lock" (0600, created when
// missing, never written or removed). The descriptor is close-on-exec so child
// processes never inherit the lock. Release is the end of the object.
#pragma once

#include <QString>

#include <chrono>
#include <exception>
#include <memory>

namespace vantel {

class OpenLockError : public std::exception {
public:
    enum class Case { timedOut };
    explicit OpenLockError(Case which = Case::timedOut) : case_(which) {}
    Case which() const { return case_; }
    const char* what() const noexcept override { return "the database open lock timed out"; }
    bool operator==(const OpenLockError& other) const { return case_ == other.case_; }

private:
    Case case_;
};

// The system calls the lock loop makes; tests substitute them to count attempts or
// inject EINTR. Returns -1 and sets errno on failure, like flock(2).
class OpenLockSystem {
public:
    virtual ~OpenLockSystem() = default;
    virtual int lock(int fd, int operation);
    virtual std::chrono::steady_clock::time_point now();
    virtual void sleepMicroseconds(long long microseconds);

    static OpenLockSystem& real();
};

class OpenLock {
public:
    // The held lock, or nullptr when the lock file cannot be opened or locking fails
    // for a reason other than another holder. Throws OpenLockError (timedOut) when
    // another holder keeps the lock past the time-out. Waits in steps of at most 20 ms.
    static std::unique_ptr<OpenLock> acquire(const QString& databasePath, std::chrono::milliseconds timeout,
                                             OpenLockSystem& system = OpenLockSystem::real());

    ~OpenLock();
    OpenLock(const OpenLock&) = delete;
    OpenLock& operator=(const OpenLock&) = delete;

    int fd() const { return fd_; }
    static QString lockPath(const QString& databasePath) { return databasePath + QStringLiteral(".lock"); }

private:
    explicit OpenLock(int fd) : fd_(fd) {}
    int fd_;
};

}  // namespace vantel
