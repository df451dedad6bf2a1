// The one choice among the sidebar modes; starts on notes.
#pragma once

#include "Notes/Models/SidebarMode.h"

#include <QObject>

namespace vantel {

class SidebarNavigation final : public QObject {
    Q_OBJECT

public:
    explicit SidebarNavigation(QObject* parent = nullptr) : QObject(parent) {}

    SidebarMode mode() const { return mode_; }
    void setMode(SidebarMode mode) {
        if (mode == mode_) return;
        mode_ = mode;
        Q_EMIT modeChanged();
    }

Q_SIGNALS:
    void modeChanged();

private:
    SidebarMode mode_ = SidebarMode::notes;
};

}  // namespace vantel
