// The Home window's content: the sidebar of places beside one page, the toolbar above,
// the failure notice over the page and the undo toast at its bottom, and the palette
// layer over everything. It owns no data: the page, the window title, the page key,
// the sidebar's selection and the toolbar's page item are derived from HomeModel and
// InternshipsModel, and every click changes only those models. Its one state of its
// own is the search field's text; each change of it runs one search.
//
// Pages of other areas come from the HomePageFactory; a kind it cannot build shows the
// section's empty state. Main thread only.
#pragma once

#include "Appearance/Views/VantelPageHeader.h"
#include "Home/Sidebar/HomePageRules.h"
#include "Home/Views/HomePageFactory.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

#include <vector>

class QLabel;
class QPushButton;
class QSplitter;

namespace vantel {

class Defaults;
class HomeModel;
class HomeSidebar;
class HomeToolbar;
class HomeViewSettings;
class InboxScanner;
class InlineNotice;
class InternshipsModel;
class PreferencesStore;
class UndoToast;

class HomeView final : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        HomeModel* home = nullptr;
        InternshipsModel* trackers = nullptr;
        PreferencesStore* preferences = nullptr;
        InboxScanner* scanner = nullptr;
        // The scene's defaults (the demo suite in demo mode) holding the view settings.
        Defaults* sceneDefaults = nullptr;
        const HomePageFactory* pages = nullptr;  // may be null: every page is its empty state
        std::function<void()> openNoteWindow;
        Announcer* announcer = nullptr;  // handed to the pages; none: silent
        HomeAppActions app;              // what the palette reaches outside Home
    };

    static constexpr int sidebarMinimum = 190, sidebarIdeal = 220, sidebarMaximum = 280;
    static constexpr int pageMinimum = 420;
    static constexpr int paletteTop = 72;

    explicit HomeView(Inputs inputs, QWidget* parent = nullptr);
    ~HomeView() override;

    QString title() const;
    QString pageKey() const;
    HomePageRules::Page page() const;
    HomeSidebar* sidebar() const { return sidebar_; }
    HomeToolbar* toolbar() const { return toolbar_; }
    QSplitter* splitter() const { return splitter_; }
    QWidget* pageColumn() const { return pageColumn_; }
    QWidget* pageWidget() const { return page_; }
    // The shown notice, or null; its "Dismiss" button, or null.
    InlineNotice* notice() const;
    QPushButton* dismissButton() const { return dismiss_; }
    QWidget* paletteLayer() const { return paletteLayer_; }
    HomeViewSettings& settings() const { return *settings_; }
    // The header of the shown list or tracker page, or null.
    VantelPageHeader* pageHeader() const { return header_; }
    bool pageBackgroundShown() const;

    // The palette's search: the text goes into the search field as if typed.
    void searchFromPalette(const QString& text);
    // The page being opened (a View menu page, a place chosen in the sidebar) takes the
    // keyboard once it is built: its list, so Down and Return reach its emails.
    void keyboardToPage();
    // A place was chosen (its tile, a page command): a search ends, so that the place
    // shows, and its page takes the keyboard.
    void placeChosen();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    HomePageContext context() const;
    void schedule();
    void update(bool force = false);
    void updateNotice();
    void updateToolbar();
    void updateTitle();
    void updatePalette();
    void updateCustomizeToday();
    void updateBackground();
    void updateHeaders();
    QString pageIdentity() const;
    HomePage buildPage();
    HomePage listPage(const std::vector<ThreadItem>& emails, const QString& title, const QString& empty);
    HomePage emptyPage(const std::optional<QString>& text = std::nullopt);
    HomePage factoryPage(HomePageFactory::Kind kind);
    HomePage trackerPage();
    void swapPage(HomePage page);
    void firstLoad();
    bool focusPage();
    // Where Tab goes, in order: the sidebar's controls, the toolbar's, the page's.
    std::vector<QWidget*> tabStops() const;
    // The page's list (its first one), else its first control.
    bool focusPageList();
    void reloadTrackersOnEntry();

    Inputs in_;
    HomeModel& home_;
    InternshipsModel& trackers_;
    std::unique_ptr<HomeViewSettings> settings_;
    HomeSidebar* sidebar_;
    HomeToolbar* toolbar_;
    QSplitter* splitter_;
    QWidget* pageColumn_;
    QWidget* pageBackground_;
    QWidget* noticeRow_;
    InlineNotice* noticeView_;
    QPushButton* dismiss_;
    QWidget* pageHost_;
    QWidget* page_ = nullptr;
    QPointer<VantelPageHeader> header_;
    UndoToast* toast_;
    QWidget* paletteLayer_;
    QWidget* palettePanel_ = nullptr;
    QPointer<QWidget> focusBeforePalette_;  // where the keyboard returns when the palette closes
    QString pageBeforePalette_;             // the page shown when the palette opened
    QPointer<QWidget> customizePopup_;

public:
    QWidget* customizePopup() const { return customizePopup_; }
    QWidget* palettePanel() const { return palettePanel_; }

private:
    QString shownIdentity_;
    QString lastKey_;
    bool updatePending_ = false;
    bool keyboardToPage_ = false;
    bool loaded_ = false;
};

}  // namespace vantel
