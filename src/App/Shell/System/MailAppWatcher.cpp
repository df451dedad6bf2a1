#include "App/Shell/System/MailAppWatcher.h"

#include "Mail/MailSimConnection.h"
#include "Mail/StandInReader.h"
#include "Platform/RunningProcesses.h"

#include <QDir>
#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent>

#include <memory>
#include <mutex>

namespace vantel {

MailAppWatcher::MailAppWatcher(Probe probe, std::chrono::milliseconds interval, QObject* parent)
    : QObject(parent), probe_(std::move(probe)) {
    timer_.setInterval(interval);
    connect(&timer_, &QTimer::timeout, this, &MailAppWatcher::check);
    connect(&folderWatcher_, &QFileSystemWatcher::directoryChanged, this, &MailAppWatcher::check);
}

MailAppWatcher::~MailAppWatcher() = default;

MailAppWatcher::Probe MailAppWatcher::systemProbe(QStringList clientExecutables,
                                                  QStringList helperArguments) {
    // With several copies of the client running (a Thunderbird for each profile), the one
    // found first is kept while it runs: another copy starting, with a lower process id
    // once ids have wrapped, is no quit and launch of the client.
    struct Kept {
        std::mutex lock;  // probes run on a worker thread, and on the caller's
        std::optional<qint64> pid;
    };
    auto kept = std::make_shared<Kept>();
    return [clientExecutables = std::move(clientExecutables), helperArguments = std::move(helperArguments),
            kept]() -> std::optional<qint64> {
        if (auto pid = standInMailPID()) return pid;
        const RunningProcesses processes;
        std::lock_guard guard(kept->lock);
        if (kept->pid) {
            const std::optional<QString> name = processes.executableName(*kept->pid);
            if (name && clientExecutables.contains(*name)) return kept->pid;
        }
        kept->pid = processes.find(clientExecutables, helperArguments);
        return kept->pid;
    };
}

std::optional<qint64> MailAppWatcher::standInMailPID() {
    if (MailSimConnection::socketPath().isEmpty() || !QFile::exists(MailSimConnection::socketPath()))
        return std::nullopt;
    return StandInReader::runningPID();
}

void MailAppWatcher::start() {
    if (started_) return;
    started_ = true;
    pid_ = probe_();
    // The runtime folder tells when the stand-in's folder appears; the folder itself
    // when its socket comes and goes.
    const QString folder = MailSimConnection::socketFolder();
    if (!folder.isEmpty()) {
        if (QDir(folder).exists()) folderWatcher_.addPath(folder);
        const QString runtime = QFileInfo(folder).path();
        if (QDir(runtime).exists()) folderWatcher_.addPath(runtime);
    }
    timer_.start();
}

void MailAppWatcher::check() {
    if (probing_ || !started_) return;
    probing_ = true;
    auto* watcher = new QFutureWatcher<std::optional<qint64>>(this);
    connect(watcher, &QFutureWatcher<std::optional<qint64>>::finished, this, [this, watcher] {
        watcher->deleteLater();
        probing_ = false;
        settle(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run([probe = probe_] { return probe(); }));
}

void MailAppWatcher::settle(std::optional<qint64> pid) {
    const QString folder = MailSimConnection::socketFolder();
    if (!folder.isEmpty() && !folderWatcher_.directories().contains(folder) && QDir(folder).exists())
        folderWatcher_.addPath(folder);
    if (pid == pid_) return;
    const std::optional<qint64> previous = pid_;
    pid_ = pid;
    // Callbacks may delete this watcher's owner; nothing of this object is read after them.
    QPointer<MailAppWatcher> self(this);
    if (previous && onQuit) onQuit(MailClientIdentity::identifier);
    if (self && pid && onLaunch) onLaunch(MailClientIdentity::identifier);
}

}  // namespace vantel
