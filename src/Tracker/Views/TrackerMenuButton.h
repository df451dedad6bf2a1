// The note window's tracker control: a menu button that tells whether the shown email is
// in a tracker item (and which), with a menu of the trackers it can go to and their
// items. Choosing an item moves the email there; "New Item…" opens the new-item sheet
// over the window. It draws everything from the tracker menu model and never loads: the
// note window does. While nothing can be filed it is dimmed and its menu holds the reason.
//
// Accessibility: the name is the title (or "Add to Tracker" / "Move to Tracker" without
// one); the value, which Qt's buttons cannot carry, is the description. Main thread only.
#pragma once

#include "Appearance/Views/MenuCommand.h"
#include "Appearance/Views/VantelChipButton.h"
#include "Tracker/TrackerMenuModel.h"
#include "Tracker/Views/NewTrackerItemSheet.h"

#include <QPointer>

class QMenu;

namespace vantel {

class Announcer;

class TrackerMenuButton : public VantelMenuButton {
    Q_OBJECT
public:
    TrackerMenuButton(TrackerMenuModel& model, bool labelled, Announcer& announcer,
                      QWidget* parent = nullptr);
    // Closes its sheet: the sheet belongs to the email the button was made for.
    ~TrackerMenuButton() override;

    static QString unfileableText() {
        return QStringLiteral("Only emails with a Message-ID can go in a tracker.");
    }
    static QString noStagesText() { return QStringLiteral("Add a stage to this tracker first."); }

    // The face as it stands: symbol, title, tooltip, accessible name and value.
    struct Face {
        QString symbol;
        QString title;
        QString tooltip;
        QString accessibleName;
        QString accessibleValue;
        bool operator==(const Face&) const = default;
    };
    Face face() const;
    double opacity() const { return model_.canFile() ? 1.0 : 0.5; }
    // The menu as it is drawn now.
    MenuCommands commands();
    QMenu* popupMenu() const { return menu_; }

    // Opens the new-item sheet for that target, as "New Item…" does.
    NewTrackerItemSheet* startNaming(const TrackerMenuModel::Target& target);
    NewTrackerItemSheet* namingSheet() const { return naming_; }

Q_SIGNALS:
    // Moving the email into an item from the menu failed.
    void addFailed();

private:
    void refresh();
    void fill();

    TrackerMenuModel& model_;
    bool labelled_;
    Announcer& announcer_;
    QMenu* menu_;
    QPointer<NewTrackerItemSheet> naming_;
};

}  // namespace vantel
