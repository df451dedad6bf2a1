/*
 * Turns one UnavailableContent into a VantelEmptyState in a single pass through the constructor;
 * nothing is rebuilt later, so new content needs a new view. The optional pieces (a card of detail
 * lines, an Outlook row, a spinner) are stacked in one extra widget, which the empty state places
 * between its texts and its button. A piece the content does not ask for leaves its member null,
 * and those members decide whether the extra widget is passed on. Clicks travel back through the
 * callbacks in actions_, each tested before the call because it may be empty.
 */
#include "Appearance/Views/UnavailableStateView.h"

#include "Mail/ChosenMailClient.h"

#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/KitLabel.h"
#include "Appearance/Views/SmallSpinner.h"
#include "Appearance/Views/SymbolIcon.h"
#include "Appearance/Views/VantelCard.h"
#include "Appearance/Views/VantelEmptyState.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantel {

namespace {

// One detail line: a check circle and the text, in the secondary ink.
class DetailRow : public QWidget {
public:
    explicit DetailRow(const QString& text) {
        auto* row = new QHBoxLayout(this);
        // The left margin of 20 leaves room for the 14 pixel circle that paintEvent() draws at x
        // 0, plus a gap of 6.
        row->setContentsMargins(20, 0, 0, 0);
        label_ = new KitLabel(text, VantelStyle::TextStyle::callout, VantelTheme::Token::inkSecondary);
        row->addWidget(label_, 1);
        setAccessibleName(text);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Centres the circle on the first line of text, not on the whole row, so a wrapped detail
        // keeps its mark at the top. A line height of 20 gives (20 - 14) / 2 = 3; a line lower
        // than the circle is held at 0.
        const int top = std::max(0, (label_->fontMetrics().height() - 14) / 2);
        painter.drawPixmap(0, top,
                           SymbolIcon::pixmap("checkmark.circle", 14,
                                              KitEnvironment::color(this, VantelTheme::Token::inkSecondary),
                                              devicePixelRatioF()));
    }

private:
    KitLabel* label_;
};

// A link drawn in the accent colour of wherever it is shown.
class LinkButton : public QPushButton {
public:
    explicit LinkButton(const QString& text) : QPushButton(text) {
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        setFont(VantelStyle::font(VantelStyle::TextStyle::callout));
    }
    // Measures the bare text, because paintEvent() draws neither frame nor padding; the style's
    // own hint would leave blank space around the link.
    QSize sizeHint() const override {
        return {fontMetrics().horizontalAdvance(text()) + 2, fontMetrics().height()};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The colour is looked up at each paint, so the link needs no state of its own to follow a
        // change of appearance.
        painter.setPen(KitEnvironment::color(this, VantelTheme::Token::accent));
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

}  // namespace

UnavailableStateView::UnavailableStateView(const UnavailableContent& content, Actions actions,
                                           QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)) {
    auto* extra = new QWidget;
    auto* items = new QVBoxLayout(extra);
    items->setContentsMargins(0, 0, 0, 0);
    items->setSpacing(16);

    if (!content.details.isEmpty()) {
        details_ = new VantelCard(12);
        details_->contentLayout()->setSpacing(8);
        for (const QString& line : content.details) details_->contentLayout()->addWidget(new DetailRow(line));
        items->addWidget(details_);
    }
    if (content.addToOutlook) {
        outlook_ = new QWidget;
        auto* row = new QHBoxLayout(outlook_);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        row->addStretch();
        auto* question = new KitLabel(QStringLiteral("Using Outlook?"), VantelStyle::TextStyle::callout,
                                      VantelTheme::Token::inkSecondary);
        // Without wrapping, the question keeps its full width and stays on one line beside the
        // link, both centred by the stretches at the row's ends.
        question->setWordWrap(false);
        row->addWidget(question);
        auto* link = new LinkButton(QStringLiteral("Add Vantel to Outlook"));
        connect(link, &QPushButton::clicked, this, [this] {
            if (actions_.openLink) actions_.openLink(actions_.outlookGuide);
        });
        row->addWidget(link);
        row->addStretch();
        items->addWidget(outlook_);
    }
    if (content.showsProgress) {
        spinner_ = new SmallSpinner;
        items->addWidget(spinner_, 0, Qt::AlignHCenter);
    }

    VantelEmptyState::Content state{content.symbol,
                                    content.title,
                                    content.message,
                                    UnavailableContent::stateSeverity(content.severity),
                                    UnavailableContent::pulses(content.severity),
                                    std::nullopt};
    // The action is still empty at this point. A value matched by neither branch leaves it so, and
    // the empty state then makes no button.
    if (content.action == UnavailableContent::Action::openAutomationSettings) {
        state.action = VantelEmptyState::Action{
            QStringLiteral("Open Automation Settings"),
            QStringLiteral("Opens the settings that allow Vantel to read %1").arg(ChosenMailClient::name()),
            [this] {
                if (actions_.openAutomationSettings) actions_.openAutomationSettings();
            }};
    } else if (content.action == UnavailableContent::Action::addToThunderbird) {
        state.action = VantelEmptyState::Action{
            QStringLiteral("Add Vantel to Thunderbird"),
            QStringLiteral("Puts the Vantel add-on in Thunderbird, which then asks you to enable it"),
            [this] {
                if (actions_.addToThunderbird) actions_.addToThunderbird();
            }};
    }
    const bool hasExtra = details_ != nullptr || outlook_ != nullptr || spinner_ != nullptr;
    // The extra widget has no parent yet, so nothing else would free it. When it is passed on
    // instead, the empty state's layout takes it over.
    if (!hasExtra) delete extra;
    state_ = new VantelEmptyState(std::move(state), hasExtra ? extra : nullptr);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(state_);
}

}  // namespace vantel
