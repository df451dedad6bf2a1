/*
 * Builds every toolbar item once, in the constructor, and from then on only shows, hides, checks
 * or redraws them; the page's own controls are the one part that is replaced. Presses leave
 * through the std::function members, which are tested at the moment of the press, so the owner may
 * set them after construction or leave them empty. showPageItem switches the page-dependent items
 * through the actions kept from addWidget. Icons are pixmaps drawn in the current ink, so event()
 * has them redrawn after a restyle and on show.
 */
#include "Home/Views/HomeToolbar.h"

#include "Mail/ChosenMailClient.h"

#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/SymbolIcon.h"
#include "Appearance/Views/VantelProminentButton.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

namespace vantel {

namespace {

// The ink and the device pixel ratio are read at the time of drawing and fixed in the pixmap, so
// the icon does not follow a later theme change until recolourIcons draws it again.
QIcon symbolIcon(const QString& symbol, const QWidget* widget) {
    return QIcon(SymbolIcon::pixmap(symbol, 16, KitEnvironment::color(widget, VantelTheme::Token::ink),
                                    widget->devicePixelRatioF()));
}

}  // namespace

QToolButton* HomeToolbar::toolButton(const QString& title, const QString& symbol, const QString& help) {
    auto* button = new QToolButton(this);
    button->setText(title);
    button->setAccessibleName(title);
    // Remembers which symbol was drawn; recolourIcons needs the name to draw it again.
    button->setProperty("vantelSymbol", symbol);
    button->setIcon(symbolIcon(symbol, this));
    button->setToolTip(help);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    return button;
}

HomeToolbar::HomeToolbar(QWidget* parent) : QToolBar(parent) {
    setObjectName(QStringLiteral("homeToolbar"));
    setWindowTitle(QStringLiteral("Home toolbar"));
    setMovable(false);
    setFloatable(false);
    setIconSize({16, 16});

    newNote_ = new VantelProminentButton(QStringLiteral("New Note"), false, this);
    newNote_->setRound(true);
    newNote_->setSymbol(QStringLiteral("plus"), true);
    newNote_->setToolTip(
        QStringLiteral("Open the note window to write beside %1").arg(ChosenMailClient::name()));
    connect(newNote_, &QPushButton::clicked, this, [this] {
        if (onNewNote) onNewNote();
    });
    addWidget(newNote_);

    openQuickly_ = toolButton(QStringLiteral("Open Quickly"), QStringLiteral("command"),
                              QStringLiteral("Open Quickly (Ctrl+Shift+O)"));
    openQuickly_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    connect(openQuickly_, &QToolButton::clicked, this, [this] {
        if (onOpenQuickly) onOpenQuickly();
    });
    addWidget(openQuickly_);

    companyReturn_ = toolButton(QStringLiteral("Companies"), QStringLiteral("chevron.backward"),
                                QStringLiteral("Back to Companies"));
    connect(companyReturn_, &QToolButton::clicked, this, [this] {
        if (onCompanyReturn) onCompanyReturn();
    });
    // The action is kept because an item added to a QToolBar is shown and hidden through its
    // action.
    companyReturnAction_ = addWidget(companyReturn_);

    // The tooltip stays empty here; showPageItem fills it on each call.
    trackerReturn_ = toolButton(QStringLiteral("Back"), QStringLiteral("chevron.backward"), QString());
    connect(trackerReturn_, &QToolButton::clicked, this, [this] {
        if (onTrackerReturn) onTrackerReturn();
    });
    trackerReturnAction_ = addWidget(trackerReturn_);

    // Takes all the spare width, which pushes the items added after it to the trailing end.
    auto* spacer = new QWidget(this);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    addWidget(spacer);

    customize_ = toolButton(QStringLiteral("Customize Today"), QStringLiteral("slider.horizontal.3"),
                            QStringLiteral("Choose and order Today's sections"));
    customize_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    connect(customize_, &QToolButton::clicked, this, [this] {
        if (onCustomizeToday) onCustomizeToday();
    });
    customizeAction_ = addWidget(customize_);

    picker_ = new QWidget(this);
    picker_->setAccessibleName(QStringLiteral("Show"));
    picker_->setToolTip(QStringLiteral("Show the tracker as a list, a board or a chart"));
    auto* segments = new QHBoxLayout(picker_);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    const auto segment = [&](const QString& title, const QString& symbol, const QString& value) {
        QToolButton* button =
            toolButton(title, symbol, QStringLiteral("Show the tracker as a list, a board or a chart"));
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setCheckable(true);
        // The stored layout value this segment stands for; showPageItem compares it with the
        // current one to choose the checked segment.
        button->setProperty("trackerLayout", value);
        connect(button, &QToolButton::clicked, this, [this, value] {
            if (onLayout) onLayout(value);
        });
        segments->addWidget(button);
        return button;
    };
    list_ = segment(QStringLiteral("List"), QStringLiteral("list.bullet"), QStringLiteral("list"));
    board_ = segment(QStringLiteral("Board"), QStringLiteral("rectangle.split.3x1"), QStringLiteral("board"));
    chart_ = segment(QStringLiteral("Chart"), QStringLiteral("point.3.connected.trianglepath.dotted"),
                     QStringLiteral("chart"));
    pickerAction_ = addWidget(picker_);

    controls_ = new QWidget(this);
    controlsLayout_ = new QHBoxLayout(controls_);
    controlsLayout_->setContentsMargins(0, 0, 0, 0);
    controlsLayout_->setSpacing(4);
    addWidget(controls_);

    search_ = new QLineEdit(this);
    search_->setPlaceholderText(QStringLiteral("Search emails"));
    search_->setAccessibleName(QStringLiteral("Search emails"));
    search_->setClearButtonEnabled(true);
    search_->setMinimumWidth(180);
    search_->setMaximumWidth(260);
    addWidget(search_);

    // Must come last: it touches the page actions and all three segments. It leaves the four page
    // items hidden until the owner names one.
    showPageItem(HomePageRules::PageItem::none, {}, {}, false);
}

bool HomeToolbar::event(QEvent* event) {
    // The base class goes first and its result is returned, so the redraw is an addition and never
    // consumes the event.
    const bool handled = QToolBar::event(event);
    if (KitEnvironment::isRestyleEvent(event->type()) || event->type() == QEvent::Show) recolourIcons();
    return handled;
}

void HomeToolbar::recolourIcons() {
    // The symbols take the ink of the appearance the toolbar is shown in.
    for (QToolButton* button : findChildren<QToolButton*>()) {
        // The search also finds buttons that toolButton did not make, such as page controls;
        // without the property their symbol is empty and they keep their icon.
        const QString symbol = button->property("vantelSymbol").toString();
        if (!symbol.isEmpty()) button->setIcon(symbolIcon(symbol, this));
    }
}

void HomeToolbar::showPageItem(HomePageRules::PageItem item, const QString& trackerReturnHelp,
                               const QString& layout, bool chart) {
    using Item = HomePageRules::PageItem;
    item_ = item;
    companyReturnAction_->setVisible(item == Item::companyReturn);
    trackerReturnAction_->setVisible(item == Item::trackerReturn);
    trackerReturn_->setToolTip(trackerReturnHelp);
    customizeAction_->setVisible(item == Item::customizeToday);
    pickerAction_->setVisible(item == Item::layoutPicker);
    // Set before the loop below, which asks for it: with layout "chart" and `chart` false, Chart
    // is hidden and the other two do not match, so none is checked. Visibility is asked relative
    // to the picker, so the answer holds while the picker itself is hidden. setChecked does not
    // emit clicked, so onLayout is not called back.
    chart_->setVisible(chart);
    // A stored value no offered segment has leaves every segment unchecked.
    for (QToolButton* button : {list_, board_, chart_})
        button->setChecked(button->isVisibleTo(picker_) &&
                           button->property("trackerLayout").toString() == layout);
}

// The new controls must not include one already held here, since the old ones are scheduled for
// deletion first.
void HomeToolbar::setPageControls(std::vector<QWidget*> controls) {
    while (QLayoutItem* item = controlsLayout_->takeAt(0)) {
        // Deferred, so a control may cause its own replacement from its click handler; the layout
        // item is a separate object and goes at once.
        if (QWidget* widget = item->widget()) widget->deleteLater();
        delete item;
    }
    for (QWidget* control : controls) controlsLayout_->addWidget(control);
    controls_->setVisible(!controls.empty());
}

std::vector<QToolButton*> HomeToolbar::layoutSegments() const {
    std::vector<QToolButton*> shown{list_, board_};
    // Relative to the picker, so Chart is listed when offered even if the picker is not on screen.
    if (chart_->isVisibleTo(picker_)) shown.push_back(chart_);
    return shown;
}

QStringList HomeToolbar::shownItems() const {
    QStringList names;
    for (QAction* action : actions()) {
        if (!action->isVisible()) continue;
        QWidget* widget = widgetForAction(action);
        if (!widget || widget->accessibleName().isEmpty()) {
            // New Note is listed by its text when it has no accessible name; other unnamed
            // widgets, such as the spacer, are left out. With no page item the result is New Note,
            // Open Quickly, Search emails; the layout picker adds the single name "Show", not its
            // segments.
            if (widget == newNote_) names << newNote_->text();
            continue;
        }
        if (widget == controls_) continue;
        names << widget->accessibleName();
    }
    return names;
}

}  // namespace vantel
