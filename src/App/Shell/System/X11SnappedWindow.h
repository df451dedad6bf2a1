// The note window as the snapper moves it on an X11 desktop, by its X window id (a
// Qt window's winId() under the xcb platform). Every read asks the server; setFrame
// waits up to about 20 ms for the window manager to carry the request out, so that the
// frame read next is the one placed.
#pragma once

#include "App/Shell/MailSnapper.h"
#include "Platform/X11/EwmhWindows.h"

namespace vantel {

class X11SnappedWindow final : public SnappedWindow {
public:
    X11SnappedWindow(EwmhWindows& windows, std::uint32_t window) : windows_(windows), window_(window) {}

    QRectF frame() const override;
    void setFrame(const QRectF& frame) override;
    bool isShownNormally() const override;
    QSizeF minimumSize() const override;
    void raiseAbove(qint64 windowNumber) override;
    quint64 identity() const override { return window_; }

    std::uint32_t window() const { return window_; }

private:
    EwmhWindows& windows_;
    std::uint32_t window_;
};

}  // namespace vantel
