// The activation policy on an X11 desktop: with the accessory policy (the tray only)
// the application's windows stay out of the taskbar; with the regular policy they are
// listed as usual. A window shown later is given the policy once it is mapped (the
// manager forgets the state when a window is withdrawn). Elsewhere it does nothing.
// Main thread only.
#pragma once

#include "App/Shell/AppPresenceController.h"
#include "Platform/X11/EwmhWindows.h"

#include <QHash>
#include <QObject>
#include <QWindow>

#include <memory>

namespace vantel {

class TaskbarPresence final : public QObject {
    Q_OBJECT
public:
    explicit TaskbarPresence(QObject* parent = nullptr);
    ~TaskbarPresence() override;

    void setPolicy(AppPresenceController::ActivationPolicy policy);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply(QWindow* window);

    std::unique_ptr<X11Connection> connection_;
    std::unique_ptr<EwmhWindows> windows_;
    bool skip_ = false;
    QHash<WId, bool> applied_;
};

}  // namespace vantel
