// The note window's placeholder when the selected email cannot be followed (Mail not
// running, nothing selected, no permission, ...). The note editor makes it; the
// unavailable-state view reads every field and nothing else.
#pragma once

#include "Appearance/States/VantelStateSeverity.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace vantel {

struct UnavailableContent {
    enum class Severity { waiting, attention, error };
    enum class Action { openAutomationSettings, addToThunderbird };

    QString symbol;
    QString title;
    QString message;
    Severity severity = Severity::waiting;
    bool showsProgress = false;
    std::optional<Action> action;
    QStringList details;  // extra lines, in display order
    bool addToOutlook = false;

    bool operator==(const UnavailableContent&) const = default;

    // Waiting is neutral, attention is attention, error is error.
    static VantelStateSeverity stateSeverity(Severity severity);
    // A state that resolves by itself (waiting) pulses; attention and error are still.
    static bool pulses(Severity severity) { return severity == Severity::waiting; }
};

}  // namespace vantel
