#include "App/Shell/Views/MenuBarExtra.h"

#include "Support/Text.h"

#include "App/Shell/ActivationToken.h"
#include "App/Shell/Tray/MenuBarIcon.h"
#include "App/Shell/Views/WaylandActivation.h"
#include "Appearance/Views/SymbolIcon.h"

#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QKeySequence>
#include <QPalette>
#include <QPointer>
#include <QTimer>

namespace vantel {

MenuBarExtra::MenuBarExtra(Source source, MenuBarActions actions, QObject* parent)
    : QObject(parent), source_(std::move(source)), actions_(std::move(actions)) {
    menu_.setAccessibleName(MenuBarIcon::accessibleName);
    // Times in the Today rows are taken when the menu is built, so build as it opens.
    connect(&menu_, &QMenu::aboutToShow, this, &MenuBarExtra::rebuild);
    rebuild();
}

MenuBarExtra::~MenuBarExtra() {
    if (tray_) tray_->setContextMenu(nullptr);
    menu_.clear();
}

bool MenuBarExtra::isAvailable() {
    if (QGuiApplication::platformName().startsWith(u"wayland")) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        const QString watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
        if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(watcher).value())
            return false;
        QDBusInterface properties(watcher, QStringLiteral("/StatusNotifierWatcher"),
                                  QStringLiteral("org.freedesktop.DBus.Properties"), bus);
        properties.setTimeout(2000);
        const QDBusReply<QDBusVariant> host =
            properties.call(QStringLiteral("Get"), watcher, QStringLiteral("IsStatusNotifierHostRegistered"));
        if (!host.isValid() || !host.value().variant().toBool()) return false;
    }
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void MenuBarExtra::setPresent(bool present) {
    if (!tray_ && !present) return;
    if (!tray_) {
        tray_ = std::make_unique<QSystemTrayIcon>();
        tray_->setIcon(MenuBarIcon::trayIcon());
        tray_->setToolTip(MenuBarIcon::accessibleName);
        tray_->setContextMenu(&menu_);
        connect(tray_.get(), &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    if (reason != QSystemTrayIcon::Trigger) return;
                    // On Wayland the tray is a StatusNotifier item whose panel shows the exported
                    // menu itself on a right click; a menu of our own would open as a window with
                    // no anchor, so a left click shows the note window, as the menu's first entry.
                    if (QGuiApplication::platformName().startsWith(u"wayland"))
                        run(MenuBarItem::button(QStringLiteral("Show Note Window"),
                                                MenuBarItem::Action::showNoteWindow));
                    else
                        menu_.popup(QCursor::pos());
                });
    }
    tray_->setVisible(present);
}

void MenuBarExtra::announceIcon() {
    // A new icon each time: one equal to the icon shown might not be sent again.
    if (tray_) tray_->setIcon(MenuBarIcon::trayIcon());
}

void MenuBarExtra::invalidate() {
    if (rebuildQueued_) return;
    rebuildQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        rebuildQueued_ = false;
        rebuild();
    });
}

void MenuBarExtra::rebuild() {
    std::vector<MenuBarItem> items = MenuBarMenu::build(source_ ? source_() : MenuBarMenu::Inputs{});
    // The entries' symbols are tinted with the menu's ink, which a light/dark switch changes.
    const QColor tint = menu_.palette().color(QPalette::WindowText);
    if (items == items_ && tint == tint_ && !menu_.actions().isEmpty()) return;
    tint_ = tint;
    items_ = std::move(items);
    std::size_t submenuIndex = 0;
    fill(menu_, items_, submenuIndex);
    // Submenus no longer used go once Qt is done with them.
    while (submenus_.size() > submenuIndex) {
        submenus_.back().release()->deleteLater();
        submenus_.pop_back();
    }
}

void MenuBarExtra::fill(QMenu& menu, const std::vector<MenuBarItem>& items, std::size_t& submenuIndex) {
    // Actions are deleted only later: clear() from inside a signal of one of them would
    // destroy its sender mid-emission.
    const QList<QAction*> old = menu.actions();
    for (QAction* action : old) {
        menu.removeAction(action);
        if (action->parent() == &menu) action->deleteLater();
    }
    const QColor tint = menu.palette().color(QPalette::WindowText);
    for (const MenuBarItem& item : items) {
        switch (item.kind) {
            case MenuBarItem::Kind::separator:
                menu.addSeparator();
                break;
            case MenuBarItem::Kind::header:
                menu.addSection(Text::menuLiteral(item.title));
                break;
            case MenuBarItem::Kind::text:
                menu.addAction(Text::menuLiteral(item.title))->setEnabled(false);
                break;
            case MenuBarItem::Kind::submenu: {
                if (submenuIndex == submenus_.size()) submenus_.push_back(std::make_unique<QMenu>());
                QMenu* submenu = submenus_[submenuIndex++].get();
                submenu->setTitle(Text::menuLiteral(item.title));
                fill(*submenu, item.children, submenuIndex);
                menu.addMenu(submenu);
                break;
            }
            case MenuBarItem::Kind::button: {
                QAction* action = menu.addAction(Text::menuLiteral(item.title));
                if (!item.shortcut.isEmpty())
                    action->setShortcut(QKeySequence(item.shortcut, QKeySequence::PortableText));
                if (!item.symbol.isEmpty()) action->setIcon(QIcon(SymbolIcon::pixmap(item.symbol, 16, tint)));
                connect(action, &QAction::triggered, this, [this, item] {
                    QPointer<MenuBarExtra> self(this);
                    QTimer::singleShot(0, this, [self, item] {
                        if (self) self->run(item);
                    });
                });
                break;
            }
        }
    }
}

void MenuBarExtra::run(const MenuBarItem& item) {
    using Action = MenuBarItem::Action;
    using Plain = std::function<void()> MenuBarActions::*;
    static constexpr std::pair<Action, Plain> plain[] = {
        {Action::quickNote, &MenuBarActions::quickNote},
        {Action::addToTracker, &MenuBarActions::addToTracker},
        {Action::editSnippets, &MenuBarActions::editSnippets},
        {Action::pauseScan, &MenuBarActions::pauseScan},
        {Action::resumeScan, &MenuBarActions::resumeScan},
        {Action::about, &MenuBarActions::about},
        {Action::settings, &MenuBarActions::settings},
        {Action::quit, &MenuBarActions::quit},
    };
    for (const auto& [action, member] : plain)
        if (action == item.action) {
            if (actions_.*member) (actions_.*member)();
            return;
        }
    // On Wayland a window comes forward only with a token from the compositor. A panel that
    // hands none with the click (Debian's waybar, Plasma 5.27) leaves us to ask for one;
    // where the compositor will not move the keyboard for it, it marks the window urgent.
    // Only for what opens a window: a token asked for and left unused (a copied snippet) would
    // stand in for the next click's own, by then expired.
    const bool opensWindow = item.action != Action::copySnippet && item.action != Action::none;
    if (opensWindow && ActivationToken::onWayland() && !qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN"))
        if (const std::optional<QString> token =
                WaylandActivation::requestToken(QGuiApplication::focusWindow()))
            ActivationToken::hold(*token);
    switch (item.action) {
        case Action::showNoteWindow:
        case Action::openHome:
            if (actions_.openWindow)
                actions_.openWindow(item.action == Action::showNoteWindow ? QStringLiteral("main")
                                                                          : QStringLiteral("home"));
            break;
        case Action::openEmail:
            if (actions_.openEmail) actions_.openEmail(item.target);
            break;
        case Action::openDeadline:
            if (actions_.openDeadline) actions_.openDeadline(item.tracker, item.target);
            break;
        case Action::copySnippet:
            if (actions_.copySnippet) actions_.copySnippet(item.target);
            break;
        default:
            break;
    }
}

}  // namespace vantel
