// The Home window's toolbar: New Note (the round prominent button), Open Quickly, at most
// one page item (the company return or the tracker return on the leading side; Customize
// Today or the "Show" layout picker on the trailing side), the page's own controls and
// the search field ("Search emails"). It shows what HomeView tells it and reports
// presses; it decides nothing itself. Main thread only.
#pragma once

#include "Home/Sidebar/HomePageRules.h"

#include <QToolBar>

#include <functional>
#include <vector>

class QAction;
class QButtonGroup;
class QHBoxLayout;
class QLineEdit;
class QToolButton;

namespace vantel {

class VantelProminentButton;

class HomeToolbar final : public QToolBar {
    Q_OBJECT
public:
    explicit HomeToolbar(QWidget* parent = nullptr);

    std::function<void()> onNewNote;
    std::function<void()> onOpenQuickly;
    std::function<void()> onCustomizeToday;
    std::function<void()> onCompanyReturn;
    std::function<void()> onTrackerReturn;
    std::function<void(const QString& layout)> onLayout;

    // Shows the page item; `layout` is the stored "trackerLayout", `chart` whether Chart is offered.
    void showPageItem(HomePageRules::PageItem item, const QString& trackerReturnHelp, const QString& layout,
                      bool chart);
    // Replaces the page's own controls (the toolbar owns them from now on).
    void setPageControls(std::vector<QWidget*> controls);

    HomePageRules::PageItem pageItem() const { return item_; }
    QLineEdit* searchField() const { return search_; }
    VantelProminentButton* newNoteButton() const { return newNote_; }
    QToolButton* openQuicklyButton() const { return openQuickly_; }
    QToolButton* customizeTodayButton() const { return customize_; }
    QToolButton* companyReturnButton() const { return companyReturn_; }
    QToolButton* trackerReturnButton() const { return trackerReturn_; }
    QWidget* layoutPicker() const { return picker_; }
    // The picker's segments in order ("List", "Board", and "Chart" when offered).
    std::vector<QToolButton*> layoutSegments() const;
    // The accessible names of the items shown now, in toolbar order.
    QStringList shownItems() const;

protected:
    bool event(QEvent* event) override;

private:
    void recolourIcons();
    QToolButton* toolButton(const QString& title, const QString& symbol, const QString& help);

    HomePageRules::PageItem item_ = HomePageRules::PageItem::none;
    VantelProminentButton* newNote_;
    QToolButton* openQuickly_;
    QToolButton* companyReturn_;
    QToolButton* trackerReturn_;
    QToolButton* customize_;
    QWidget* picker_;
    QToolButton* list_;
    QToolButton* board_;
    QToolButton* chart_;
    QWidget* controls_;
    QHBoxLayout* controlsLayout_;
    QLineEdit* search_;
    QAction* companyReturnAction_;
    QAction* trackerReturnAction_;
    QAction* customizeAction_;
    QAction* pickerAction_;
};

}  // namespace vantel
