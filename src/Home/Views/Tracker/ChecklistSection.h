// The checklist of the selected item: a heading with the progress, one tick box per
// step (its menu renames or deletes it), and a line for adding a step. The boxes show
// the model's steps only; a click asks the model and the box follows its reload.
#pragma once

#include "Appearance/Views/MenuCommand.h"
#include "Notes/Organizer/ChecklistEntry.h"

#include <QWidget>

#include <vector>

class QCheckBox;
class QLineEdit;
class QVBoxLayout;

namespace vantel {

class InternshipsModel;
class KitLabel;
class NamePrompting;

class ChecklistSection : public QWidget {
    Q_OBJECT
public:
    ChecklistSection(InternshipsModel& model, NamePrompting& prompting, QWidget* parent = nullptr);

    KitLabel* heading() const { return heading_; }
    QLineEdit* addField() const { return add_; }
    const std::vector<QCheckBox*>& boxes() const { return boxes_; }
    // "Rename…" and "Delete" of a step; the accessibility actions are the same commands.
    MenuCommands commands(const ChecklistEntry& step);

    void submit();  // Return in the add field

private:
    void rebuild();
    void rename(const ChecklistEntry& step);

    InternshipsModel& model_;
    NamePrompting& prompting_;
    KitLabel* heading_;
    QVBoxLayout* rows_;
    QLineEdit* add_;
    std::vector<QCheckBox*> boxes_;
};

}  // namespace vantel
