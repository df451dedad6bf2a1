/*
 * Finds Thunderbird's program file, looks through the process table for a running one, works out
 * its age, and starts it. runningFor() builds on running(), whose answer is shared between threads
 * under lock_ and may be up to a second old.
 */
#include "Mail/Thunderbird/ThunderbirdProcess.h"

#include "Platform/RunningProcesses.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <unistd.h>

namespace vantel {

const QStringList ThunderbirdProcess::executableNames{QStringLiteral("thunderbird-bin"),
                                                      QStringLiteral("thunderbird")};
const QStringList ThunderbirdProcess::helperArguments{QStringLiteral("-contentproc")};

ThunderbirdProcess::ThunderbirdProcess(QString procRoot) : root_(std::move(procRoot)) {}

std::optional<QString> ThunderbirdProcess::installed() {
    // The search path comes first, the fixed library folders only after it.
    const QString found = QStandardPaths::findExecutable(QStringLiteral("thunderbird"));
    if (!found.isEmpty()) return found;
    for (const char* path : {"/usr/lib/thunderbird/thunderbird", "/usr/lib64/thunderbird/thunderbird"})
        if (QFileInfo(QString::fromLatin1(path)).isExecutable()) return QString::fromLatin1(path);
    return std::nullopt;
}

std::optional<qint64> ThunderbirdProcess::running() {
    std::lock_guard guard(lock_);
    const auto now = std::chrono::steady_clock::now();
    // "Not running" is kept for the second too. The lock is held during the search, so callers
    // arriving together share one.
    if (!everChecked_ || now - checked_ >= std::chrono::seconds(1)) {
        pid_ = RunningProcesses(root_).find(executableNames, helperArguments);
        checked_ = now;
        everChecked_ = true;
    }
    return pid_;
}

std::optional<double> ThunderbirdProcess::runningFor() {
    const std::optional<qint64> pid = running();
    if (!pid) return std::nullopt;
    QFile stat(root_ + QStringLiteral("/%1/stat").arg(*pid));
    QFile uptime(root_ + QStringLiteral("/uptime"));
    // The process may have ended since it was found; then there is no age.
    if (!stat.open(QIODevice::ReadOnly) || !uptime.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');  // the command name may hold spaces
    if (close < 0) return std::nullopt;
    // The split begins at field 3, the state, so field n is item n - 3.
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    bool ok = false;
    const double startTicks = fields.value(19).toDouble(&ok);  // field 22 of the whole line
    const double since = uptime.readAll().split(' ').value(0).toDouble();
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    if (!ok || ticksPerSecond <= 0) return std::nullopt;
    // With an uptime of 5000 s, a start at tick 450000 and 100 ticks a second, the age is 500 s.
    return since - startTicks / static_cast<double>(ticksPerSecond);
}

bool ThunderbirdProcess::start(const QStringList& arguments) {
    const std::optional<QString> program = installed();
    return program && QProcess::startDetached(*program, arguments);
}

}  // namespace vantel
