/*
 * Lays out and paints a card with a symbol, a question, a short explanation and two buttons. Each
 * button calls the function given for it and changes nothing in the card itself. The colours of
 * the symbol, ground and border are looked up at each paint, so they follow the appearance in
 * force at that moment.
 */
#include "Notes/Views/ReadingQuestion.h"

#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/KitLabel.h"
#include "Appearance/Views/SymbolIcon.h"
#include "Appearance/Views/VantelProminentButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantel {

namespace {

constexpr int symbolSize = 18;

// The symbol, taking the accent of the subtree it is drawn in.
class AccentSymbol : public QWidget {
public:
    AccentSymbol() { setFixedSize(symbolSize, symbolSize); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawPixmap(
            0, 0,
            SymbolIcon::pixmap(QStringLiteral("envelope.open"), symbolSize,
                               KitEnvironment::color(this, VantelTheme::Token::accent), devicePixelRatioF()));
    }
};

}  // namespace

ReadingQuestion::ReadingQuestion(std::function<void()> allow, std::function<void()> notNow, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(12);
    // The symbol is made without a parent; adding it to this card's layout makes the card its
    // owner.
    row->addWidget(new AccentSymbol, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* question = new KitLabel(QStringLiteral("Let Vantel read your job application emails to sort them?"),
                                  VantelStyle::TextStyle::callout, VantelTheme::Token::ink, QFont::DemiBold);
    auto* where = new KitLabel(QStringLiteral("It reads them on this computer."),
                               VantelStyle::TextStyle::caption, VantelTheme::Token::inkSecondary);
    texts->addWidget(question);
    texts->addWidget(where);
    // The stretch of 1 gives spare width to the texts, while the symbol and buttons have none.
    row->addLayout(texts, 1);
    row->addSpacing(8);

    notNow_ = new QPushButton(QStringLiteral("Not Now"));
    allow_ = new VantelProminentButton(QStringLiteral("Allow Reading"));
    row->addWidget(notNow_, 0, Qt::AlignVCenter);
    row->addWidget(allow_, 0, Qt::AlignVCenter);
    // The function is moved into the connection and lives as long as that does. An empty one makes
    // the press do nothing.
    connect(notNow_, &QPushButton::clicked, this, [notNow = std::move(notNow)] {
        if (notNow) notNow();
    });
    connect(allow_, &QPushButton::clicked, this, [allow = std::move(allow)] {
        if (allow) allow();
    });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

VantelTheme::Token ReadingQuestion::borderToken(ThemeAppearance appearance) {
    // With increased contrast the border takes a text colour in place of the hairline colour.
    return appearance.increasedContrast ? VantelTheme::Token::inkSecondary : VantelTheme::Token::hairline;
}

int ReadingQuestion::heightForWidth(int width) const {
    // The layout's total includes its margins, so a narrower card can ask for more height when its
    // contents need it.
    return layout()->totalHeightForWidth(width);
}

void ReadingQuestion::paintEvent(QPaintEvent*) {
    // Read once, so the ground and the border are drawn for the same appearance.
    const ThemeAppearance appearance = KitEnvironment::appearance(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // A pen of width 1 covers 0.5 on each side of the path, so the path is moved in by 0.5. On a
    // card 200 wide it runs from 0.5 to 199.5, and the stroke fills 0 to 200 without being
    // clipped.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    painter.fillPath(path, VantelTheme::color(VantelTheme::Token::surface, appearance));
    painter.setPen(QPen(VantelTheme::color(borderToken(appearance), appearance), 1));
    painter.drawPath(path);
}

}  // namespace vantel
