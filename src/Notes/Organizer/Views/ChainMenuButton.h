// The lists button of the note window: "Add to List", "In 1 list" or "In n lists", with a
// menu of the suggested lists, every list as a check, "New List…" and "Remove from…".
// While lists cannot be used for the shown email the button is dimmed and its menu holds
// only the reason, so the user can still open it and read why. Each item starts one
// model change and returns at once; the label and checks follow the model's reload.
//
// Accessibility: the label (or "Lists" without one) is the name; the value, which Qt's
// buttons cannot carry, is given as the description when there is one. Main thread only.
#pragma once

#include "Appearance/Views/VantelChipButton.h"
#include "Notes/Organizer/Views/MenuEntry.h"
#include "Notes/Organizer/Views/NamePromptView.h"

#include <QPointer>

#include <vector>

class QMenu;

namespace vantel {

class Announcer;
class MessageOrganizerModel;

class ChainMenuButton : public VantelMenuButton {
    Q_OBJECT
public:
    ChainMenuButton(MessageOrganizerModel& model, bool labelled, Announcer& announcer,
                    QWidget* parent = nullptr);

    // "Add to List", "In 1 list", "In n lists".
    static QString countText(int count);
    static QString hint() {
        return QStringLiteral("Opens a menu to add this message to a list or remove it");
    }

    bool isAvailable() const;
    QString reasonText() const;
    std::vector<MenuEntry> menuEntries() const;
    double opacity() const;
    QString accessibleValue() const;

    // Opens the new-list prompt, as "New List…" does.
    void startCreating();
    NamePromptView* prompt() const { return prompt_; }
    QMenu* popupMenu() const { return menu_; }

private:
    void refresh();

    MessageOrganizerModel& model_;
    bool labelled_;
    Announcer& announcer_;
    QMenu* menu_;
    QPointer<NamePromptView> prompt_;
};

}  // namespace vantel
