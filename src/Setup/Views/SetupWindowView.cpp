/*
 * Builds the setup window and keeps it in step with its wizard. A page change runs showPage(),
 * which replaces the page and then calls refresh(); a changed choice or wizard state runs
 * refresh() alone, and that ends in fitHeight(), which measures the page and fixes the window's
 * size. Key presses reach handleKey() through a filter on the application, and the wizard's
 * route() decides what they mean. Closing goes through the same filter, which turns it into a skip
 * request until the done page is reached or closeDirectly() has been called.
 */
#include "Setup/Views/SetupWindowView.h"

#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/KitLabel.h"
#include "Appearance/Views/VantelProminentButton.h"
#include "Appearance/Views/VantelStyle.h"
#include "Setup/Views/ChoiceWord.h"
#include "Setup/Views/SetupPages.h"
#include "Setup/Views/SkipSheet.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace vantel {

namespace {

constexpr int top = 52, leading = 56, trailing = 56, bottom = 16;

}  // namespace

SetupWindowView::SetupWindowView(std::unique_ptr<SetupWizard> wizard, QWidget* parent)
    : QWidget(parent), wizard_(std::move(wizard)) {
    setAccessibleName(QStringLiteral("Set Up Vantel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    area_ = new QWidget(this);
    column->addWidget(area_);
    column->addStretch(1);

    footer_ = new QWidget(this);
    auto* row = new QHBoxLayout(footer_);
    row->setContentsMargins(leading, 0, trailing, 24);
    row->setSpacing(12);
    back_ = new QPushButton(QStringLiteral("Back"), footer_);
    skip_ = new QPushButton(QStringLiteral("Skip"), footer_);
    step_ = new KitLabel(QString(), VantelStyle::TextStyle::callout, VantelTheme::Token::inkSecondary,
                         QFont::Normal, footer_);
    step_->setWordWrap(false);
    primary_ = new VantelProminentButton(QString(), true, footer_);
    row->addWidget(back_);
    row->addWidget(skip_);
    row->addStretch(1);
    row->addWidget(step_);
    row->addStretch(1);
    row->addWidget(primary_);
    column->addWidget(footer_);

    SetupWizard* w = wizard_.get();
    connect(back_, &QPushButton::clicked, this, [w] { w->goBack(); });
    connect(skip_, &QPushButton::clicked, this, [w] { w->requestSkip(); });
    connect(primary_, &QPushButton::clicked, this, [w] {
        QPointer<SetupWizard> guarded(w);
        // The coroutine is a lambda without captures that takes the wizard as a parameter:
        // parameters are copied into the coroutine's frame, while captures would stay behind in
        // the lambda object.
        [](QPointer<SetupWizard> wizard) -> QCoro::Task<void> {
            if (!wizard) co_return;
            co_await wizard->primary();
        }(guarded);
    });
    connect(w, &SetupWizard::changed, this, &SetupWindowView::refresh);
    connect(&w->flow(), &SetupFlow::choicesChanged, this, &SetupWindowView::refresh);
    connect(&w->flow(), &SetupFlow::pageChanged, this, &SetupWindowView::showPage);
    wizard_->setClose([this] { closeDirectly(); });
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // Focus that goes to nothing or to another window leaves the focused word as it was; only
        // a move within this window sets or clears it.
        if (!now || now->window() != window()) return;
        auto* word = qobject_cast<ChoiceWord*>(now);
        wizard_->setFocusedWord(word ? std::optional<SetupWord>(word->word()) : std::nullopt);
    });
    // Filtering at the application lets handleKey() see a key before the focused widget does.
    qApp->installEventFilter(this);

    setFixedWidth(windowWidth);
    showPage();
}

SetupWindowView::~SetupWindowView() {
    qApp->removeEventFilter(this);
    // The sheet's callbacks hold a bare pointer to the wizard, and as a child widget the sheet
    // would otherwise outlive wizard_, which goes before the base class deletes its children.
    if (sheet_) delete sheet_.data();
    finishClosing();
}

SkipSheet* SetupWindowView::skipSheet() const {
    return sheet_;
}

void SetupWindowView::showPage() {
    const SetupWizard::Direction direction = wizard_->direction();
    // stop() does not emit finished(), so the old animation neither moves the new page nor clears
    // its effect; offset_ is set afresh below.
    if (transition_) transition_->stop();
    QWidget* had = QApplication::focusWidget();
    // Worked out before the page is deleted: `had` may be one of its widgets, so it is
    // dereferenced at the end only when this is true.
    const bool onFooter = had != nullptr && (had == back_ || had == skip_);
    delete page_;  // the leaving page goes at once
    page_ = makeSetupPage(wizard_->flow().page(), *wizard_, area_);
    connect(page_, &SetupPageContent::contentChanged, this, &SetupWindowView::fitHeight);
    // The done page's button follows what the scan found, as its sentence does.
    connect(page_, &SetupPageContent::contentChanged, this, &SetupWindowView::refreshPrimary);
    // The first page is built in the constructor, before appeared_ is set, so it stands still.
    const bool moves = appeared_ && !KitEnvironment::reducesMotion(this);
    arrival_ = moves ? (direction == SetupWizard::Direction::forward ? 18 : -18) : 0;
    offset_ = arrival_;
    if (moves) {
        auto* effect = new QGraphicsOpacityEffect(page_);
        effect->setOpacity(0);
        page_->setGraphicsEffect(effect);
        auto* animation = new QVariantAnimation(this);
        animation->setStartValue(0.0);
        animation->setEndValue(1.0);
        animation->setDuration(240);
        QEasingCurve curve(QEasingCurve::BezierSpline);
        curve.addCubicBezierSegment(QPointF(0.2, 0.8), QPointF(0.2, 1.0), QPointF(1, 1));
        animation->setEasingCurve(curve);
        // The effect belongs to its page and dies with it, so a live pointer also tells that the
        // page is still the one being faded in.
        QPointer<QGraphicsOpacityEffect> fading(effect);
        connect(animation, &QVariantAnimation::valueChanged, this, [this, fading](const QVariant& value) {
            const double t = value.toDouble();
            offset_ = arrival_ * (1 - t);
            if (fading) fading->setOpacity(t);
            layoutPage();
        });
        connect(animation, &QVariantAnimation::finished, this, [this, fading] {
            offset_ = 0;
            if (fading && page_) page_->setGraphicsEffect(nullptr);
            layoutPage();
        });
        transition_ = animation;
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }
    // A child created under a parent already on screen stays hidden until it is shown.
    page_->show();
    // Runs before the focus check because it may hide Back or Skip: going back to the welcome page
    // hides Back, and the keyboard then moves to the main button.
    refresh();
    // The keyboard stays on Back or Skip where the user put it; otherwise it waits on the
    // main button, so Return presses what has the keyboard and Tab goes on into the page.
    if (!(onFooter && had->isVisible())) primary_->setFocus(Qt::OtherFocusReason);
}

void SetupWindowView::refresh() {
    if (page_) page_->refresh();
    const SetupPage page = wizard_->flow().page();
    back_->setVisible(page != SetupPage::welcome && page != SetupPage::done);
    skip_->setVisible(page != SetupPage::done);
    const std::optional<QString> step = wizard_->flow().stepLabel();
    step_->setText(step.value_or(QString()));
    step_->setVisible(step.has_value());
    refreshPrimary();
    syncSheet();
    fitHeight();
}

void SetupWindowView::refreshPrimary() {
    const SetupPage page = wizard_->flow().page();
    primary_->setText(wizard_->primaryTitle());
    primary_->setAccessibleName(wizard_->primaryTitle());
    const bool enabled = !(page == SetupPage::mail && wizard_->askingMail());
    // Read before setEnabled(), since disabling the focused button makes Qt pass the focus on.
    const bool focused = focusWidget() == primary_;
    primary_->setEnabled(enabled);
    if (!enabled && focused) {
        displaced_ = focusWidget();
        // A flag of its own, because displaced_ may be null from the start or become null when its
        // widget is deleted.
        wasDisplaced_ = true;
    } else if (enabled && wasDisplaced_) {
        // Not a choice of the user's (a page button it went to may be hidden or gone since,
        // and the keyboard moved on again): Return would otherwise go Back from the page.
        if (!displaced_ || !displaced_->isVisible() || focusWidget() == displaced_)
            primary_->setFocus(Qt::OtherFocusReason);
        displaced_ = nullptr;
        wasDisplaced_ = false;
    }
}

void SetupWindowView::fitHeight() {
    // fitting_ turns away a call that arrives while the sizes are being changed here.
    if (!page_ || fitting_) return;
    fitting_ = true;
    // Texts and rows of the page may just have changed; the size caches of their layouts
    // would be refreshed only when the posted layout requests arrive, and the page would be
    // measured as it was (cutting off its last line). Deepest first, so each level sees
    // fresh sizes below it.
    const QList<QWidget*> inside = page_->findChildren<QWidget*>();
    for (auto widget = inside.crbegin(); widget != inside.crend(); ++widget) {
        if (QLayout* layout = (*widget)->layout()) layout->invalidate();
        (*widget)->updateGeometry();
    }
    if (page_->layout()) page_->layout()->invalidate();
    const int pageWidth = windowWidth - leading - trailing;
    const int pageHeight =
        page_->hasHeightForWidth() ? page_->heightForWidth(pageWidth) : page_->sizeHint().height();
    area_->setFixedHeight(top + pageHeight + bottom);
    const int total = top + pageHeight + bottom + footer_->sizeHint().height();
    // With a page 200 high and a footer of 60, the total is 52 + 200 + 16 + 60 = 328, so the
    // window stays at 398 and the stretch above the footer takes the other 70. A page of 300 gives
    // 428.
    setFixedSize(windowWidth, std::max(minimumWindowHeight, total));
    layoutPage();
    fitting_ = false;
}

void SetupWindowView::layoutPage() {
    if (!page_) return;
    const int pageWidth = windowWidth - leading - trailing;
    // area_ has no layout, so the page is placed by hand. Halfway through a forward arrival
    // offset_ is 9 and the page's left edge is at 56 + 9 = 65.
    page_->setGeometry(leading + static_cast<int>(offset_), top, pageWidth, area_->height() - top - bottom);
}

// Makes the sheet match askingSkip(). It runs on each refresh, so it does nothing when the two
// already agree.
void SetupWindowView::syncSheet() {
    if (wizard_->askingSkip() && !sheet_) {
        SetupWizard* w = wizard_.get();
        sheet_ =
            new SkipSheet([w] { w->confirmSkip(); }, [w] { w->keepGoing(); }, w->flow().isFirstRun(), this);
        sheet_->setAttribute(Qt::WA_DeleteOnClose);
        sheet_->open();
    } else if (!wizard_->askingSkip() && sheet_) {
        SkipSheet* sheet = sheet_;
        // Cleared first, so a refresh set off by closing finds no sheet to close again. A sheet
        // closed by its own button is already hidden and is not finished twice.
        sheet_ = nullptr;
        if (sheet->isVisible()) sheet->done(QDialog::Accepted);  // accepted: no second keepGoing
    }
}

void SetupWindowView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The view may sit inside another top-level window, and close events go to that one, so the
    // filter follows whichever window holds the view.
    if (window() != window_) {
        if (window_) window_->removeEventFilter(this);
        window_ = window();
        window_->installEventFilter(this);
    }
    // Spontaneous show events come from the window system, as when a minimized window is restored,
    // and are not a first appearance.
    if (!appeared_ && !event->spontaneous()) {
        appeared_ = true;
        // A window shown gives the keyboard to its first button (Skip) unless told otherwise.
        primary_->setFocus(Qt::OtherFocusReason);
        // Height once the fonts and styles are in place.
        QTimer::singleShot(0, this, &SetupWindowView::fitHeight);
        Q_EMIT appeared();
    }
}

void SetupWindowView::closeDirectly() {
    // Set before close(), or the filter would answer with a skip request on any page but the last.
    closingDirectly_ = true;
    if (window_)
        window_->close();
    else
        close();
}

void SetupWindowView::finishClosing() {
    // An accepted close can pass both the application's filter and the window's, and the
    // destructor calls this too; closed() still goes out once.
    if (closed_) return;
    closed_ = true;
    Q_EMIT closed();
}

bool SetupWindowView::handleKey(int key, Qt::KeyboardModifiers modifiers) {
    const bool returnKey = key == Qt::Key_Return || key == Qt::Key_Enter;
    switch (wizard_->route(key, modifiers)) {
        case SetupWizard::KeyRoute::handled:
            return true;
        case SetupWizard::KeyRoute::openFocusedWord:
            for (ChoiceWord* word : findChildren<ChoiceWord*>())
                if (word->word() == wizard_->focusedWord() && word->hasFocus()) {
                    word->openMenu();
                    return true;
                }
            return false;
        case SetupWizard::KeyRoute::pass: {
            // Enter on the number pad carries the keypad modifier and still counts as plain;
            // Ctrl+Return does not.
            if (!returnKey || (modifiers & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
            // Return presses the button that has the keyboard (Back, Skip, a page's own), as
            // Space does; with none focused, the main button is the window's default.
            QWidget* focus = QApplication::focusWidget();
            auto* focused = qobject_cast<QAbstractButton*>(focus);
            // Check boxes and radio buttons are abstract buttons too, but are left out: Return on
            // them presses the main button.
            if (focused && focused != primary_ && focused->window() == window() && focused->isEnabled() &&
                focused->isVisible() &&
                (qobject_cast<QPushButton*>(focused) || qobject_cast<QToolButton*>(focused))) {
                focused->animateClick();
                return true;
            }
            if (primary_->isEnabled() && primary_->isVisible()) {
                primary_->click();
                return true;
            }
            return false;
        }
    }
    return false;
}

bool SetupWindowView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Close && watched == window_) {
        if (!closingDirectly_ && wizard_->flow().page() != SetupPage::done) {
            wizard_->requestSkip();
            event->ignore();
            return true;
        }
        finishClosing();
        return false;
    }
    if (event->type() == QEvent::KeyPress) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // The application's filter sees every window's keys. The skip sheet is a window of its
        // own, so its keys pass through untouched.
        if (!widget || widget->window() != window() || !isVisible()) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        return handleKey(key->key(), key->modifiers());
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace vantel
