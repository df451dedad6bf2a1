// Mail's main window on an X11 desktop: among the managed windows of Mail's process,
// the ordinary, viewable ones more than 200 pixels wide and high, the largest by
// area (the earlier in the manager's list on a tie). Nothing when Mail's process is
// unknown or there is no display.
#pragma once

#include "App/Shell/MailSnapper.h"
#include "Platform/X11/EwmhWindows.h"

#include <functional>
#include <vector>

namespace vantel {

class EwmhMailWindowReader final : public MailWindowReading {
public:
    using ProcessID = std::function<std::optional<qint64>()>;

    // `windows` may be null (no X11 session): the reader then finds nothing.
    EwmhMailWindowReader(EwmhWindows* windows, ProcessID mailPID)
        : windows_(windows), mailPID_(std::move(mailPID)) {}

    std::optional<MailWindowInfo> mainWindow() override;

    static std::optional<MailWindowInfo> mainWindow(const std::vector<X11ClientWindow>& clients, qint64 pid);

private:
    EwmhWindows* windows_;
    ProcessID mailPID_;
};

}  // namespace vantel
