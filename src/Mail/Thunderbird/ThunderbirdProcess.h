// Thunderbird as a program of this desktop: whether it is installed, whether one of
// this user's processes runs it and for how long, and starting it. Callable from any
// thread; the running check keeps its answer for a second, so that a poll several
// times a second does not walk /proc each time.
#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <mutex>
#include <optional>

namespace vantel {

class ThunderbirdProcess {
public:
    // The names its processes run under.
    static const QStringList executableNames;
    // What marks its helper processes (content, graphics, network) on their command line:
    // they run under the same names, and outlive a Thunderbird that has quit for a while.
    static const QStringList helperArguments;

    explicit ThunderbirdProcess(QString procRoot = QStringLiteral("/proc"));

    // The program a user starts, or none when Thunderbird is not installed.
    static std::optional<QString> installed();
    // The lowest process id of this user's Thunderbird processes, its helpers left out.
    std::optional<qint64> running();
    // Seconds since that process started, or none.
    std::optional<double> runningFor();
    // Starts Thunderbird with `arguments`, detached; false when it cannot be started.
    static bool start(const QStringList& arguments = {});

private:
    QString root_;
    std::mutex lock_;
    std::optional<qint64> pid_;
    std::chrono::steady_clock::time_point checked_{};
    bool everChecked_ = false;
};

}  // namespace vantel
