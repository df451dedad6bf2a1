/*
 * Builds the Today page as one scrolling column of rows and keeps a single selection running
 * across plain rows and the emails inside embedded lists. Changes in the models, the settings or
 * the approvals queue one rebuild, which deletes the plain rows, sets the email lists aside for
 * reuse and lays the sections out again in the settings' order. String keys tie it together: they
 * restore the selection after a rebuild, find a row's action and decide what Return does. Work
 * that waits on the models runs in coroutines holding guarded pointers, because the page may be
 * gone before they finish.
 */
#include "Home/Views/TodayView.h"

#include "Mail/ChosenMailClient.h"
#include "Markdown/MarkdownPlainText.h"

#include "Appearance/VantelTheme.h"
#include "Appearance/Views/FocusRing.h"
#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/KitLabel.h"
#include "Appearance/Views/SymbolIcon.h"
#include "Appearance/Views/VantelCard.h"
#include "Appearance/Views/VantelPageHeader.h"
#include "Appearance/Views/VantelProminentButton.h"
#include "Appearance/Views/VantelStyle.h"
#include "Home/Model/HomeModel.h"
#include "Home/Sidebar/HomeViewSettings.h"
#include "Home/Views/CustomizeTodayView.h"
#include "Home/Views/Emails/HomeEmailList.h"
#include "Home/Views/Emails/HomeEmailListModel.h"
#include "Home/Views/TodayPageRules.h"
#include "TeamSync/TeamSync.h"
#include "Tracker/InternshipsModel.h"

#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cstring>

namespace vantel {

namespace {

using C = TodaySection::Case;

// Resolves the colour for the appearance at the moment of the call. Code that paints gets a fresh
// value each time, while a pixmap or style sheet made with it keeps the old colour until its row
// is built again.
QColor tokenColor(VantelTheme::Token token) {
    return VantelTheme::color(token, VantelTheme::currentAppearance());
}

// `lines` picks one of three layouts: 1 is a single unwrapped line of plain text, so a "<" in a
// title stands as typed; 2 or more wraps and caps the height; 0 wraps with no cap. With a line
// spacing of 17, two lines get 17 * 2 + 2 = 36 pixels.
KitLabel* label(const QString& text, VantelStyle::TextStyle style, VantelTheme::Token token, int lines,
                QFont::Weight weight = QFont::Normal) {
    auto* shown = new KitLabel(text, style, token, weight);
    shown->setWordWrap(lines != 1);
    if (lines == 1) shown->setTextFormat(Qt::PlainText);
    if (lines > 1) shown->setMaximumHeight(shown->fontMetrics().lineSpacing() * lines + 2);
    return shown;
}

// Row keys are compared as plain strings, so ids must be spelled one way wherever a key is built.
// The form is the one the to-do identity uses.
QString upperUUID(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// A row widget that answers the context menu with its owner's commands.
class MenuRow final : public QWidget {
public:
    // Called when a menu is asked for, not when the row is built. While it is empty the row shows
    // no menu.
    std::function<MenuCommands()> commands;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override {
        if (!commands) return;
        QMenu menu(this);
        fillMenu(&menu, commands());
        menu.exec(event->globalPos());
    }
};

// One selectable row: a click selects it, a double-click acts, arrow keys move on, Return
// acts through the page.
class SelectableRow final : public QFrame {
public:
    // The layout makes `content` a child of this row, so deleting the row deletes it too. The
    // accessible name and tooltip are copied here once: callers must set them on the content
    // before they wrap it.
    SelectableRow(TodayView* page, QString key, QWidget* content) : page_(page), key_(std::move(key)) {
        setFocusPolicy(Qt::StrongFocus);
        setProperty("todayKey", key_);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(4, 0, 4, 0);
        layout->addWidget(content);
        setAccessibleName(content->accessibleName());
        setToolTip(content->toolTip());
    }
    void setSelected(bool on) {
        // The page's select() calls this on every keyed row for each selection, so rows whose
        // state stays the same skip the repaint.
        if (selected_ == on) return;
        selected_ = on;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // Selection and focus are separate states. A selected row has a fill, stronger at 0.18
        // with the focus and 0.10 without it; a row that has the focus but isn't selected gets no
        // fill.
        if (!selected_ && !hasFocus()) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (selected_) {
            QColor fill = tokenColor(VantelTheme::Token::accent);
            fill.setAlphaF(hasFocus() ? 0.18f : 0.10f);
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawRoundedRect(rect(), 6, 6);
        }
        FocusRing::paint(painter, this, QRectF(rect()), 6);
    }
    void mousePressEvent(QMouseEvent* event) override {
        // Selecting here as well as on focus matters for a row that already has the focus:
        // setFocus() then sends no focus-in event. When both run, the second select() finds the
        // same key and changes nothing.
        page_->select(key_);
        setFocus(Qt::MouseFocusReason);
        QFrame::mousePressEvent(event);
    }
    void mouseDoubleClickEvent(QMouseEvent*) override { page_->activate(key_); }
    void focusInEvent(QFocusEvent* event) override {
        page_->select(key_);
        QFrame::focusInEvent(event);
        update();
    }
    void focusOutEvent(QFocusEvent* event) override {
        QFrame::focusOutEvent(event);
        update();
    }
    void keyPressEvent(QKeyEvent* event) override {
        // The arrows are taken here because an event left alone would travel up to the scroll
        // area, which would scroll rather than move the selection.
        if (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up) {
            page_->moveSelection(event->key() == Qt::Key_Down ? 1 : -1);
            return;
        }
        // When pressReturn() finds no selection it returns false, and the key goes on to the base
        // class and from there to the parents.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && page_->pressReturn()) return;
        QFrame::keyPressEvent(event);
    }

private:
    TodayView* page_;
    QString key_;
    bool selected_ = false;
};

}  // namespace

// The button takes no focus, so a click on it leaves the keyboard focus where it was. The action
// is moved into the connection and lives as long as the button; an empty one makes the click do
// nothing.
TickButton::TickButton(std::function<void()> action, QWidget* parent) : QToolButton(parent) {
    setFixedSize(side, side);
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Tick it off (it's ticked in the note too)"));
    setAccessibleName(QStringLiteral("Tick Off"));
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QToolButton::clicked, this, [action = std::move(action)] {
        if (action) action();
    });
}

// Depends on the hover state alone, and paintEvent() draws what this returns, so setHovering()
// must ask for a repaint when the state flips.
QString TickButton::symbol() const {
    return hovering_ ? QStringLiteral("checkmark.circle") : QStringLiteral("circle");
}

void TickButton::setHovering(bool on) {
    if (hovering_ == on) return;
    hovering_ = on;
    update();
}

void TickButton::enterEvent(QEnterEvent* event) {
    setHovering(true);
    QToolButton::enterEvent(event);
}

void TickButton::leaveEvent(QEvent* event) {
    setHovering(false);
    QToolButton::leaveEvent(event);
}

// Draws the whole button itself without calling the base class, so the tool button's own frame and
// hover look don't appear. The glyph is rendered for the screen's pixel ratio and centred by
// halving the space left over.
void TickButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (hovering_) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(VantelStyle::chipFill(VantelTheme::currentAppearance()));
        painter.drawEllipse(rect());
    }
    const int glyph = 18;
    const QPixmap pixmap = SymbolIcon::pixmap(symbol(), glyph, tokenColor(VantelTheme::Token::inkSecondary),
                                              devicePixelRatioF());
    painter.drawPixmap(QRect((width() - glyph) / 2, (height() - glyph) / 2, glyph, glyph), pixmap);
}

// `column_` is built on `content_`, so `content_` has to be initialised first. The models,
// settings and clock are held by reference and must outlive the page.
TodayView::TodayView(HomeModel& home, InternshipsModel& trackers, HomeViewSettings& settings,
                     const Clock& clock, Approvals approvals, QWidget* parent)
    : QWidget(parent),
      home_(home),
      trackers_(trackers),
      settings_(settings),
      clock_(clock),
      approvals_(std::move(approvals)),
      list_(new QScrollArea(this)),
      content_(new QWidget),
      column_(new QVBoxLayout(content_)) {
    setObjectName(QStringLiteral("todayPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list_);
    list_->setObjectName(QStringLiteral("todayList"));
    list_->setAccessibleName(QStringLiteral("Today"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setWidgetResizable(true);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->viewport()->setAutoFillBackground(false);
    content_->setAutoFillBackground(false);
    column_->setContentsMargins(16, 0, 16, 16);
    column_->setSpacing(0);
    // This stretch stays the last item of the column and pushes the rows to the top. addRow()
    // inserts at count() - 1, which is correct only while the stretch is there.
    column_->addStretch();
    list_->setWidget(content_);
    list_->installEventFilter(this);

    for (auto signal :
         {&HomeModel::openTasksChanged, &HomeModel::followedChanged, &HomeModel::pinnedChanged,
          &HomeModel::applicationsChanged, &HomeModel::fieldDatesChanged, &HomeModel::trackersChanged,
          &HomeModel::recentlyNotedChanged, &HomeModel::recentlyViewedChanged, &HomeModel::threadsChanged})
        connect(&home_, signal, this, &TodayView::scheduleRebuild);
    // Settings whose key doesn't start with "today" don't touch this page, so changing them costs
    // no rebuild.
    connect(&settings_, &HomeViewSettings::changed, this, [this](const QString& key) {
        if (key.startsWith(QLatin1String("today"))) scheduleRebuild();
    });
    if (approvals_.follow) approvals_.follow(this, [this] { scheduleRebuild(); });
    // The first build runs directly, so the page has its rows when the constructor returns.
    rebuild();
}

// Click handlers inside a row must come through here and not call rebuild(): the zero timer fires
// from the event loop, after the handler has returned, while rebuild() would delete the button
// whose signal is still running.
void TodayView::scheduleRebuild() {
    // Several lists change in one reload: one rebuild after them.
    if (rebuildQueued_) return;
    rebuildQueued_ = true;
    QTimer::singleShot(0, this, &TodayView::rebuildUnlessPressed);
}

void TodayView::rebuildUnlessPressed() {
    // A row rebuilt between a press and its release would lose the click: a reload that
    // comes while the pointer holds a button over the page waits for the release.
    if (QGuiApplication::mouseButtons() != Qt::NoButton && underMouse()) {
        // The queued flag stays set while waiting, so signals that arrive in the meantime don't
        // start a second chain of timers.
        QTimer::singleShot(pressedRetryMilliseconds, this, &TodayView::rebuildUnlessPressed);
        return;
    }
    // Cleared before the rebuild, so a change signalled while it runs queues another one and isn't
    // lost.
    rebuildQueued_ = false;
    rebuild();
}

// Tears the rows down and builds them again from current data. The order counts: the selection is
// saved first, email lists are set aside before the other rows are deleted, the header exists
// before its subtitle is set, and the selection comes back last, when the rows it may point to are
// there.
void TodayView::rebuild() {
    const std::optional<QString> kept = selectedKey();
    for (auto& [widget, key] : rows_) {
        if (auto* list = qobject_cast<HomeEmailList*>(widget)) {
            column_->removeWidget(list);
            // The raw section name is read back from the object name by cutting the 12 characters
            // of "todayEmails-". addEmails() writes the name and looks the list up by that raw
            // value, so the prefix must be the same in both places.
            spareLists_[list->objectName().mid(int(std::strlen("todayEmails-")))] = list;
            continue;
        }
        delete widget;
    }
    rows_.clear();
    // Cleared so that a key whose row doesn't come back leaves the page with no selection;
    // select() at the end sets it again only if it finds the key.
    selected_.reset();
    actions_.clear();
    // The header went with its row above, so the old pointer must not be used before addHeader()
    // sets a new one.
    header_ = nullptr;

    const TodaySummary summary = home_.today(clock_.now(), home_.zone);
    QSet<TodaySection> shown;
    std::vector<TodaySection> order;
    for (const auto& entry : settings_.todaySections()) {
        if (!entry.shown) continue;
        shown.insert(entry.section);
        order.push_back(entry.section);
    }

    addHeader();
    if (TodayPageRules::isFriday(clock_.now(), home_.zone)) addFriday();
    // Taken after the header and the Friday card, so these don't count as content. On a Friday
    // with empty sections there are 2 rows before and 2 after, and the subtitle may say that
    // nothing needs the user.
    const std::size_t before = rows_.size();
    addApprovals();
    for (TodaySection section : order) addSection(section, summary);
    // Set last because it depends on whether approvals or sections added any rows.
    header_->setSubtitle(
        TodayPageRules::countLine(int(home_.openTasks().size()), summary, shown, rows_.size() > before));
    // Sections gone from the page take their lists with them.
    for (auto& [name, list] : spareLists_) delete list;
    spareLists_.clear();
    animate(summary);

    // Also scrolls the selected row into view, since select() does so for a key it finds.
    if (kept) select(*kept);
}

// Fades the page in when the motion key differs from the last build's. A rebuild with an equal
// key, a duration of 0 or less, or reduced motion changes the rows with no effect.
void TodayView::animate(const TodaySummary& summary) {
    TodayPageRules::MotionInputs inputs;
    inputs.openTasks = int(home_.openTasks().size());
    inputs.recentlyNoted = int(home_.recentlyNoted().size());
    inputs.recentlyViewed = int(home_.recentlyViewed().size());
    inputs.showingAll = int(showingAll_.size());
    inputs.sectionsText = settings_.todaySectionsText();
    inputs.limit = settings_.todayItemsPerSection();
    std::vector<int> key = TodayPageRules::motionKey(summary, inputs);
    const bool changed = motionKey_ && *motionKey_ != key;  // the first build has nothing to move from
    // Stored even when no fade follows, so the next build is compared with the state now on screen
    // and not with an older one.
    motionKey_ = std::move(key);
    if (!changed || motionDuration_ <= 0 || KitEnvironment::reducesMotion(this)) return;
    if (motion_) motion_->stop();
    // Ease out with no overshoot, like a critically damped spring.
    auto* effect = new QGraphicsOpacityEffect(content_);
    // The content widget owns its effect, and setting a new one deletes the old. The animation is
    // a child of the effect, so it goes along with it.
    content_->setGraphicsEffect(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity", effect);
    fade->setDuration(motionDuration_);
    fade->setStartValue(0.4);
    fade->setEndValue(1.0);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    // Removes the effect once the page is fully opaque, so painting goes back to the direct path.
    // The comparison keeps a finished fade from removing an effect that a later rebuild has put in
    // its place.
    connect(fade, &QPropertyAnimation::finished, content_, [content = content_, effect] {
        if (content->graphicsEffect() == effect) content->setGraphicsEffect(nullptr);
    });
    motion_ = fade;
    fade->start();
}

// The single way into `rows_`. With a key the widget is wrapped in a SelectableRow, and select()
// relies on that when it casts keyed rows; without one it goes in as it is, can't be selected
// itself, and `action` is dropped. Two rows with the same key would share the later row's action.
void TodayView::addRow(QWidget* widget, const QString& key, std::function<void()> action) {
    QWidget* row = widget;
    if (!key.isEmpty()) {
        row = new SelectableRow(this, key, widget);
        if (action) actions_[key] = std::move(action);
    }
    column_->insertWidget(column_->count() - 1, row);  // before the closing stretch
    rows_.emplace_back(row, key);
}

// The header sits in a box that supplies the margins, and the box is the row. `header_` is kept
// because rebuild() fills in the subtitle after the sections are known.
void TodayView::addHeader() {
    const QLocale locale;
    const auto now = clock_.now();
    header_ = new VantelPageHeader(TodayPageRules::eyebrow(now, home_.zone, locale),
                                   TodayPageRules::title(now, home_.zone, locale));
    header_->setObjectName(QStringLiteral("todayHeader"));
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 12, 0, 8);
    layout->addWidget(header_);
    addRow(box);
}

void TodayView::addFriday() {
    auto* card = new VantelCard(12);
    card->setObjectName(QStringLiteral("todayFriday"));
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* symbol = new QLabel;
    symbol->setPixmap(SymbolIcon::pixmap(QStringLiteral("calendar.badge.checkmark"), 18,
                                         tokenColor(VantelTheme::Token::accent), devicePixelRatioF()));
    symbol->setAccessibleName(QString());
    row->addWidget(symbol, 0, Qt::AlignVCenter);
    row->addWidget(label(QStringLiteral("It's Friday. Look over tagged emails that have gone quiet."),
                         VantelStyle::TextStyle::callout, VantelTheme::Token::ink, 0),
                   1, Qt::AlignVCenter);
    row->addSpacing(8);
    auto* review = new VantelProminentButton(QStringLiteral("Weekly Review"));
    connect(review, &QPushButton::clicked, this, [home = QPointer<HomeModel>(&home_)] {
        if (!home) return;
        // The lambda captures nothing and takes the model as a parameter on purpose: parameters
        // are copied into the coroutine's frame, while captures live in the lambda object, which
        // is gone once this statement ends.
        [](QPointer<HomeModel> model) -> QCoro::Task<void> {
            auto showing = model->showSmart(SmartFilter{SmartFilter::Case::weeklyReview});
            co_await showing;
        }(home);
    });
    row->addWidget(review, 0, Qt::AlignVCenter);
    card->contentLayout()->addLayout(row);
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->addWidget(card);
    addRow(box);
}

// Without an engine the functions stay empty, and the page tests each before calling it, so it
// shows no approvals. With one, they hold a guarded pointer: once the engine is destroyed the
// waiting list reads as empty and names as unknown.
TodayView::Approvals TodayView::Approvals::of(TeamSync* sync) {
    if (!sync) return {};
    const QPointer<TeamSync> engine(sync);
    Approvals approvals;
    approvals.waiting = [engine] { return engine ? engine->waiting() : std::vector<ApprovalRequest>(); };
    approvals.name = [engine](const std::optional<QString>& account) -> std::optional<QString> {
        return engine ? engine->name(account) : std::nullopt;
    };
    // The page is the connection's context object, so the connection ends with the page and
    // `changed` isn't called after that.
    approvals.follow = [engine](QObject* page, std::function<void()> changed) {
        if (engine) QObject::connect(engine, &TeamSync::waitingChanged, page, std::move(changed));
    };
    return approvals;
}

// Adds a title and one row per request, above the sections and whatever the section settings say.
// The per-section limit isn't applied, so all waiting requests are listed.
void TodayView::addApprovals() {
    if (!approvals_.waiting) return;
    const std::vector<ApprovalRequest> waiting = approvals_.waiting();
    if (waiting.empty()) return;
    auto* title =
        label(QStringLiteral("Waiting for Your Approval").toUpper(), VantelStyle::TextStyle::caption,
              VantelTheme::Token::inkSecondary, 1, QFont::DemiBold);
    QFont font = title->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    title->setFont(font);
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 10, 0, 2);
    layout->addWidget(title);
    addRow(box);
    for (const ApprovalRequest& request : waiting) {
        const std::optional<QString> asker =
            approvals_.name ? approvals_.name(request.requestedBy) : std::nullopt;
        addItemRow(TodayPageRules::approvalTitle(request), TodayPageRules::approvalDetail(request, asker),
                   true, QStringLiteral("approval"), request.tracker, request.item);
    }
}

bool TodayView::isExpanded(TodaySection section) const {
    return !settings_.todayCollapsed(section);
}

// Writes the setting and leaves the rows alone; the page follows when the settings report a change
// under a "today" key.
void TodayView::setExpanded(TodaySection section, bool expanded) {
    settings_.setTodayCollapsed(section, !expanded);
}

// Unlike the collapsed state, this is held in the page object and not in the settings. An
// unchanged value returns early and so causes no rebuild.
void TodayView::setShowingAll(TodaySection section, bool all) {
    if (all == showingAll_.contains(section)) return;
    if (all)
        showingAll_.insert(section);
    else
        showingAll_.remove(section);
    scheduleRebuild();
}

void TodayView::addSectionTitle(TodaySection section, bool collapsible) {
    auto* button = new QToolButton;
    button->setObjectName(QStringLiteral("todaySection-") + section.rawValue());
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    const bool expanded = isExpanded(section);
    button->setText(CustomizeTodayView::title(section).toUpper());
    button->setAccessibleName(CustomizeTodayView::title(section));
    QFont font = VantelStyle::font(VantelStyle::TextStyle::caption, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    button->setFont(font);
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, tokenColor(VantelTheme::Token::inkSecondary));
    button->setPalette(palette);
    if (collapsible) {
        button->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
        button->setAccessibleDescription(expanded ? QStringLiteral("Expanded") : QStringLiteral("Collapsed"));
        // The click asks for the opposite of the state drawn on this button. The captured value
        // can't go stale for long, since a rebuild replaces the button along with its arrow.
        connect(button, &QToolButton::clicked, this,
                [this, section, expanded] { setExpanded(section, !expanded); });
    }
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 12, 0, 2);
    layout->addWidget(button);
    layout->addStretch();
    addRow(box);
}

// Returns null when there is nothing to expand or fold back, and callers must allow for that. The
// caller places the button, either as a row of its own or as a list's footer.
QWidget* TodayView::moreButton(TodaySection section, int hidden) {
    const std::optional<QString> text = TodayPageRules::moreLabel(hidden, showingAll_.contains(section));
    if (!text) return nullptr;
    auto* button = new QPushButton(*text);
    button->setObjectName(QStringLiteral("todayMore-") + section.rawValue());
    button->setFlat(true);
    button->setFont(VantelStyle::font(VantelStyle::TextStyle::callout));
    button->setStyleSheet(
        QStringLiteral("QPushButton { text-align: left; padding: 4px 0; border: none; color: %1; }")
            .arg(tokenColor(VantelTheme::Token::inkSecondary).name()));
    button->setCursor(Qt::PointingHandCursor);
    // The same button works both ways: with 7 rows hidden a click shows all of them; with 0 hidden
    // it is the "Show Less" button and a click brings the limit back.
    const bool all = hidden >= 1;
    connect(button, &QPushButton::clicked, this, [this, section, all] { setShowingAll(section, all); });
    return button;
}

void TodayView::addMore(TodaySection section, int hidden) {
    if (QWidget* button = moreButton(section, hidden)) addRow(button);
}

// Shared by approvals, deadlines, field dates and quiet items. `pickSection` goes into the key, so
// one item listed under two headings gives two separate keys, such as "item:deadline|…" and
// "item:quiet|…", and selecting one leaves the other alone.
void TodayView::addItemRow(const QString& title, const QString& detail, bool attention,
                           const QString& pickSection, QUuid tracker, QUuid item) {
    auto* row = new QWidget;
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(2);
    layout->addWidget(label(title, VantelStyle::TextStyle::body, VantelTheme::Token::ink, 1));
    auto* shownDetail =
        label(detail, VantelStyle::TextStyle::callout,
              attention ? VantelTheme::Token::attentionInk : VantelTheme::Token::inkSecondary, 0);
    shownDetail->setObjectName(QStringLiteral("todayDetail"));
    layout->addWidget(shownDetail);
    row->setToolTip(QStringLiteral("Double-click to open in the tracker"));
    row->setAccessibleName(title + QStringLiteral(", ") + detail);
    const QString key = QStringLiteral("item:") + pickSection + QLatin1Char('|') + upperUUID(tracker) +
                        QLatin1Char('|') + upperUUID(item);
    addRow(row, key, [this, tracker, item] { open(tracker, item); });
}

// The closures hold their own copy of the task, because the model's list may be replaced while the
// row is still on the page. The row is a MenuRow inside a SelectableRow: the inner one answers the
// context menu, the outer one clicks and keys.
void TodayView::addTaskRow(const SenderTask& task) {
    auto* row = new MenuRow;
    row->commands = [this, task] { return taskCommands(task); };
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 4, 4);
    layout->setSpacing(8);
    auto* tick = new TickButton([this, task] { this->tick(task); });
    tick->setObjectName(QStringLiteral("todayTick"));
    layout->addWidget(tick, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    // The line as the note reads, not its Markdown.
    const QString shown = MarkdownPlainText::line(task.text);
    texts->addWidget(label(shown, VantelStyle::TextStyle::body, VantelTheme::Token::ink, 2));
    texts->addWidget(label(task.emailTitle.value_or(QStringLiteral("In a note")),
                           VantelStyle::TextStyle::callout, VantelTheme::Token::inkSecondary, 1));
    layout->addLayout(texts, 1);
    row->setToolTip(QStringLiteral("Double-click to open the email in %1.").arg(ChosenMailClient::name()));
    row->setAccessibleName(shown);
    // The key is made from the raw note text, not from the plain text shown, so that pressReturn()
    // can find the task again by computing the same identity.
    addRow(row, QStringLiteral("task:") + TodayPageRules::taskID(task),
           [this, task] { home_.openInMail(task); });
}

MenuCommands TodayView::taskCommands(const SenderTask& task) {
    // An email can be opened in Mail from this menu only if its message ID is known; without one
    // the command stays in the menu but is disabled.
    const bool canOpen = task.messageID && !task.messageID->isEmpty();
    return {MenuCommand::action(QStringLiteral("Tick Off"), [this, task] { tick(task); }),
            MenuCommand::action(QStringLiteral("Open in %1").arg(ChosenMailClient::name()), [this, task] {
                home_.openInMail(task);
            }).withEnabled(canOpen)};
}

// Adds one email section, reusing the list from the previous build when there is one. Options and
// connections are set once at creation, while the expanded state, items and footer are refreshed
// each time for new and reused lists alike.
void TodayView::addEmails(TodaySection section, const std::vector<ThreadItem>& emails) {
    if (emails.empty()) return;  // the section goes, title and all
    const int limit = settings_.todayItemsPerSection();
    const auto limited = TodayPageRules::visible(int(emails.size()), limit, showingAll_.contains(section));
    EmailListServices services;
    services.home = &home_;
    services.settings = &settings_;
    services.clock = &clock_;
    HomeEmailList::Options options;
    options.title = CustomizeTodayView::title(section);
    // The two "recently" sections are records of past activity and go without the quick actions.
    options.quickActions = section.which != C::recentlyNoted && section.which != C::recentlyViewed;
    options.mode = EmailListMode::section;
    // One editing state is shared by the page's email lists, and pressReturn() writes to it. That
    // is how Return on a selected email reaches the list.
    options.sharedEditing = &editing_;
    options.collapsible = true;
    options.fitsRows = true;
    // A section's list lives on from one rebuild to the next, so its open panel, hovered
    // row and quick-action bar stay while the model reloads.
    HomeEmailList* list = nullptr;
    if (const auto kept = spareLists_.find(section.rawValue()); kept != spareLists_.end()) {
        list = kept->second;
        // Taking the list out of the spares marks it as in use; rebuild() deletes whatever is
        // still there at the end.
        spareLists_.erase(kept);
    } else {
        // Built inside the page, so it never stands alone as a window.
        list = new HomeEmailList(services, options, content_);
        list->setObjectName(QStringLiteral("todayEmails-") + section.rawValue());
        // Connected just once, at creation. Connecting a reused list again would run these
        // handlers twice after the next rebuild, three times after the one after that, and so on.
        connect(list, &HomeEmailList::expandedChanged, this,
                [this, section](bool expanded) { setExpanded(section, expanded); });
        connect(list, &HomeEmailList::pickChanged, this, [this, list] {
            // select() changes the list's selection itself, and this handler would then call
            // select() again from inside it. The flag lets only picks made by the user through.
            if (syncing_) return;
            if (const auto pick = list->selectedPick())
                if (const QString* key = pick->emailKey()) select(QStringLiteral("email:") + *key);
        });
        list->installEventFilter(this);
    }
    list->setExpanded(isExpanded(section));
    // `limited.shown` is at most the number of emails, so the end of the range stays within the
    // vector.
    list->setItems({emails.begin(), emails.begin() + limited.shown});
    list->setFooter(moreButton(section, limited.hidden));
    addRow(list);
}

// Turns one section into rows. A section with no data adds nothing, not even its title. The
// sections built here from plain rows add a title and stop there when collapsed; email sections
// leave the title and folding to their list.
void TodayView::addSection(TodaySection section, const TodaySummary& summary) {
    const int limit = settings_.todayItemsPerSection();
    const bool all = showingAll_.contains(section);
    const auto emailSection = [&](const std::vector<ThreadItem>& emails) { addEmails(section, emails); };
    switch (section.which) {
        case C::reminders:
            return emailSection(summary.reminders);
        case C::due:
            return emailSection(summary.due);
        case C::waitingLong:
            return emailSection(summary.waitingLong);
        case C::recentlyNoted:
            return emailSection(home_.recentlyNoted());
        case C::pinned:
            return emailSection(summary.pinned);
        case C::recentlyViewed: {
            // Checked here as well as in addEmails(), which returns silently for an empty list:
            // the Clear button would otherwise stand on the page with nothing to clear.
            if (home_.recentlyViewed().empty()) return;
            emailSection(home_.recentlyViewed());
            auto* clear = new QPushButton(QStringLiteral("Clear Recently Viewed"));
            clear->setObjectName(QStringLiteral("todayClearViewed"));
            clear->setFlat(true);
            clear->setFont(VantelStyle::font(VantelStyle::TextStyle::footnote));
            clear->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; color: %1; }")
                                     .arg(tokenColor(VantelTheme::Token::accent).name()));
            clear->setCursor(Qt::PointingHandCursor);
            clear->setToolTip(
                QStringLiteral("Forget which emails you opened. Notes, tags and companies stay."));
            connect(clear, &QPushButton::clicked, this, [home = QPointer<HomeModel>(&home_)] {
                if (!home) return;
                [](QPointer<HomeModel> model) -> QCoro::Task<void> {
                    auto clearing = model->clearRecentlyViewed();
                    co_await clearing;
                }(home);
            });
            addRow(clear);
            return;
        }
        case C::todos: {
            const auto& tasks = home_.openTasks();
            if (tasks.empty()) return;
            addSectionTitle(section, true);
            if (!isExpanded(section)) return;
            const auto limited = TodayPageRules::visible(int(tasks.size()), limit, all);
            for (int i = 0; i < limited.shown; ++i) addTaskRow(tasks[std::size_t(i)]);
            addMore(section, limited.hidden);
            return;
        }
        case C::deadlines: {
            // Field dates alone are enough to keep this section, although the header's count line
            // adds up the deadlines without them.
            if (summary.deadlines.empty() && summary.fieldDates.empty()) return;
            addSectionTitle(section, true);
            if (!isExpanded(section)) return;
            const QLocale locale;
            // Both loops run over all their entries, so the per-section limit has no effect here
            // and no "Show More" row follows.
            for (const ApplicationSummary& item : summary.deadlines)
                addItemRow(TodaySummary::deadlineTitle(item, home_.trackers()),
                           TodayPageRules::deadlineDetail(item, home_.zone, locale), true,
                           QStringLiteral("deadline"), item.trackerID, item.id);
            // The field's name is part of the key, so an item with two dated fields gets two rows
            // that can be selected separately.
            for (const TodayFieldDate& entry : summary.fieldDates)
                addItemRow(TodaySummary::deadlineTitle(entry.item, home_.trackers()),
                           entry.field.name + QLatin1Char(' ') +
                               TodayPageRules::dayText(entry.field.date, home_.zone, locale),
                           true, QStringLiteral("field-") + entry.field.name, entry.item.trackerID,
                           entry.item.id);
            return;
        }
        case C::quiet: {
            if (summary.quiet.empty()) return;
            addSectionTitle(section, true);
            if (!isExpanded(section)) return;
            const auto limited = TodayPageRules::visible(int(summary.quiet.size()), limit, all);
            // Read once, so all quiet rows count their days from the same moment.
            const auto now = clock_.now();
            for (int i = 0; i < limited.shown; ++i) {
                const ApplicationSummary& item = summary.quiet[std::size_t(i)];
                addItemRow(TodaySummary::deadlineTitle(item, home_.trackers()),
                           TodayPageRules::quietDetail(item, now), false, QStringLiteral("quiet"),
                           item.trackerID, item.id);
            }
            addMore(section, limited.hidden);
            return;
        }
    }
}

std::optional<QString> TodayView::selectedKey() const {
    return selected_;
}

// Flattens the page into the stops the arrow keys visit, in page order. A keyed row is one stop,
// and an expanded email list gives one per email: a to-do above a list of three emails makes four.
// Headers, titles, buttons and collapsed lists give none.
std::vector<TodayView::Spot> TodayView::spots() const {
    std::vector<Spot> all;
    for (const auto& [widget, key] : rows_) {
        if (!key.isEmpty()) {
            all.push_back({key, widget});
            continue;
        }
        auto* list = qobject_cast<HomeEmailList*>(widget);
        if (!list || !list->isExpanded()) continue;
        for (int row = 0; row < list->rows().rowCount(); ++row)
            all.push_back({QStringLiteral("email:") + list->rowKey(row), widget, list, row});
    }
    return all;
}

// Moves the page's single selection to `key`, taking it off every other row and list and scrolling
// the match into view. `selected_` changes only if the key is found, and the result tells the
// caller whether it was.
bool TodayView::select(const QString& key) {
    bool found = false;
    // The earlier value is restored at the end rather than set to false, so a nested call can't
    // lift the guard while the outer one is still working.
    const bool wasSyncing = std::exchange(syncing_, true);
    for (auto& [widget, rowKey] : rows_) {
        if (!rowKey.isEmpty()) {
            const bool on = rowKey == key;
            // The cast is sound because addRow() gives keys only to rows it has wrapped in a
            // SelectableRow.
            static_cast<SelectableRow*>(widget)->setSelected(on);
            if (on) {
                found = true;
                list_->ensureWidgetVisible(widget, 0, 8);
            }
            continue;
        }
        auto* list = qobject_cast<HomeEmailList*>(widget);
        if (!list) continue;
        std::optional<int> at;
        // A collapsed list matches nothing, so an email inside it can't become the selection and
        // the list is cleared like the others.
        for (int row = 0; row < list->rows().rowCount() && list->isExpanded(); ++row)
            if (QStringLiteral("email:") + list->rowKey(row) == key) at = row;
        if (!at) {
            list->clearSelection();
            continue;
        }
        found = true;
        const QModelIndex index = list->rows().index(*at);
        list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        const QRect shown = list->visualRect(index);
        // The outer scroll area knows the list as one widget, so the row's centre is mapped to the
        // content's coordinates. The margin covers half the row and 8 pixels more: a row 40 pixels
        // high needs 20 + 8 = 28 on either side of its centre.
        const QPoint centre = list->viewport()->mapTo(content_, shown.center());
        list_->ensureVisible(centre.x(), centre.y(), 0, shown.height() / 2 + 8);
    }
    syncing_ = wasSyncing;
    if (found) selected_ = key;
    return found;
}

// Moves by `step` and stops at the ends: among 5 stops, Down on index 4 stays at 4. With no
// selection, or one that is no longer among the stops, Down starts at the first and Up at the
// last.
void TodayView::moveSelection(int step) {
    const std::vector<Spot> all = spots();
    if (all.empty()) return;
    std::optional<int> at;
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].key == selected_) at = int(i);
    const int next =
        at ? std::clamp(*at + step, 0, int(all.size()) - 1) : (step > 0 ? 0 : int(all.size()) - 1);
    const Spot& spot = all[std::size_t(next)];
    // The list takes the focus first: focus coming in must not move its selection.
    spot.row->setFocus(Qt::TabFocusReason);
    // Needed after the focus change above: for an email the focus goes to the whole list, and this
    // call picks the row inside it.
    select(spot.key);
}

QStringList TodayView::rowKeys() const {
    QStringList keys;
    for (const Spot& spot : spots()) keys << spot.key;
    return keys;
}

// Gives the page's visible words in row order, one string per plain row with its parts joined by "
// / ". An email list adds separate strings for its title, its emails and its footer, and just the
// title when collapsed.
QStringList TodayView::rowTexts() const {
    QStringList texts;
    for (const auto& [widget, key] : rows_) {
        if (auto* list = qobject_cast<HomeEmailList*>(widget)) {
            // The title line, then one line per email shown.
            texts << list->titleLabel()->text();
            for (int row = 0; row < list->rows().rowCount() && list->isExpanded(); ++row)
                texts << list->rows().item(row).title.value_or(QString());
            if (auto* footer = qobject_cast<QAbstractButton*>(list->footer()); footer && list->isExpanded())
                texts << footer->text();
            continue;
        }
        QStringList parts;
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) parts << button->text();
        for (auto* child : widget->findChildren<QWidget*>()) {
            if (auto* shown = qobject_cast<QLabel*>(child); shown && !shown->text().isEmpty())
                parts << shown->text();
            else if (auto* button = qobject_cast<QAbstractButton*>(child);
                     button && !button->text().isEmpty())
                parts << button->text();
        }
        // Replaces the parts collected from the child widgets, so the header reads eyebrow, title,
        // subtitle in a fixed order. A missing subtitle still leaves its empty place at the end.
        if (auto* header = widget->findChild<VantelPageHeader*>()) {
            parts = {header->eyebrowLabel()->text(), header->title(), header->subtitle().value_or(QString())};
        }
        texts << parts.join(QStringLiteral(" / "));
    }
    return texts;
}

// For an email this is the whole list that holds it, since emails are painted and have no widget
// of their own. Emails in a collapsed list give null.
QWidget* TodayView::rowWidget(const QString& key) const {
    for (const Spot& spot : spots())
        if (spot.key == key) return spot.row;
    return nullptr;
}

// The key's prefix decides: an email opens its editing in the list, a to-do opens in Mail, and any
// other key runs the row's stored action. The result says whether the key press was used up; false
// means nothing was selected.
bool TodayView::pressReturn() {
    const std::optional<QString> key = selectedKey();
    if (!key || key->isEmpty()) return false;
    if (key->startsWith(QLatin1String("email:"))) {
        // Cutting the 6 characters of "email:" leaves the list's own row key.
        editing_.set(key->mid(6));
        return true;
    }
    if (key->startsWith(QLatin1String("task:"))) {
        // The to-do may have left the open list since the rows were built.
        const QString id = key->mid(5);
        for (const SenderTask& task : home_.openTasks())
            if (TodayPageRules::taskID(task) == id) {
                home_.openInMail(task);
                break;
            }
        // Counts as handled even if the to-do has gone, so the key press isn't passed on to
        // another widget.
        return true;
    }
    activate(*key);
    return true;
}

// Keys without a stored action, such as those of emails, do nothing here.
void TodayView::activate(const QString& key) {
    const auto found = actions_.find(key);
    if (found == actions_.end()) return;
    // The action may rebuild the rows and with them this map.
    const std::function<void()> action = found->second;
    action();
}

void TodayView::tick(const SenderTask& task) {
    const QString id = TodayPageRules::taskID(task);
    // A second tick of the same line would tick the next equal one: hold it back.
    if (ticking_.contains(id)) return;
    // Entered before the coroutine starts, so the guard already holds while the model works.
    // runTick() takes the id out again when the model is done.
    ticking_.insert(id);
    runTick(this, task);
}

bool TodayView::isTicking(const SenderTask& task) const {
    return ticking_.contains(TodayPageRules::taskID(task));
}

// The task is taken by value, so it lives in the coroutine's frame: the caller's reference may
// belong to a row that a rebuild deletes during the wait. `self` is used at once without a test
// because tick() passes a live page.
QCoro::Task<void> TodayView::runTick(QPointer<TodayView> self, SenderTask task) {
    QPointer<HomeModel> home = &self->home_;
    const QString id = TodayPageRules::taskID(task);
    auto ticking = home->tick(task);
    co_await ticking;
    // The page may have been closed during the wait, and its set of running ticks with it.
    if (self) self->ticking_.remove(id);
}

// Hands over the two models and not the page, so opening an item carries on even if the page is
// destroyed when the section changes.
void TodayView::open(QUuid tracker, QUuid item) {
    runOpen(&home_, &trackers_, tracker, item);
}

// Switches to the tracker section, loads the tracker and then selects the item. The selection has
// to wait for the refresh, which brings in the items of the tracker just set.
QCoro::Task<void> TodayView::runOpen(QPointer<HomeModel> home, QPointer<InternshipsModel> trackers,
                                     QUuid tracker, QUuid item) {
    if (!home || !trackers) co_return;
    if (home->section() != HomeModel::Section::tracker) home->setSection(HomeModel::Section::tracker);
    trackers->setTrackerID(tracker);
    // The earlier pick and its emails are dropped before the refresh, so they don't stand beside
    // the new tracker while it loads.
    trackers->setSelected(std::nullopt);
    trackers->setEmails({});
    auto refreshing = trackers->refresh();
    co_await refreshing;
    // Checked again because the model may have been destroyed during the wait. `home` isn't used
    // past this point and needs no second check.
    if (!trackers) co_return;
    auto selecting = trackers->select(item);
    co_await selecting;
}

// Sees key presses before the email lists and the scroll area do. Returning true keeps the key
// from them; false lets them handle it as usual.
bool TodayView::eventFilter(QObject* watched, QEvent* event) {
    if (auto* list = qobject_cast<HomeEmailList*>(watched); list && event->type() == QEvent::KeyPress) {
        // Arrow keys leave an email list at its ends for the page's next row.
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Down || key->key() == Qt::Key_Up) && key->modifiers() == Qt::NoModifier) {
            const QModelIndexList chosen = list->selectionModel()->selectedIndexes();
            const int last = list->rows().rowCount() - 1;
            const bool down = key->key() == Qt::Key_Down;
            // In a list of 4 rows `last` is 3: Down on row 3 leaves for the page's next stop,
            // while Down on row 2 stays with the list. With nothing chosen the list has no row to
            // move from, so the page takes over.
            const bool atEnd =
                chosen.isEmpty() || (down ? chosen.front().row() >= last : chosen.front().row() <= 0);
            if (atEnd || !list->isExpanded()) {
                moveSelection(down ? 1 : -1);
                return true;
            }
        }
        return false;
    }
    // Covers Return while the scroll area itself has the focus and not a row, so the selected row
    // still answers.
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            key->modifiers() == Qt::NoModifier)
            return pressReturn();
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace vantel
