// The placeholder the note window shows for one reason why no note is shown.
#pragma once

#include "Notes/Editor/NoteEditorModel.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace vantel {

struct UnavailableContent {
    enum class Severity { waiting, attention, error };
    enum class Action { openAutomationSettings };

    QString symbol;
    QString title;
    QString message;
    Severity severity = Severity::waiting;
    bool showsProgress = false;
    std::optional<Action> action;
    QStringList details;
    bool addToOutlook = false;

    static UnavailableContent make(const NoteEditorModel::Unavailable& reason);

    bool operator==(const UnavailableContent&) const = default;
};

}  // namespace vantel
