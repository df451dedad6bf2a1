// This user's processes as /proc shows them: a process's executable name, and finding
// a process by the names of the executables it may run. Other users' processes are
// never reported. Callable from any thread.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace vantel {

class RunningProcesses {
public:
    explicit RunningProcesses(QString procRoot = QStringLiteral("/proc")) : root_(std::move(procRoot)) {}

    // The file name of /proc/<pid>/exe, else of the command's first word, else the
    // kernel's short name (comm); none when the process is gone.
    std::optional<QString> executableName(qint64 pid) const;
    // The lowest pid of this user's processes in this session (the same XDG_RUNTIME_DIR)
    // whose executable name is one of `names`, leaving out those whose command line holds
    // one of `helperArguments`: a program's helper processes, which may outlive it a while.
    std::optional<qint64> find(const QStringList& names, const QStringList& helperArguments = {}) const;
    // Every such process, lowest pid first.
    QList<qint64> findAll(const QStringList& names, const QStringList& helperArguments = {}) const;
    // A process's arguments, its program's name first; empty when it is gone.
    QStringList arguments(qint64 pid) const;

private:
    bool inThisSession(qint64 pid) const;
    bool isHelper(qint64 pid, const QStringList& helperArguments) const;

    QString root_;
};

}  // namespace vantel
