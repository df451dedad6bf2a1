// The Home window's left column: the place tiles above a sidebar list of "Recent",
// "Trackers", "Lists" (or "Review") with the smart places, and "Tags", whose disclosure
// follows "homeTagsExpanded". Everything shown is derived again from
// the two models and the view settings whenever they change (HomeSidebarRows); a click
// only changes the models (SidebarSelection), and the selected row follows them, so the
// sidebar never keeps a selection of its own.
//
// Trackers can be dragged among trackers and lists among lists and smart lists; any
// other drop is refused. A drop writes the section's order text. Rows whose menus other
// areas build get them through rowCommands. Main thread only.
#pragma once

#include "Appearance/Views/MenuCommand.h"
#include "Home/Sidebar/HomeSidebarPick.h"
#include "Home/Sidebar/HomeSidebarRows.h"
#include "Home/Views/HomeSidebarCommands.h"

#include <QDialog>
#include <QPointer>
#include <QTreeView>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QStandardItemModel;
class QModelIndex;
class QToolButton;

namespace vantel {

class Alerting;
class Announcer;
class Confirming;
class FileChoosing;
class HomePlaceTile;
class NamePrompting;
class HomeViewSettings;
class InternshipsModel;
class PreferencesStore;

// The sidebar's list: refuses drops outside the dragged row's section.
class HomeSidebarList final : public QTreeView {
    Q_OBJECT
public:
    using QTreeView::QTreeView;
    // Where a drop at `pos` would land: the section's row index and the insert offset.
    struct Drop {
        int section = -1;
        int destination = -1;
    };
    std::optional<Drop> dropAt(const QPoint& pos, int draggedSection) const;
    std::function<void(int section, std::vector<int> rows, int destination)> onMove;
    std::function<bool(int section)> reorderable;
    std::function<int(int section)> draggableCount;

protected:
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void startDrag(Qt::DropActions actions) override;

private:
    int draggedSection_ = -1;
    std::vector<int> draggedRows_;
};

class HomeSidebar final : public QWidget {
    Q_OBJECT
public:
    HomeSidebar(HomeModel& home, InternshipsModel& trackers, HomeViewSettings& settings,
                PreferencesStore* preferences, QWidget* parent = nullptr);

    // Replaces the menus of tracker, list, smart-list and tag rows when set; the flat form
    // is the accessibility actions'. Empty: the sidebar's own commands.
    std::function<MenuCommands(const SidebarRow& row, bool flat)> rowCommands;

    // Where the sidebar asks its questions; the desktop's dialogs unless a test answers.
    struct Dialogs {
        NamePrompting* names = nullptr;
        Confirming* confirms = nullptr;
        Alerting* alerts = nullptr;
        FileChoosing* files = nullptr;
    };
    Dialogs dialogs;
    Announcer* announcer = nullptr;  // none: silent
    // The saved-view editor for a new view (none) or a view's filter; absent: not offered.
    std::function<void(QWidget* parent, std::optional<SavedViewRecord> view)> savedViewEditor;

    HomeSidebarCommands& commands() { return *commands_; }
    HomeSidebarPresentation& presentation() { return presentation_; }
    QToolButton* addButton() const { return addButton_; }
    MenuCommands addMenu();
    // The open field editor or Edit Sidebar sheet, or null.
    QDialog* fieldSheet() const { return fieldSheet_; }
    QDialog* stageSheet() const { return stageSheet_; }
    QDialog* sidebarSheet() const { return sidebarSheet_; }
    // Turns the presentation state into its dialogs now (normally on the next turn).
    void present();
    // Why a rename to `name` was refused, given the other names of the same kind.
    static QString renameRefusal(const QString& name, const QStringList& otherNames);
    // Absent without a teams model: shared trackers then read "your team".
    std::function<std::optional<std::vector<SidebarTeam>>()> teams;
    // Called as the user chooses a place (a row or a tile), before it is shown.
    std::function<void()> onChoose;
    // The note window's "now": Today's count is taken at it.
    std::function<Clock::WallTime()> now;

    // What is shown, as last derived.
    const std::vector<SidebarSection>& sections() const { return sections_; }
    const std::vector<SidebarTile>& tiles() const { return tiles_; }
    std::vector<HomePlaceTile*> tileButtons() const { return tileButtons_; }
    HomeSidebarList* list() const { return list_; }
    QStandardItemModel* listModel() const { return items_; }
    // The index of a row (section, row) in the list.
    QModelIndex indexOf(int section, int row) const;
    // The selected row's pick, as the list shows it; none when no row is selected.
    std::optional<HomeSidebarPick> selectedRow() const;
    // The headers and rows in the order the list draws them (a folded section's rows
    // left out), each under a key that names the same header or row across rebuilds.
    struct Entry {
        QModelIndex index;
        QString key;
    };
    const std::vector<Entry>& shownEntries() const;
    // The row an index of the list shows; null for a header.
    const SidebarRow* rowAt(const QModelIndex& index) const;
    bool isFoldable(const QModelIndex& index) const;
    // What a click on the entry does: a row's page, a foldable header's disclosure.
    void press(const QModelIndex& index);

    // The menu of a place's tile or smart place: Hide "Title", Edit Sidebar….
    MenuCommands hideMenu(SidebarPlace place);
    // The commands a row offers in its context menu (flat: its accessibility actions).
    MenuCommands commandsFor(const SidebarRow& row, bool flat);

    // Derives everything again now (normally coalesced on the next event-loop turn).
    void rebuild();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void scheduleRebuild();
    void schedulePresent();
    QCoro::Task<void> presentRename();
    QCoro::Task<void> presentTagRename();
    void presentNewList();
    QCoro::Task<void> presentDelete();
    QCoro::Task<void> presentShare();
    void openFieldSheet();
    void openStageSheet();
    void openNameSheet();
    void openSidebarSheet();
    void rebuildTiles();
    void syncSelection();
    void rowClicked(const QModelIndex& index);
    void showRowMenu(const QPoint& pos);

    HomeModel& home_;
    InternshipsModel& trackers_;
    HomeViewSettings& settings_;
    PreferencesStore* preferences_;
    HomeSidebarList* list_;
    QStandardItemModel* items_;
    QWidget* tileGrid_ = nullptr;
    std::vector<HomePlaceTile*> tileButtons_;
    std::vector<SidebarSection> sections_;
    std::vector<SidebarTile> tiles_;
    bool rebuildPending_ = false;
    bool syncing_ = false;
    HomeSidebarPresentation presentation_;
    std::unique_ptr<HomeSidebarCommands> commands_;
    QToolButton* addButton_ = nullptr;
    QColor addInk_;
    QPointer<QDialog> fieldSheet_;
    QPointer<QDialog> stageSheet_;
    QPointer<QWidget> nameSheet_;
    QPointer<QDialog> sidebarSheet_;
    mutable std::optional<std::vector<Entry>> shownEntries_;
    bool presentPending_ = false;
    bool presenting_ = false;  // a modal question is up
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

public:
    ~HomeSidebar() override;
};

}  // namespace vantel
