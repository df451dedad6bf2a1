// The texts and buttons of the unsaved-note alert at quit, in the order they are added.
#pragma once

#include "Notes/Editor/QuitGuard.h"

#include <QString>

#include <optional>
#include <vector>

namespace vantel {

struct QuitAlertContent {
    struct Button {
        QString title;
        QuitGuard::Choice choice;
        bool operator==(const Button&) const = default;
    };

    QString message;
    QString informative;
    std::vector<Button> buttons;

    static QuitAlertContent make(bool canSave, const std::optional<QString>& subject);
    // The choice of a response numbered from 1000 for the first button; anything else is cancel.
    QuitGuard::Choice choice(int response) const;

    bool operator==(const QuitAlertContent&) const = default;
};

}  // namespace vantel
