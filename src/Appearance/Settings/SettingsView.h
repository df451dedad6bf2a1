// The Settings window's root: the sidebar of pages, a 1-pixel hairline, and the shown
// page in a scroll area inset 32 at the sides. The page shown is the one stored under
// "tobrenz.ui.settings.tab", so other parts open Settings at a page with show() and then
// open the window; choosing a row stores the page's raw name. The router is a table of
// page factories: a page without one has no row and is never shown (a stored name of
// such a page shows General, Teams shows Account). Every change of the shown page, and
// every choice of a row, builds the page afresh.
//
// Main thread only; the defaults outlive the view.
#pragma once

#include "Appearance/Settings/SettingsPage.h"
#include "Appearance/Settings/SettingsPageInfo.h"
#include "Appearance/Settings/SettingsServices.h"
#include "Appearance/Settings/SettingsTab.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>

class QScrollArea;

namespace vantel {

class Defaults;
class SettingsSidebar;

class SettingsView : public QWidget {
    Q_OBJECT
public:
    using Tab = SettingsTab;
    using PageFactory = std::function<QWidget*()>;
    using Pages = std::map<SettingsTab, PageFactory>;

    static inline const QString tabKey = QStringLiteral("tobrenz.ui.settings.tab");
    static inline const QString snippetsKey = QStringLiteral("tobrenz.ui.settings.snippets");
    static constexpr QSize size{760, 560};
    static constexpr QSize smallestSize{640, 420};

    struct Inputs {
        Defaults* defaults = nullptr;
        Pages pages;
        std::function<bool()> rulesExist;  // empty: only the advanced switch counts
    };

    // Stores the page (and, for Writing only, which half shows) for the next opening.
    static void show(SettingsTab tab, bool snippets, Defaults& defaults);
    using QWidget::show;

    explicit SettingsView(Inputs inputs, QWidget* parent = nullptr);

    SettingsTab currentTab() const { return current_; }
    SettingsSidebar* sidebar() const { return sidebar_; }
    SettingsPage* page() const { return page_; }
    QScrollArea* scrollArea() const { return scroll_; }
    std::set<SettingsTab> available() const;

public Q_SLOTS:
    // The email rules were added or removed.
    void rulesChanged();
    // Something the shown page reads outside the preferences changed (a notice, a connection).
    void servicesChanged();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void choose(SettingsTab tab);
    void fitPageWidth();
    void showStored(bool always);
    void updateSidebar();

    Inputs in_;
    SettingsSidebar* sidebar_;
    QScrollArea* scroll_;
    QPointer<SettingsPage> page_;
    SettingsTab current_ = SettingsTab::general;
};

}  // namespace vantel
