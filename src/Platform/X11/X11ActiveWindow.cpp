/*
 * Finds the active window's process over a connection opened on first use and kept between calls,
 * with the mutex held for the whole query.
 */
#include "Platform/X11/X11ActiveWindow.h"

#include "Platform/RunningProcesses.h"
#include "Platform/X11/EwmhWindows.h"

namespace vantel {

X11ActiveWindow::X11ActiveWindow(QByteArray display) : display_(std::move(display)) {}

// Defined here because the header only forward-declares X11Connection, and unique_ptr needs the
// full type to delete it.
X11ActiveWindow::~X11ActiveWindow() = default;

std::optional<qint64> X11ActiveWindow::processID() {
    std::lock_guard lock(mutex_);
    // An xcb connection never recovers from an error, so it is dropped and reopened. A failed
    // attempt leaves it null, and the next call tries again.
    if (connection_ && connection_->hasError()) connection_.reset();
    if (!connection_)
        connection_ = display_.isEmpty() ? X11Connection::forSession() : X11Connection::connect(display_);
    if (!connection_) return std::nullopt;
    return EwmhWindows(*connection_).activeProcessID();
}

std::optional<QString> X11ActiveWindow::executableName() {
    const std::optional<qint64> pid = processID();
    if (!pid) return std::nullopt;
    return RunningProcesses().executableName(*pid);
}

}  // namespace vantel
