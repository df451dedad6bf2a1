/*
 * Builds the scan prompt and keeps the user's choice in range_, which each control's handler edits
 * and the Scan Inbox button hands to the callback. Whatever depends on All goes through refresh(),
 * which redraws from range_, estimated_ and couldNotCount_. Counting is asynchronous: the first
 * show or a toggle of All calls runEstimate(), which starts the coroutine estimateOnce(), and its
 * answer is stored and drawn only if no newer run has begun and the view still exists.
 */
#include "Tracker/Scan/Views/ScanPromptView.h"

#include "Appearance/Settings/SettingsSegmented.h"
#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/KitLabel.h"
#include "Appearance/Views/SymbolIcon.h"
#include "Appearance/Views/VantelProminentButton.h"
#include "Tracker/Scan/Views/ScanTexts.h"

#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPointer>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace vantel {

namespace {

// Lets any whole number be typed and clamps it when the edit ends, so typing 0 gives 1
// and 2500 gives 999 instead of refusing the keystroke.
class ClampingSpinBox final : public QSpinBox {
public:
    // The base class answers Invalid to a number it can't accept, which would block the keystroke.
    // Anything that still parses as a whole number in the field's locale is downgraded to
    // Intermediate, so it may stand until fixup() runs. Letters, and digits too many for a long
    // long, are still refused.
    QValidator::State validate(QString& input, int& position) const override {
        const QValidator::State state = QSpinBox::validate(input, position);
        if (state != QValidator::Invalid) return state;
        bool ok = false;
        locale().toLongLong(input.trimmed(), &ok);
        return ok ? QValidator::Intermediate : QValidator::Invalid;
    }
    void fixup(QString& input) const override {
        bool ok = false;
        const qlonglong typed = locale().toLongLong(input.trimmed(), &ok);
        // Clamped as a 64-bit value before the cast, so 5000000000 becomes the maximum instead of
        // wrapping to some other int. Text that doesn't parse is left as it was.
        if (ok) input = textFromValue(static_cast<int>(std::clamp<qlonglong>(typed, minimum(), maximum())));
    }
};

}  // namespace

ScanPromptView::ScanPromptView(Estimate estimate, std::function<void(ScanRange)> scan,
                               std::function<void()> notNow, ScanRange range, QWidget* parent)
    : QWidget(parent), estimate_(std::move(estimate)), scanAction_(std::move(scan)), range_(range) {
    setAccessibleName(QStringLiteral("Find your job application emails?"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* symbol = new QLabel;
    symbol->setObjectName(QStringLiteral("tray.and.arrow.down"));
    symbol->setPixmap(SymbolIcon::pixmap(QStringLiteral("tray.and.arrow.down"), 20,
                                         KitEnvironment::color(this, VantelTheme::Token::accent),
                                         devicePixelRatioF()));
    symbol->setAlignment(Qt::AlignTop);
    header->addWidget(symbol, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(new KitLabel(QStringLiteral("Find your job application emails?"),
                                   VantelStyle::TextStyle::callout, VantelTheme::Token::ink,
                                   QFont::DemiBold));
    titles->addWidget(new KitLabel(QStringLiteral("Vantel reads your inbox on this computer to sort them."),
                                   VantelStyle::TextStyle::caption, VantelTheme::Token::inkSecondary));
    header->addLayout(titles, 1);
    column->addLayout(header);

    lookBack_ = new QWidget;
    auto* lookBack = new QHBoxLayout(lookBack_);
    lookBack->setContentsMargins(0, 0, 0, 0);
    lookBack->setSpacing(8);
    lookBack->addWidget(new KitLabel(QStringLiteral("Look back"), VantelStyle::TextStyle::body,
                                     VantelTheme::Token::inkSecondary));
    amount_ = new ClampingSpinBox;
    amount_->setAccessibleName(QStringLiteral("Amount"));
    amount_->setRange(static_cast<int>(ScanRange::minimumAmount), static_cast<int>(ScanRange::maximumAmount));
    amount_->setAlignment(Qt::AlignRight);
    // ClampingSpinBox parses with this same locale, so the digits it shows and the digits it
    // accepts agree.
    amount_->setLocale(QLocale());
    amount_->setValue(static_cast<int>(range_.amount()));
    lookBack->addWidget(amount_);
    QStringList titlesOfUnits;
    for (ScanUnit unit : allScanUnits) titlesOfUnits << title(unit);
    // The unit's enum value serves as the segment index, and the chosen handler below turns an
    // index back into a unit through allScanUnits. The order of that array therefore has to match
    // the enum values.
    unit_ = new SettingsSegmented(QStringLiteral("Unit"), titlesOfUnits, static_cast<int>(range_.unit));
    lookBack->addWidget(unit_);
    lookBack->addStretch();
    column->addWidget(lookBack_);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    all_ = new QCheckBox(QStringLiteral("All"));
    all_->setAccessibleName(QStringLiteral("All"));
    all_->setChecked(range_.all);
    actions->addWidget(all_);
    estimateLabel_ =
        new KitLabel(QString(), VantelStyle::TextStyle::caption, VantelTheme::Token::inkSecondary);
    estimateLabel_->setWordWrap(false);
    actions->addWidget(estimateLabel_);
    actions->addStretch();
    actions->addSpacing(8);
    // Without a callback notNow_ stays null, so callers of notNowButton() have to expect that.
    if (notNow) {
        notNow_ = new QPushButton(QStringLiteral("Not Now"));
        connect(notNow_, &QPushButton::clicked, this, [notNow] { notNow(); });
        actions->addWidget(notNow_);
    }
    scan_ = new VantelProminentButton(QStringLiteral("Scan Inbox"));
    scan_->setAccessibleName(QStringLiteral("Scan Inbox"));
    connect(scan_, &QPushButton::clicked, this, [this] {
        // Reads range_ at the moment of the click, so earlier edits of amount, unit and All are
        // included.
        if (scanAction_) scanAction_(range_);
    });
    actions->addWidget(scan_);
    column->addLayout(actions);

    // Connected only after the controls have their starting values. Ticking All earlier would have
    // run refresh() before the estimate label existed.
    connect(amount_, &QSpinBox::valueChanged, this, [this](int value) {
        range_.setAmount(value);
        // If setAmount() kept another number than the one given, the field is set to the kept one,
        // so the display and range_ don't drift apart.
        if (amount_->value() != range_.amount()) amount_->setValue(static_cast<int>(range_.amount()));
    });
    connect(unit_, &SettingsSegmented::chosen, this,
            [this](int index) { range_.unit = allScanUnits[static_cast<std::size_t>(index)]; });
    connect(all_, &QCheckBox::toggled, this, [this](bool on) {
        range_.all = on;
        refresh();
        // Runs on unticking too: no count starts then, but the generation moves on and an answer
        // still under way is dropped.
        runEstimate();
    });
    // Only draws the starting state. Counting waits for showEvent(), so a prompt that is never
    // shown asks for nothing.
    refresh();
}

QString ScanPromptView::estimateText() const {
    return ScanTexts::estimate(estimated_, couldNotCount_);
}

// The presence of an effect doubles as the record of whether the row is faded, so repeated calls
// don't create new ones. The widget owns its effect, and setting null deletes it.
void ScanPromptView::refresh() {
    lookBack_->setEnabled(!range_.all);
    auto* effect = lookBack_->graphicsEffect();
    if (range_.all && !effect) {
        auto* fade = new QGraphicsOpacityEffect(lookBack_);
        fade->setOpacity(0.4);
        lookBack_->setGraphicsEffect(fade);
    } else if (!range_.all && effect) {
        lookBack_->setGraphicsEffect(nullptr);
    }
    estimateLabel_->setVisible(range_.all);
    estimateLabel_->setText(estimateText());
}

void ScanPromptView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Show events come again whenever the view is hidden and shown, but only the first one may
    // start a count.
    if (shownOnce_) return;
    shownOnce_ = true;
    runEstimate();
}

void ScanPromptView::runEstimate() {
    const int generation = ++generation_;  // a newer run makes the older one's answer moot
    // A count that succeeded is kept for the life of the view, so ticking All again reuses it. A
    // failed one leaves estimated_ empty and is tried again.
    if (!range_.all || estimated_ || !estimate_) return;
    // Clearing the failure before refresh() brings the label back to "Counting…" during a retry.
    couldNotCount_ = false;
    refresh();
    // The returned task isn't awaited: a QCoro task starts at once and carries on after its handle
    // is dropped.
    estimateOnce(QPointer(this), estimate_, generation);
}

// Static, with everything taken by value, because the view may be destroyed during the await. The
// coroutine's own copy of estimate also keeps the callable's captures alive while the task it
// returned is suspended.
QCoro::Task<void> ScanPromptView::estimateOnce(QPointer<ScanPromptView> self, Estimate estimate,
                                               int generation) {
    const std::optional<long long> count = co_await estimate();
    // Ticking All, unticking and ticking again makes runs 1, 2 and 3. If run 1 answers last, 1
    // differs from 3 and its result is ignored.
    if (!self || self->generation_ != generation) co_return;
    // Tests whether there is a count, not its size, so an empty mailbox's 0 is stored as a valid
    // answer.
    if (count)
        self->estimated_ = count;
    else
        self->couldNotCount_ = true;
    self->refresh();
}

}  // namespace vantel
