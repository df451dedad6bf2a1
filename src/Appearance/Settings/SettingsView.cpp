/*
 * Joins the sidebar to a scrolling page and keeps both in step with the defaults, where the chosen
 * tab is stored. A click reaches choose(), which writes the tab; the valueChanged signal then
 * leads to showStored(), which builds the page from its factory, swaps it in and moves the
 * highlight. A tab written from elsewhere takes the same route. updateSidebar() works out the
 * visible groups afresh whenever the advanced switch or the rules change.
 */
#include "Appearance/Settings/SettingsView.h"

#include "Appearance/Settings/GeneralSettingsTab.h"
#include "Appearance/Settings/SettingsPage.h"
#include "Appearance/Settings/SettingsPalette.h"
#include "Appearance/Settings/SettingsSidebar.h"
#include "Appearance/Views/KitEnvironment.h"
#include "Platform/Defaults.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace vantel {

namespace {

// The line between sidebar and page. Its width of 1 is added by hand in fitPageWidth(), so the two
// have to change together.
class Hairline : public QWidget {
public:
    Hairline() { setFixedWidth(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), KitEnvironment::color(this, VantelTheme::Token::hairline));
    }
};

}  // namespace

// Touches nothing but the defaults: an open view on the same defaults follows through
// valueChanged, and one built later reads the tab in its constructor. The snippets flag is ignored
// for pages other than writing.
void SettingsView::show(SettingsTab tab, bool snippets, Defaults& defaults) {
    defaults.set(tabKey, rawValue(tab));
    if (tab == SettingsTab::writing) defaults.set(snippetsKey, snippets);
}

SettingsView::SettingsView(Inputs inputs, QWidget* parent) : QWidget(parent), in_(std::move(inputs)) {
    // Required, since the page shown, the sidebar's groups and choose() all depend on it. An empty
    // rulesExist is allowed and counts as no rules.
    Q_ASSERT(in_.defaults);
    setAccessibleName(QStringLiteral("Settings"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    sidebar_ = new SettingsSidebar(this);
    row->addWidget(sidebar_);
    row->addWidget(new Hairline);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->setAutoFillBackground(false);
    row->addWidget(scroll_, 1);

    connect(sidebar_, &SettingsSidebar::chosen, this, &SettingsView::choose);
    connect(in_.defaults, &Defaults::valueChanged, this, [this](const QString& key) {
        if (key == tabKey) showStored(false);
        if (key == GeneralSettingsTab::advancedOrganisingKey) updateSidebar();
    });
    SettingsPalette::apply(this);
    updateSidebar();
    showStored(true);
}

std::set<SettingsTab> SettingsView::available() const {
    std::set<SettingsTab> tabs;
    // A tab listed with an empty factory counts as not available.
    for (const auto& [tab, factory] : in_.pages)
        if (factory) tabs.insert(tab);
    return tabs;
}

void SettingsView::choose(SettingsTab tab) {
    const QString raw = rawValue(tab);
    // Compares with the stored name, not with current_, because shown() picks the page from what
    // is available and the two may differ. When the name is already stored there is no change to
    // wait for, so the page is built directly.
    if (in_.defaults->string(tabKey) == raw)
        showStored(true);  // the same row again: a fresh page
    else
        in_.defaults->set(tabKey, raw);  // showStored follows the change
}

void SettingsView::showStored(bool always) {
    const SettingsTab tab = SettingsPageInfo::shown(
        in_.defaults->string(tabKey).value_or(QStringLiteral("general")), available());
    // A write that leads to the page already on screen keeps that page and whatever state it
    // holds. page_ is tested too, because current_ says nothing until a first page exists.
    if (!always && page_ && tab == current_) return;
    current_ = tab;
    sidebar_->setSelection(tab);
    const auto factory = in_.pages.find(tab);
    // The factory runs on each build, so pages are not cached. With no usable factory the page is
    // still built, around null content.
    QWidget* content = factory != in_.pages.end() && factory->second ? factory->second() : nullptr;
    auto* frame = new QWidget;
    auto* inset = new QVBoxLayout(frame);
    inset->setContentsMargins(32, 0, 32, 0);
    page_ = new SettingsPage(tab, content, frame);
    inset->addWidget(page_);
    frame->setAutoFillBackground(false);
    // The old page goes later, not here: the change may come from inside it (a handler
    // still running, a dialog of its own still open), and it is off screen already.
    if (QWidget* old = scroll_->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    scroll_->setWidget(frame);
    scroll_->verticalScrollBar()->setValue(0);
    // Each page comes in a new frame, so the filter has to be installed again every time.
    frame->installEventFilter(this);
    fitPageWidth();
    SettingsPalette::apply(this);
}

// Nothing scrolls sideways: a page wider than the window would be cut off on the right, so
// the window is at least as wide as the page needs, also when the page grows later (a sign-in
// that brings rows of buttons).
void SettingsView::fitPageWidth() {
    const QWidget* frame = scroll_->widget();
    const int page = frame ? frame->minimumSizeHint().width() : 0;
    // The 1 is the hairline, and the scroll bar counts even while hidden, so that its appearing
    // does not cut into the page. With a sidebar of 196, a page of 500 and a bar of 15 the sum is
    // 712, which takes effect if it exceeds the smallest width.
    const int needed =
        sidebar_->sizeHint().width() + 1 + page + scroll_->verticalScrollBar()->sizeHint().width();
    setMinimumSize(std::max(smallestSize.width(), needed), smallestSize.height());
}

bool SettingsView::eventFilter(QObject* watched, QEvent* event) {
    // A frame that was swapped out lives on until its deferred deletion and may still send
    // requests; the comparison with the current widget ignores those.
    if (event->type() == QEvent::LayoutRequest && watched == scroll_->widget()) fitPageWidth();
    return QWidget::eventFilter(watched, event);
}

void SettingsView::updateSidebar() {
    const bool advanced = in_.defaults->boolean(GeneralSettingsTab::advancedOrganisingKey);
    const bool rules = in_.rulesExist && in_.rulesExist();
    sidebar_->setGroups(SettingsPageInfo::visibleGroups(available(), advanced, rules));
    sidebar_->setSelection(current_);
}

void SettingsView::rulesChanged() {
    updateSidebar();
}

// Refreshes the page in place instead of rebuilding it. The content comes first, then its
// descendants; the list is gathered before the first call, so widgets created by a sync() are not
// visited.
void SettingsView::servicesChanged() {
    if (!page_ || !page_->content()) return;
    QList<QWidget*> widgets = page_->content()->findChildren<QWidget*>();
    widgets.prepend(page_->content());
    // The lookup goes by name through the meta-object, so sync() has to be a slot or Q_INVOKABLE
    // and take no arguments. A widget with an ordinary method of that name is skipped without a
    // warning.
    for (QWidget* widget : widgets)
        if (widget->metaObject()->indexOfMethod("sync()") >= 0) QMetaObject::invokeMethod(widget, "sync");
}

bool SettingsView::event(QEvent* event) {
    // The base class handles the event first, so the palette is applied on top of its result.
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::ThemeChange || event->type() == QEvent::ApplicationPaletteChange ||
        event->type() == QEvent::Polish)
        SettingsPalette::apply(this);
    return handled;
}

}  // namespace vantel
