// Alerts as application-modal message boxes over the active window.
#pragma once

#include "Appearance/Alerting.h"

#include <memory>

class QMessageBox;
class QWidget;

namespace vantel {

class SystemAlerting final : public Alerting {
public:
    int ask(const Alert& alert) override;
    // The box as ask() shows it, its buttons in the alert's order.
    static std::unique_ptr<QMessageBox> box(const Alert& alert, QWidget* parent);
};

}  // namespace vantel
