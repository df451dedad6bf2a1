// A private X server (Xvfb on a free display) with the openbox window manager, and
// windows on it: test windows owned by child processes, and windows of this process.
#pragma once

#include "Platform/X11/EwmhWindows.h"
#include "Platform/X11/X11Connection.h"

#include <QByteArray>
#include <QProcess>
#include <QRect>

#include <functional>
#include <memory>
#include <vector>

namespace vantel::test {

class VirtualDesktop {
public:
    static bool xvfbInstalled();

    VirtualDesktop();  // check started() afterwards
    ~VirtualDesktop();
    VirtualDesktop(const VirtualDesktop&) = delete;
    VirtualDesktop& operator=(const VirtualDesktop&) = delete;

    bool started() const { return connection_ != nullptr; }
    const QByteArray& display() const { return display_; }
    X11Connection& connection() { return *connection_; }
    EwmhWindows& windows() { return *windows_; }

    struct ChildWindow {
        qint64 pid = 0;
        std::uint32_t window = 0;
    };
    // A window owned by a new child process, once the manager has taken it in; its
    // client area at `client`.
    ChildWindow spawnWindow(const QRect& client);
    // A window of this process, managed, with a minimum client size.
    std::uint32_t createWindow(const QRect& client, QSize minimum);

    // Whether openbox still runs, once it has had `milliseconds` to end.
    bool managerRunning(int milliseconds = 1000);

    // Waits (up to `milliseconds`) until the condition holds.
    static bool waitFor(const std::function<bool()>& condition, int milliseconds = 30000);

private:
    bool waitUntilManaged(std::uint32_t window);

    QByteArray display_;
    pid_t server_ = -1;
    QProcess manager_;
    std::vector<std::unique_ptr<QProcess>> children_;
    std::unique_ptr<X11Connection> connection_;
    std::unique_ptr<EwmhWindows> windows_;
};

}  // namespace vantel::test
