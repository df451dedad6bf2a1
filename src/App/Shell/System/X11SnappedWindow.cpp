#include "App/Shell/System/X11SnappedWindow.h"

#include <chrono>
#include <thread>

namespace vantel {

QRectF X11SnappedWindow::frame() const {
    const auto client = windows_.client(window_);
    return client ? QRectF(client->frame) : QRectF();
}

void X11SnappedWindow::setFrame(const QRectF& frame) {
    const QRect target = frame.toRect();
    windows_.setFrame(window_, target);
    // The window manager moves the window after the request; the snapper reads the frame
    // right after setting it, and a stale read would look like the user dragging it away.
    for (int attempt = 0; attempt < 20; ++attempt) {
        const auto client = windows_.client(window_);
        if (!client || client->frame == target) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool X11SnappedWindow::isShownNormally() const {
    const auto client = windows_.client(window_);
    return client && client->viewable && !client->fullScreen;
}

QSizeF X11SnappedWindow::minimumSize() const {
    return QSizeF(windows_.minimumFrameSize(window_));
}

void X11SnappedWindow::raiseAbove(qint64 windowNumber) {
    windows_.raiseAbove(window_, static_cast<std::uint32_t>(windowNumber));
}

}  // namespace vantel
