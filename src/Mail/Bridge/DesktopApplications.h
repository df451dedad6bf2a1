// Which applications run and which one is in front, named by the application ids the
// mail clients are known by ("com.google.Chrome", "com.microsoft.Outlook", ...).
// On Linux a process counts as an application when its executable's name is in the
// table below; the application in front is the process of X11's active window
// (_NET_ACTIVE_WINDOW, _NET_WM_PID). A Wayland session reports no application in
// front, so the client in use stays as it is. Callable from any thread.
#pragma once

#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace vantel {

struct DesktopApplications {
    std::function<std::optional<QString>()> frontmost;
    std::function<bool(const QSet<QString>& ids)> anyRunning;

    static DesktopApplications system();

    // The id of a process by its executable's file name, or none.
    static std::optional<QString> applicationID(const QString& executableName);
    // The ids of every running process this user may inspect.
    static QSet<QString> runningIDs();
    // The id of one process, or none.
    static std::optional<QString> processApplicationID(qint64 pid);
};

}  // namespace vantel
