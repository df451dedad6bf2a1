// The stage of an item on its page: the stage chip and a chevron as the face of a menu
// listing the tracker's stages (the stored stage checked), then "New Stage…", "Edit
// Stages…" and "Edit Fields…", which only tell the page. Choosing a stage asks the model
// to move the item, the checked one included; the face follows the model's reload.
#pragma once

#include "Appearance/Views/MenuCommand.h"
#include "Notes/Organizer/ApplicationSummary.h"

#include <QToolButton>

namespace vantel {

class InternshipsModel;
class StageChip;

class StageMenu : public QToolButton {
    Q_OBJECT
public:
    StageMenu(InternshipsModel& model, const ApplicationSummary& item, QWidget* parent = nullptr);

    void setItem(const ApplicationSummary& item);
    MenuCommands commands();
    StageChip* chip() const { return chip_; }

Q_SIGNALS:
    void addingStage();
    void editingStages();
    void editingFields();

private:
    void showFace();

    InternshipsModel& model_;
    ApplicationSummary item_;
    StageChip* chip_;
};

}  // namespace vantel
