// The tray icon and its menu. The menu's entries come from MenuBarMenu::build over
// the inputs that `source` reads; invalidate() after any input changed rebuilds them on
// the next turn of the event loop, also while the menu is open. Actions run on the
// next turn too, so an action that changes the inputs (or closes the tray) never pulls
// the entry it came from out from under Qt. Main thread only.
#pragma once

#include "App/Shell/Tray/MenuBarMenu.h"
#include "App/Shell/Views/MenuBarActions.h"

#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>
#include <vector>

namespace vantel {

class MenuBarExtra final : public QObject {
    Q_OBJECT
public:
    using Source = std::function<MenuBarMenu::Inputs()>;

    MenuBarExtra(Source source, MenuBarActions actions, QObject* parent = nullptr);
    ~MenuBarExtra() override;

    // Whether the desktop shows tray icons at all; without one the application keeps a
    // taskbar window (AppPresenceController::Actions::trayAvailable). Qt settles on a
    // StatusNotifier tray once, the first time it is asked, for the rest of the run: on
    // Wayland, where no other kind exists, it is asked only once a StatusNotifier host is
    // there, so a panel that starts after Vantel is used too.
    static bool isAvailable();

    // Shows or hides the icon: present once setup is done unless the presence is the
    // taskbar only (MenuBarMenu::isPresent).
    void setPresent(bool present);
    bool isPresent() const { return tray_ && tray_->isVisible(); }

    void invalidate();
    // Gives the tray its icon again, announced anew (StatusNotifier's NewIcon): after a
    // change of the desktop's colours, for a panel that recolours the icon only as it reads it.
    void announceIcon();
    // Builds now (the menu also builds itself each time it is about to open).
    void rebuild();

    QMenu& menu() { return menu_; }
    const std::vector<MenuBarItem>& items() const { return items_; }

private:
    void fill(QMenu& menu, const std::vector<MenuBarItem>& items, std::size_t& submenuIndex);
    void run(const MenuBarItem& item);

    Source source_;
    MenuBarActions actions_;
    QMenu menu_;
    std::vector<std::unique_ptr<QMenu>> submenus_;  // reused by position across builds
    std::unique_ptr<QSystemTrayIcon> tray_;         // made when first shown (see isAvailable)
    std::vector<MenuBarItem> items_;
    QColor tint_;
    bool rebuildQueued_ = false;
};

}  // namespace vantel
