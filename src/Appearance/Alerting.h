// Modal alerts, asked synchronously inside a user's command: a message, its explanation
// and the buttons, the first of them the default. The desktop's form shows a message
// box over the active window; tests answer from a script.
#pragma once

#include <QString>
#include <QStringList>

namespace vantel {

struct Alert {
    QString message;
    QString explanation;
    QStringList buttons;  // empty: one "OK"; a "Cancel" is also the Escape answer

    bool operator==(const Alert&) const = default;
};

class Alerting {
public:
    virtual ~Alerting() = default;
    // The index of the button pressed; -1 when the alert was closed without one.
    virtual int ask(const Alert& alert) = 0;
};

}  // namespace vantel
