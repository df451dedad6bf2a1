/*
 * Finds Mail's main window by asking for Mail's process id, fetching that process's windows and
 * handing both to the static overload, which filters and ranks them without touching the display.
 */
#include "App/Shell/System/EwmhMailWindowReader.h"

namespace vantel {

std::optional<MailWindowInfo> EwmhMailWindowReader::mainWindow() {
    if (!windows_ || !mailPID_) return std::nullopt;
    const std::optional<qint64> pid = mailPID_();
    if (!pid) return std::nullopt;
    return mainWindow(windows_->clients(*pid), *pid);
}

std::optional<MailWindowInfo> EwmhMailWindowReader::mainWindow(const std::vector<X11ClientWindow>& clients,
                                                               qint64 pid) {
    std::optional<MailWindowInfo> best;
    qint64 bestArea = 0;
    for (const X11ClientWindow& window : clients) {
        if (window.pid != pid || !window.normal || !window.viewable) continue;
        if (window.frame.width() <= 200 || window.frame.height() <= 200) continue;
        const qint64 area = qint64(window.frame.width()) * window.frame.height();
        // A tie keeps the earlier window: 600 by 800 after 800 by 600 gives the same 480,000 and
        // replaces nothing.
        if (best && area <= bestArea) continue;
        best = MailWindowInfo{window.id, QRectF(window.frame)};
        bestArea = area;
    }
    return best;
}

}  // namespace vantel
