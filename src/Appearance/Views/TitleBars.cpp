#include "Appearance/Views/TitleBars.h"

#include <QGuiApplication>
#include <QWindow>

namespace vantel::TitleBars {

void renew() {
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (!window->isVisible() || !window->handle()) continue;
        const Qt::WindowFlags flags = window->flags();
        if (flags.testFlag(Qt::FramelessWindowHint)) continue;
        // Frame margins on Wayland are the decoration Qt draws; a server-side one has none.
        if (window->frameMargins().top() <= 0) continue;
        window->setFlags(flags | Qt::FramelessWindowHint);
        window->setFlags(flags);
    }
}

}  // namespace vantel::TitleBars
