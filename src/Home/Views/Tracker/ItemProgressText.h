// The compact line of a tracker item's list row and board card: its checklist progress
// ("3 of 5") when it has steps, and "Archived" when it is archived. Read-only.
#pragma once

#include "Notes/Organizer/ApplicationSummary.h"

#include <QWidget>

#include <optional>

namespace vantel {

class SymbolLabel;

class ItemProgressText : public QWidget {
    Q_OBJECT
public:
    struct Words {
        std::optional<QString> steps;      // "3 of 5"
        std::optional<QString> stepsHelp;  // "3 of 5 steps done"
        bool archived = false;
        bool operator==(const Words&) const = default;
    };
    static Words words(const ApplicationSummary& item);

    explicit ItemProgressText(const ApplicationSummary& item, QWidget* parent = nullptr);

    SymbolLabel* stepsLabel() const { return steps_; }        // absent without steps
    SymbolLabel* archivedLabel() const { return archived_; }  // absent unless archived

private:
    SymbolLabel* steps_ = nullptr;
    SymbolLabel* archived_ = nullptr;
};

}  // namespace vantel
