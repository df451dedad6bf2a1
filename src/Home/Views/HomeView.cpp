#include "Home/Views/HomeView.h"

#include "Appearance/PreferencesStore.h"
#include "Appearance/Views/FindArea.h"
#include "Appearance/Views/InlineNotice.h"
#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/UndoToast.h"
#include "Appearance/Views/VantelPageHeader.h"
#include "Appearance/Views/VantelStyle.h"
#include "Appearance/Views/VantelWindowBackground.h"
#include "Home/Model/HomeModel.h"
#include "Home/Sidebar/HomeViewSettings.h"
#include "Home/Views/HomeEmptyState.h"
#include "Home/Views/HomeSidebar.h"
#include "Home/Views/HomeToolbar.h"
#include "Tracker/InternshipsModel.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QApplication>
#include <QButtonGroup>
#include <QEvent>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vantel {

namespace {

using Section = HomeModel::Section;
using Page = HomePageRules::Page;
using Kind = HomePageFactory::Kind;

constexpr int paletteMilliseconds = 180;
constexpr int pageMilliseconds = 280;
constexpr int trackerPadding = 32;

// The dimmed layer behind the palette: a click on it closes the palette.
class PaletteLayer final : public QWidget {
public:
    explicit PaletteLayer(QWidget* parent) : QWidget(parent) {}
    std::function<void()> onScrimClicked;
    QWidget* panel = nullptr;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), VantelStyle::scrim());
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (panel && panel->geometry().contains(event->position().toPoint())) return;
        if (onScrimClicked) onScrimClicked();
    }
};

// The palette's panel is announced as a modal element; the scrim around it is not an element.
class PalettePanelAccessible final : public QAccessibleWidget {
public:
    explicit PalettePanelAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Dialog) {}
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.modal = true;
        return s;
    }
};

QAccessibleInterface* paletteAccessible(const QString& key, QObject* object) {
    if (key == QLatin1String("QWidget") && object && object->isWidgetType() &&
        object->objectName() == QLatin1String("homePalettePanel"))
        return new PalettePanelAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

void fadeIn(QWidget* widget, int milliseconds) {
    auto* effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(0);
    widget->setGraphicsEffect(effect);
    auto* animation = new QPropertyAnimation(effect, "opacity", widget);
    animation->setDuration(milliseconds);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    QObject::connect(animation, &QPropertyAnimation::finished, widget,
                     [widget] { widget->setGraphicsEffect(nullptr); });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

QString idText(const std::optional<QUuid>& id) {
    return id ? id->toString(QUuid::WithoutBraces).toUpper() : QString();
}

QString idsOf(const std::vector<ThreadItem>& items) {
    QStringList ids;
    for (const ThreadItem& item : items) ids << item.id.toString();
    return ids.join(QLatin1Char(','));
}

QWidget* padded(QWidget* inner, int sides, int bottom = 0) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(sides, 0, sides, bottom);
    layout->addWidget(inner);
    return box;
}

}  // namespace

HomeView::HomeView(Inputs inputs, QWidget* parent)
    : QWidget(parent),
      in_(std::move(inputs)),
      home_(*in_.home),
      trackers_(*in_.trackers),
      settings_(std::make_unique<HomeViewSettings>(*in_.sceneDefaults)) {
    static const bool installed = [] {
        QAccessible::installFactory(paletteAccessible);
        return true;
    }();
    (void)installed;
    setObjectName(QStringLiteral("homeView"));
    setMinimumSize(640, 420);
    // The list, the layout at first, shows a large tracker's first rows before the rest.
    trackers_.firstScreenFirst =
        HomePageRules::trackerLayout(settings_->trackerLayout(), true) == HomePageRules::TrackerLayout::list;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    toolbar_ = new HomeToolbar(this);
    column->addWidget(toolbar_);

    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setChildrenCollapsible(false);
    splitter_->setHandleWidth(1);
    sidebar_ = new HomeSidebar(home_, trackers_, *settings_, in_.preferences, splitter_);
    sidebar_->announcer = in_.announcer;
    sidebar_->setMinimumWidth(sidebarMinimum);
    sidebar_->setMaximumWidth(sidebarMaximum);
    splitter_->addWidget(sidebar_);

    pageColumn_ = new QWidget(splitter_);
    pageColumn_->setObjectName(QStringLiteral("homePageColumn"));
    pageColumn_->setMinimumWidth(pageMinimum);
    pageBackground_ = new VantelWindowBackground(pageColumn_);
    pageBackground_->lower();
    auto* pageLayout = new QVBoxLayout(pageColumn_);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    noticeRow_ = new QWidget(pageColumn_);
    auto* noticeLayout = new QHBoxLayout(noticeRow_);
    noticeLayout->setContentsMargins(8, 8, 8, 8);
    noticeView_ = new InlineNotice(InlineNotice::Kind::error, QString(), noticeRow_);
    noticeLayout->addWidget(noticeView_, 1);
    dismiss_ = new QPushButton(QStringLiteral("Dismiss"), noticeRow_);
    dismiss_->setFlat(true);
    dismiss_->setCursor(Qt::PointingHandCursor);
    connect(dismiss_, &QPushButton::clicked, this, [this] { HomePageRules::dismiss(home_, trackers_); });
    noticeLayout->addWidget(dismiss_, 0, Qt::AlignTop);
    pageLayout->addWidget(noticeRow_);
    pageHost_ = new QWidget(pageColumn_);
    auto* hostLayout = new QVBoxLayout(pageHost_);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->addWidget(pageHost_, 1);
    splitter_->addWidget(pageColumn_);
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    splitter_->setSizes({sidebarIdeal, 10'000});
    column->addWidget(splitter_, 1);
    pageColumn_->installEventFilter(this);

    toast_ = new UndoToast(home_.deletes());
    toast_->attachToBottom(pageColumn_);

    auto* layer = new PaletteLayer(this);
    layer->onScrimClicked = [this] { home_.setShowingPalette(false); };
    paletteLayer_ = layer;
    paletteLayer_->hide();

    // Toolbar presses change the models only.
    toolbar_->onNewNote = [this] {
        if (in_.openNoteWindow) in_.openNoteWindow();
    };
    toolbar_->onOpenQuickly = [this] { home_.setShowingPalette(true); };
    toolbar_->onCustomizeToday = [this] { home_.setCustomizingToday(!home_.customizingToday()); };
    toolbar_->onCompanyReturn = [this] { HomePageRules::closeCompany(home_); };
    toolbar_->onTrackerReturn = [this] {
        [](QPointer<InternshipsModel> trackers) -> QCoro::Task<void> {
            if (!trackers) co_return;
            auto selecting = trackers->select(std::nullopt);
            co_await selecting;
        }(QPointer<InternshipsModel>(&trackers_));
    };
    toolbar_->onLayout = [this](const QString& layout) { settings_->setTrackerLayout(layout); };

    // Each change of the field is one search; none is delayed, merged or cancelled.
    connect(toolbar_->searchField(), &QLineEdit::textChanged, this, [this](const QString& text) {
        [](QPointer<HomeModel> home, QString query) -> QCoro::Task<void> {
            if (!home) co_return;
            auto searching = home->search(std::move(query));
            co_await searching;
        }(QPointer<HomeModel>(&home_), text);
    });

    // Escape empties the field (its section's page comes back); on an empty field it hands
    // the keyboard to the page.
    toolbar_->searchField()->installEventFilter(this);
    new FindArea(this, [field = toolbar_->searchField()] {
        field->setFocus(Qt::ShortcutFocusReason);
        field->selectAll();
    });
    sidebar_->onChoose = [this] { placeChosen(); };

    const auto later = [this] { schedule(); };
    for (auto signal :
         {&HomeModel::sectionChanged, &HomeModel::searchTextChanged, &HomeModel::selectedThreadChanged,
          &HomeModel::selectedCollectionChanged, &HomeModel::selectedTagChanged,
          &HomeModel::selectedSmartChanged, &HomeModel::savedViewsChanged, &HomeModel::selectedViewChanged,
          &HomeModel::threadsChanged, &HomeModel::collectionsChanged, &HomeModel::tagsChanged,
          &HomeModel::failedChanged, &HomeModel::actionFailedChanged, &HomeModel::showingPaletteChanged,
          &HomeModel::customizingTodayChanged, &HomeModel::pinnedChanged, &HomeModel::followedChanged})
        connect(&home_, signal, this, later);
    for (auto signal : {&InternshipsModel::trackersChanged, &InternshipsModel::trackerIDChanged,
                        &InternshipsModel::selectedChanged, &InternshipsModel::groupsChanged,
                        &InternshipsModel::failedChanged, &InternshipsModel::actionFailedChanged,
                        &InternshipsModel::refusalChanged})
        connect(&trackers_, signal, this, later);
    connect(settings_.get(), &HomeViewSettings::changed, this, later);
    if (in_.preferences) connect(in_.preferences, &PreferencesStore::changed, this, later);
    connect(&home_, &HomeModel::sectionChanged, this, &HomeView::reloadTrackersOnEntry);
    update(true);
}

HomeView::~HomeView() {
    // The popover clears the Home model's flag as it goes; this view no longer listens then.
    disconnect(&home_, nullptr, this, nullptr);
    delete customizePopup_.data();
}

QString HomeView::title() const {
    return HomePageRules::title(home_, trackers_);
}

QString HomeView::pageKey() const {
    return HomePageRules::pageKey(home_, trackers_, settings_->trackerLayout());
}

HomePageRules::Page HomeView::page() const {
    return HomePageRules::page(home_);
}

InlineNotice* HomeView::notice() const {
    return noticeRow_->isHidden() ? nullptr : noticeView_;
}

bool HomeView::pageBackgroundShown() const {
    return !pageBackground_->isHidden();
}

void HomeView::searchFromPalette(const QString& text) {
    toolbar_->searchField()->setText(text);
    // The search goes on in the field, as if typed there; an emptied search leaves the keyboard.
    if (!text.isEmpty()) toolbar_->searchField()->setFocus(Qt::OtherFocusReason);
}

HomePageContext HomeView::context() const {
    HomePageContext c{home_,   trackers_, *settings_, in_.preferences, in_.scanner, in_.openNoteWindow, {},
                      nullptr, {},        {}};
    c.announcer = in_.announcer;
    c.app = &in_.app;
    c.search = [self = QPointer<const HomeView>(this)](const QString& text) {
        if (self) const_cast<HomeView*>(self.data())->searchFromPalette(text);
    };
    c.close = [home = QPointer<HomeModel>(&home_)] {
        if (home) home->setShowingPalette(false);
    };
    return c;
}

void HomeView::schedule() {
    if (updatePending_) return;
    updatePending_ = true;
    QTimer::singleShot(0, this, [this] {
        if (updatePending_) update();
    });
}

void HomeView::update(bool force) {
    updatePending_ = false;
    const QString identity = pageIdentity();
    if (force || identity != shownIdentity_) {
        shownIdentity_ = identity;
        swapPage(buildPage());
    }
    updateHeaders();
    updateNotice();
    updateToolbar();
    updateTitle();
    updatePalette();
    if (keyboardToPage_ && !palettePanel_) {
        keyboardToPage_ = false;
        focusPageList();
    }
    updateCustomizeToday();
    updateBackground();
}

void HomeView::placeChosen() {
    // Search results stand in front of every page.
    toolbar_->searchField()->clear();
    keyboardToPage();
}

void HomeView::keyboardToPage() {
    keyboardToPage_ = true;
    schedule();
}

QString HomeView::pageIdentity() const {
    // A company's page stays while another company is shown: its selection mode and
    // prompts belong to the page, not to one company.
    if (page() == Page::company) return QStringLiteral("company");
    QString identity = pageKey();
    switch (page()) {
        case Page::collection:
            identity += idText(home_.selectedCollection());
            break;
        case Page::tag:
            identity += idText(home_.selectedTag());
            break;
        case Page::savedView:
            identity += idText(home_.selectedView());
            break;
        case Page::smartList:
            identity += home_.selectedSmart()->rawValue();
            break;
        case Page::waiting:
            // Rebuilt when its emails or their order change; a change within a row the page's
            // list follows itself.
            identity += QString::number(home_.waitingRevision());
            break;
        case Page::pinned:
            identity += idsOf(home_.pinned());
            break;
        case Page::tracker:
            identity += trackers_.isInternships() ? QStringLiteral("-builtIn") : QString();
            break;
        default:
            break;
    }
    return identity;
}

HomePage HomeView::factoryPage(HomePageFactory::Kind kind) {
    if (in_.pages && in_.pages->has(kind)) {
        HomePage page = in_.pages->build(kind, context());
        if (page.widget) return page;
    }
    return emptyPage();
}

HomePage HomeView::emptyPage(const std::optional<QString>& text) {
    return {new HomeEmptyState(home_, home_.section(), home_.hasStore(), text, in_.openNoteWindow), {}};
}

HomePage HomeView::listPage(const std::vector<ThreadItem>& emails, const QString& title,
                            const QString& empty) {
    auto* header =
        new VantelPageHeader(QStringLiteral("Home"), title, HomePageRules::emailCount(int(emails.size())));
    header_ = header;
    if (!emails.empty() && in_.pages && in_.pages->has(Kind::emailList)) {
        HomePageContext c = context();
        c.emails = emails;
        c.header = header;
        HomePage page = in_.pages->build(Kind::emailList, c);
        if (page.widget) return page;
    }
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(trackerPadding, 0, trackerPadding, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addWidget(emails.empty() ? emptyPage(empty).widget : emptyPage().widget, 1);
    return {box, {}};
}

HomePage HomeView::trackerPage() {
    if (trackers_.selected()) return factoryPage(Kind::trackerItem);
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const auto tracker = trackers_.tracker();
    auto* header = new VantelPageHeader(QStringLiteral("Tracker"),
                                        tracker ? tracker->name : QStringLiteral("Applications"),
                                        HomePageRules::itemCount(HomePageRules::shownItems(trackers_)));
    header_ = header;
    layout->addWidget(padded(header, trackerPadding));
    std::vector<QWidget*> controls;
    const HomePageContext c = context();
    const auto part = [&](Kind kind) -> QWidget* {
        if (!in_.pages || !in_.pages->has(kind)) return nullptr;
        HomePage page = in_.pages->build(kind, c);
        for (QWidget* control : page.toolbarItems) controls.push_back(control);
        return page.widget;
    };
    if (trackers_.isInternships()) {
        if (QWidget* tabs = part(Kind::trackerKindTabs)) layout->addWidget(padded(tabs, trackerPadding, 8));
        if (QWidget* slot = part(Kind::trackerTopSlot)) layout->addWidget(slot);
    }
    Kind view = Kind::trackerList;
    switch (HomePageRules::trackerLayout(settings_->trackerLayout(), trackers_.isInternships())) {
        case HomePageRules::TrackerLayout::board:
            view = Kind::trackerBoard;
            break;
        case HomePageRules::TrackerLayout::chart:
            view = Kind::trackerChart;
            break;
        case HomePageRules::TrackerLayout::list:
            break;
    }
    trackers_.firstScreenFirst = view == Kind::trackerList;
    QWidget* items = part(view);
    layout->addWidget(items ? items : emptyPage().widget, 1);
    return {box, controls};
}

HomePage HomeView::buildPage() {
    header_ = nullptr;
    switch (page()) {
        case Page::search:
            return factoryPage(Kind::searchResults);
        case Page::today:
            return factoryPage(Kind::today);
        case Page::waiting:
            return listPage(home_.waitingItems(), QStringLiteral("Waiting"),
                            QString::fromUtf8(
                                "Nothing is waiting on a reply. Mark an email Waiting, or choose Remind Me ▸ "
                                "If No Reply in the note window."));
        case Page::pinned:
            return listPage(home_.pinned(), QStringLiteral("Pinned"),
                            QStringLiteral("Pin an email from its menu to keep it here."));
        case Page::companies:
            return factoryPage(Kind::companies);
        case Page::company:
            return factoryPage(Kind::company);
        case Page::tracker:
            return trackerPage();
        case Page::collection:
            return factoryPage(Kind::collection);
        case Page::tag:
            return factoryPage(Kind::taggedEmails);
        case Page::savedView:
            return factoryPage(Kind::savedView);
        case Page::smartList:
            return factoryPage(Kind::smartList);
        case Page::collectionsEmpty:
        case Page::tagsEmpty:
        case Page::viewsEmpty:
            return emptyPage();
    }
    return emptyPage();
}

void HomeView::swapPage(HomePage page) {
    // The page's controls had the keyboard: the new page's take it (a page rebuilt as its
    // emails load, or the page chosen). The old page is hidden at once, so that nothing
    // gives the keyboard to it while it waits to be freed.
    const QWidget* focused = QApplication::focusWidget();
    if (page_ && focused && page_->isAncestorOf(focused)) keyboardToPage_ = true;
    if (page_) {
        page_->hide();
        page_->deleteLater();
    }
    page_ = page.widget;
    page_->setParent(pageHost_);
    pageHost_->layout()->addWidget(page_);
    page_->show();
    toolbar_->setPageControls(std::move(page.toolbarItems));
    toast_->raise();
    const QString key = pageKey();
    // A new page key swaps with a fade; the same key (another list, tag or saved view) swaps at once.
    if (!lastKey_.isNull() && key != lastKey_ && !KitEnvironment::reducesMotion(this))
        fadeIn(page_, pageMilliseconds);
    // A refused name was about the page left.
    if (key != lastKey_) trackers_.setRefusal(std::nullopt);
    lastKey_ = key;
}

void HomeView::updateHeaders() {
    if (!header_ || page() != Page::tracker || trackers_.selected()) return;
    const auto tracker = trackers_.tracker();
    header_->setTitle(tracker ? tracker->name : QStringLiteral("Applications"));
    header_->setSubtitle(HomePageRules::itemCount(HomePageRules::shownItems(trackers_)));
}

void HomeView::updateNotice() {
    const HomePageRules::Notice notice = HomePageRules::notice(home_, trackers_);
    noticeRow_->setHidden(notice == HomePageRules::Notice::none);
    dismiss_->setVisible(notice == HomePageRules::Notice::actionFailed ||
                         notice == HomePageRules::Notice::refused);
    if (notice != HomePageRules::Notice::none)
        noticeView_->setNotice(InlineNotice::Kind::error, HomePageRules::noticeText(notice, trackers_));
    QPalette link = dismiss_->palette();
    link.setColor(QPalette::ButtonText, KitEnvironment::color(this, VantelTheme::Token::accent));
    dismiss_->setPalette(link);
}

void HomeView::updateToolbar() {
    toolbar_->showPageItem(HomePageRules::pageItem(home_, trackers_),
                           HomePageRules::trackerReturnHelp(trackers_), settings_->trackerLayout(),
                           trackers_.isInternships());
}

void HomeView::updateTitle() {
    const QString shown = title();
    setWindowTitle(shown);
    if (window() != this) window()->setWindowTitle(shown);
}

void HomeView::updatePalette() {
    const bool open = home_.showingPalette() && in_.pages && in_.pages->has(Kind::palette);
    if (!open) {
        if (palettePanel_) {
            // The keyboard goes back where it was before the palette took it, so keys typed
            // at once reach the window (hiding the layer would hand it to the next control).
            QWidget* focused = QApplication::focusWidget();
            // A place chosen in the palette: the keyboard goes to what it opened, its list
            // (the palette may have given it up already, or the window may have it).
            const bool moved = shownIdentity_ != pageBeforePalette_;
            const bool ours = focused == nullptr || focused->window() == window();
            // A search keeps the keyboard in its field, where the words are.
            if (moved && ours && page() != Page::search && focusPageList()) {
                // done
            } else if (focused && palettePanel_->isAncestorOf(focused)) {
                QWidget* back = focusBeforePalette_;
                if (!back || !back->isVisible() || back->window() != window()) back = sidebar_->list();
                back->setFocus(Qt::OtherFocusReason);
            }
            focusBeforePalette_ = nullptr;
            palettePanel_->deleteLater();
            palettePanel_ = nullptr;
            static_cast<PaletteLayer*>(paletteLayer_)->panel = nullptr;
        }
        paletteLayer_->hide();
        return;
    }
    if (palettePanel_) return;
    HomePage palette = in_.pages->build(Kind::palette, context());
    if (!palette.widget) return;
    QWidget* focused = QApplication::focusWidget();
    focusBeforePalette_ =
        focused && focused->window() == window() && !paletteLayer_->isAncestorOf(focused) ? focused : nullptr;
    pageBeforePalette_ = shownIdentity_;
    palettePanel_ = new QWidget(paletteLayer_);
    palettePanel_->setObjectName(QStringLiteral("homePalettePanel"));
    palettePanel_->setAccessibleName(QStringLiteral("Open Quickly"));
    auto* panelLayout = new QVBoxLayout(palettePanel_);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(palette.widget);
    static_cast<PaletteLayer*>(paletteLayer_)->panel = palettePanel_;
    palettePanel_->installEventFilter(this);  // follows the palette's height as its rows change
    auto* shadow = new QGraphicsDropShadowEffect(palettePanel_);
    shadow->setBlurRadius(24);
    shadow->setOffset(0, 10);
    shadow->setColor(VantelStyle::shadow());
    palettePanel_->setGraphicsEffect(shadow);
    paletteLayer_->setGeometry(rect());
    const QSize hint = palettePanel_->sizeHint().boundedTo(size() - QSize(32, paletteTop + 16));
    palettePanel_->setGeometry((width() - hint.width()) / 2, paletteTop, hint.width(), hint.height());
    paletteLayer_->show();
    paletteLayer_->raise();
    palette.widget->setFocus();
    if (!KitEnvironment::reducesMotion(this)) fadeIn(paletteLayer_, paletteMilliseconds);
}

void HomeView::updateCustomizeToday() {
    // The flag belongs to the Today page; the button may be hidden while a search runs, and
    // the popover then hangs from the toolbar's trailing end instead of waiting for it.
    const bool wanted = home_.customizingToday() && home_.section() == Section::today && in_.pages &&
                        in_.pages->has(Kind::customizeToday);
    if (!wanted) {
        if (customizePopup_) customizePopup_->close();
        return;
    }
    if (customizePopup_) return;
    // A popover hangs from a window on screen; asked for before, it opens once shown.
    if (!isVisible()) return;
    HomePage content = in_.pages->build(Kind::customizeToday, context());
    if (!content.widget) return;
    auto* popup = new QFrame(this, Qt::Popup);
    popup->setObjectName(QStringLiteral("customizeTodayPopover"));
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(popup);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(content.widget);
    customizePopup_ = popup;
    // Closing the popover in any way clears the flag.
    connect(popup, &QObject::destroyed, this, [home = QPointer<HomeModel>(&home_)] {
        if (home) home->setCustomizingToday(false);
    });
    popup->adjustSize();
    QToolButton* anchor = toolbar_->customizeTodayButton();
    if (anchor && anchor->isVisible())
        popup->move(anchor->mapToGlobal(QPoint(anchor->width() / 2 - popup->width() / 2, anchor->height())));
    else
        popup->move(
            toolbar_->mapToGlobal(QPoint(toolbar_->width() - popup->width() - 8, toolbar_->height())));
    popup->show();
}

void HomeView::updateBackground() {
    // The theme's window background fills the whole window (the scene window's own) for
    // every design but the system one, under which it fills the page column only.
    const bool system = in_.preferences && in_.preferences->preset() == DesignPreset::system;
    pageBackground_->setVisible(system);
    pageBackground_->setGeometry(pageColumn_->rect());
    pageBackground_->lower();
}

void HomeView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateTitle();
    schedule();  // what waited for the window (the Customize Today popover)
    if (!loaded_) {
        loaded_ = true;
        firstLoad();
        reloadTrackersOnEntry();
    }
}

void HomeView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The palette keeps the keyboard when the window comes forward (opened for it, or
    // brought back from another window).
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && palettePanel_ &&
        !palettePanel_->isAncestorOf(QApplication::focusWidget()))
        if (QWidget* palette = palettePanel_->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            palette->setFocus(Qt::ActiveWindowFocusReason);
}

void HomeView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    paletteLayer_->setGeometry(rect());
    if (palettePanel_) {
        const QSize hint = palettePanel_->sizeHint().boundedTo(size() - QSize(32, paletteTop + 16));
        palettePanel_->setGeometry((width() - hint.width()) / 2, paletteTop, hint.width(), hint.height());
    }
}

bool HomeView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == toolbar_->searchField() && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            if (!toolbar_->searchField()->text().isEmpty())
                toolbar_->searchField()->clear();
            else
                focusPage();
            return true;
        }
        // From the field the next stop is what it found: the page below.
        if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::NoModifier && focusPage()) return true;
    }
    if (watched == pageColumn_ && event->type() == QEvent::Resize)
        pageBackground_->setGeometry(pageColumn_->rect());
    if (watched == palettePanel_ && event->type() == QEvent::LayoutRequest) {
        const QSize hint = palettePanel_->sizeHint().boundedTo(size() - QSize(32, paletteTop + 16));
        palettePanel_->setGeometry((width() - hint.width()) / 2, paletteTop, hint.width(), hint.height());
    }
    return QWidget::eventFilter(watched, event);
}

namespace {

bool takesTab(const QWidget* w) {
    if (!w->isVisible() || !w->isEnabled() || (w->focusPolicy() & Qt::TabFocus) != Qt::TabFocus) return false;
    // An exclusive group of buttons is one stop, its chosen button; the arrows move inside it.
    if (const auto* button = qobject_cast<const QAbstractButton*>(w))
        if (const QButtonGroup* group = button->group();
            group && group->exclusive() && !group->buttons().isEmpty())
            return button ==
                   (group->checkedButton() ? group->checkedButton() : group->buttons().constFirst());
    return true;
}

// The stops inside `root`, each once: in focus chain order, or by place (rows, then left to
// right) where the chain follows the order the widgets were made in rather than where they stand.
void addStops(QWidget* root, bool byPlace, std::vector<QWidget*>& stops) {
    std::vector<QWidget*> found;
    for (QWidget* w = root->nextInFocusChain(); w != nullptr && w != root; w = w->nextInFocusChain())
        if (root->isAncestorOf(w) && takesTab(w) && std::find(found.begin(), found.end(), w) == found.end())
            found.push_back(w);
    if (byPlace)
        std::stable_sort(found.begin(), found.end(), [root](const QWidget* a, const QWidget* b) {
            const QRect one(a->mapTo(root, QPoint()), a->size());
            const QRect other(b->mapTo(root, QPoint()), b->size());
            // Side by side (their heights overlap): by x; else the higher first.
            if (one.top() < other.bottom() && other.top() < one.bottom()) return one.left() < other.left();
            return one.top() < other.top();
        });
    stops.insert(stops.end(), found.begin(), found.end());
}

}  // namespace

std::vector<QWidget*> HomeView::tabStops() const {
    // The sidebar, the toolbar, then the page: Tab from the search field leads into what it
    // found, and from the page's last control on to the sidebar; Shift+Tab goes back the same way.
    std::vector<QWidget*> stops;
    addStops(sidebar_, true, stops);
    addStops(toolbar_, true, stops);
    addStops(pageColumn_, false, stops);
    return stops;
}

bool HomeView::focusNextPrevChild(bool next) {
    // The focus chain follows the order widgets were made in, and pages are made and remade
    // long after the toolbar: left to it, Tab would skip the toolbar or visit a list twice.
    QWidget* focused = QApplication::focusWidget();
    if (!focused || !(sidebar_->isAncestorOf(focused) || toolbar_->isAncestorOf(focused) ||
                      pageColumn_->isAncestorOf(focused)))
        return QWidget::focusNextPrevChild(next);
    const std::vector<QWidget*> stops = tabStops();
    if (stops.empty()) return QWidget::focusNextPrevChild(next);
    QWidget* to = nullptr;
    const auto at = std::find(stops.begin(), stops.end(), focused);
    if (at != stops.end()) {
        const std::size_t index = std::size_t(at - stops.begin());
        to = stops[(index + (next ? 1 : stops.size() - 1)) % stops.size()];
    } else {
        // A control that is no stop of its own (a button of a group): the nearest stop that way.
        for (QWidget* w = next ? focused->nextInFocusChain() : focused->previousInFocusChain();
             w != nullptr && w != focused; w = next ? w->nextInFocusChain() : w->previousInFocusChain())
            if (std::find(stops.begin(), stops.end(), w) != stops.end()) {
                to = w;
                break;
            }
    }
    if (!to) return QWidget::focusNextPrevChild(next);
    to->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool HomeView::focusPageList() {
    // Visible to the window: the page may have been swapped in during this very update.
    for (QAbstractItemView* list : pageHost_->findChildren<QAbstractItemView*>()) {
        if (list->isVisibleTo(window()) && list->isEnabled() &&
            (list->focusPolicy() & Qt::TabFocus) == Qt::TabFocus) {
            list->setFocus(Qt::OtherFocusReason);
            return true;
        }
    }
    return focusPage();
}

bool HomeView::focusPage() {
    // The page's first control in Tab order.
    for (QWidget* w = pageHost_->nextInFocusChain(); w != nullptr && w != pageHost_;
         w = w->nextInFocusChain()) {
        if (!pageHost_->isAncestorOf(w)) continue;
        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus) {
            w->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    return false;
}

void HomeView::firstLoad() {
    [](QPointer<HomeModel> home, QPointer<InternshipsModel> trackers) -> QCoro::Task<void> {
        if (!home) co_return;
        // The window must show the store as it is, whoever wrote it: what the change log says
        // was written since the last pass, or everything where the store keeps no log (the
        // writes counted are this process's own).
        auto loading = home->reload();
        co_await loading;
        if (!trackers) co_return;
        // The sidebar's trackers; a tracker's items are read when its page shows
        // (reloadTrackersOnEntry).
        auto tracking = trackers->refreshTrackers();
        co_await tracking;
    }(QPointer<HomeModel>(&home_), QPointer<InternshipsModel>(&trackers_));
}

void HomeView::reloadTrackersOnEntry() {
    if (!loaded_ || home_.section() != Section::tracker) return;
    [](QPointer<InternshipsModel> trackers) -> QCoro::Task<void> {
        if (!trackers) co_return;
        auto loading = trackers->refresh();
        co_await loading;
    }(QPointer<InternshipsModel>(&trackers_));
}

}  // namespace vantel
