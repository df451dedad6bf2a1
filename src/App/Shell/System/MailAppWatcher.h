// Follows the mail client's launch and quit: Mail counts as running while the mail
// stand-in answers on its socket with Mail's process id, or, for a configured mail
// client, while one of this user's processes runs one of its executables. A probe
// runs every second off the main thread, and at once when the stand-in's socket
// folder changes; a change of Mail's process (none to some, some to none, or another
// process) calls onLaunch or onQuit with MailClientIdentity::identifier on the main
// thread. The first probe, made by start(), only sets what counts as the state now.
#pragma once

#include "App/Shell/AppWatching.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

namespace vantel {

class MailAppWatcher final : public QObject, public AppWatching {
    Q_OBJECT
public:
    // Mail's process id, or none; called on a worker thread.
    using Probe = std::function<std::optional<qint64>()>;

    explicit MailAppWatcher(Probe probe, std::chrono::milliseconds interval = std::chrono::seconds(1),
                            QObject* parent = nullptr);
    ~MailAppWatcher() override;

    // The stand-in first, then the processes of `clientExecutables` but their helpers
    // (`helperArguments`, see RunningProcesses::find).
    static Probe systemProbe(QStringList clientExecutables, QStringList helperArguments = {});
    // Mail's process as the stand-in reports it; none when no stand-in answers.
    static std::optional<qint64> standInMailPID();

    void start();
    // Asks now, on the calling thread, without telling anyone.
    bool isMailRunning() const { return probe_().has_value(); }
    // Mail's process as the last probe found it.
    std::optional<qint64> mailPID() const { return pid_; }

    // Starts one probe unless one is running.
    void check();

private:
    void settle(std::optional<qint64> pid);

    Probe probe_;
    QTimer timer_;
    QFileSystemWatcher folderWatcher_;
    std::optional<qint64> pid_;
    bool probing_ = false;
    bool started_ = false;
};

}  // namespace vantel
