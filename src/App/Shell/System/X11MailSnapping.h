// What MailSnapper needs on an X11 desktop, over one connection of its own: Mail's
// main window (EwmhMailWindowReader), the note window by its X window id, the screen
// (the root window and the manager's work area) and which application is in front.
// Without an X11 session it is unavailable: the reader finds nothing and there is no
// note window, so the snapper does nothing, and the setting says snapping is
// unavailable (MailSnapper::availabilityNotice).
#pragma once

#include "App/Shell/MailSnapper.h"
#include "App/Shell/System/EwmhMailWindowReader.h"
#include "App/Shell/System/X11SnappedWindow.h"
#include "Platform/X11/X11Connection.h"

#include <QByteArray>

#include <functional>
#include <memory>
#include <optional>

namespace vantel {

class X11MailSnapping {
public:
    using ProcessID = std::function<std::optional<qint64>()>;
    // The note window's X window id, none while it has no native window.
    using WindowID = std::function<std::optional<std::uint32_t>()>;

    // The session's display, or an unavailable one.
    X11MailSnapping(ProcessID mailPID, WindowID noteWindow);
    // A named display (":5"), for tests.
    X11MailSnapping(const QByteArray& display, ProcessID mailPID, WindowID noteWindow);

    bool isAvailable() const { return windows_ != nullptr; }
    MailWindowReading& reader() { return *reader_; }
    // Valid while this object lives.
    MailSnapper::Environment environment();
    EwmhWindows* windows() { return windows_.get(); }

private:
    void open(std::unique_ptr<X11Connection> connection);
    SnappedWindow* noteWindow();
    MailSnapper::Front frontmost();

    ProcessID mailPID_;
    WindowID noteWindowID_;
    std::unique_ptr<X11Connection> connection_;
    std::unique_ptr<EwmhWindows> windows_;
    std::unique_ptr<EwmhMailWindowReader> reader_;
    std::unique_ptr<X11SnappedWindow> note_;
};

}  // namespace vantel
