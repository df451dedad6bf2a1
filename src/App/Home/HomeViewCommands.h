// Home's items in the View menu of every window: the four main pages (Ctrl+1…Ctrl+4),
// Back (Alt+Left), the tracker page's layouts ("Show as List", "Show as Board", "Show as
// Chart": Alt+1…Alt+3), the four switches of what email rows show, "Customize Today…",
// "Edit Sidebar…", the note window's snapping to Mail's window and "Open Quickly…"
// (Ctrl+Shift+O). The page items and the three overlays bring the Home window forward
// first (opening it when closed). The items hold no data: the switches are the Home view
// settings, everything else a change to the models; enabled and checked states follow
// them as they change. Main thread only; the models and defaults outlive it.
#pragma once

#include "App/Windows/MenuSection.h"
#include "Appearance/MailSnapSide.h"
#include "Home/Model/HomeModel.h"

#include <QObject>

#include <functional>
#include <memory>

class QAction;
class QMenu;

namespace vantel {

class Defaults;
class HomeViewSettings;
class InternshipsModel;
class PreferencesStore;

class HomeViewCommands final : public QObject, public MenuSectionProvider {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void(const QString& windowID)> show;  // AppWindows::show
        std::function<void()> resumeSnapping;               // the mail snapper's resume, if any
        // Home's page chosen, as a click on its place: a search ends and the page takes the keyboard.
        std::function<void()> placeChosen;
    };

    HomeViewCommands(HomeModel& home, InternshipsModel& trackers, PreferencesStore& preferences,
                     Defaults& sceneDefaults, Hooks hooks, QObject* parent = nullptr);
    ~HomeViewCommands() override;

    QList<MenuSection> menuSections() override;

    void go(HomeModel::Section section);
    bool canGoBack() const;
    void back();
    void customizeToday();
    void editSidebar();
    void openQuickly();
    void chooseSnap(MailSnapSide side);
    void snapBack();

    // An item by its title (the snap submenu's included), or null.
    QAction* action(const QString& title) const;
    QMenu* snapMenu() const { return snapMenu_.get(); }

private:
    void showHome();
    void refresh();
    QAction* add(const QString& title, std::function<void()> run);

    HomeModel& home_;
    InternshipsModel& trackers_;
    PreferencesStore& preferences_;
    std::unique_ptr<HomeViewSettings> settings_;
    Hooks hooks_;
    QList<QAction*> actions_;
    std::unique_ptr<QMenu> snapMenu_;
    QAction* back_ = nullptr;
    QAction* snapBack_ = nullptr;
    QAction* snapNotice_ = nullptr;
    QAction* notes_ = nullptr;
    QAction* tags_ = nullptr;
    QAction* badges_ = nullptr;
    QAction* compact_ = nullptr;
    QList<QPair<MailSnapSide, QAction*>> sides_;
    QList<QPair<QString, QAction*>> layouts_;  // "list", "board", "chart"
};

}  // namespace vantel
