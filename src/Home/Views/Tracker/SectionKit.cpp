/*
 * Makes two small label pieces: a heading shown in capitals and a row that pairs a symbol with
 * text. A heading's font is settled once when it is made, while its words pass through a setter
 * that can be called again later. The symbol row measures its text label first and cuts the icon
 * to match.
 */
#include "Home/Views/Tracker/SectionKit.h"

#include "Appearance/Views/SymbolIcon.h"

#include <QHBoxLayout>

namespace vantel {

KitLabel* sectionHeading(const QString& text, QWidget* parent) {
    auto* heading = new KitLabel(QString(), VantelStyle::TextStyle::caption, VantelTheme::Token::inkSecondary,
                                 QFont::DemiBold, parent);
    QFont font = heading->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    heading->setFont(font);
    heading->setWordWrap(false);
    setSectionHeading(heading, text);
    return heading;
}

void setSectionHeading(KitLabel* heading, const QString& text) {
    heading->setText(text.toUpper());
    // The accessible name keeps the caller's casing, so "Notes" shows as "NOTES" but is announced
    // as "Notes".
    heading->setAccessibleName(text);
    heading->setAccessibleDescription(QStringLiteral("heading"));
}

SymbolLabel::SymbolLabel(const QString& symbol, const QString& text, VantelStyle::TextStyle style,
                         VantelTheme::Token token, bool wraps, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    text_ = new KitLabel(text, style, token, QFont::Normal, this);
    text_->setWordWrap(wraps);
    text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* icon = new QLabel(this);
    // One text line high, so the icon stays level with the first line when the text wraps.
    const int size = text_->fontMetrics().height();
    icon->setPixmap(SymbolIcon::pixmap(symbol, size, text_->textColor(), devicePixelRatioF()));
    icon->setAccessibleName(QString());
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(text_, 1, Qt::AlignTop);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    setAccessibleName(text);
}

}  // namespace vantel
