// The process of the window in front: _NET_ACTIVE_WINDOW, its _NET_WM_PID, and that
// process's executable name (RunningProcesses). Reports nothing in a Wayland session or without a display.
// Callable from any thread: one connection behind a lock, opened again after an error.
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>

namespace vantel {

class X11Connection;

class X11ActiveWindow {
public:
    // The session's display; a named one (":5") for tests.
    explicit X11ActiveWindow(QByteArray display = {});
    ~X11ActiveWindow();

    std::optional<qint64> processID();
    std::optional<QString> executableName();

private:
    QByteArray display_;
    std::mutex mutex_;
    std::unique_ptr<X11Connection> connection_;
};

}  // namespace vantel
