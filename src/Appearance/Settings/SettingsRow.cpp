/*
 * Stacks a title over a detail label, puts the control to their right and paints the divider under
 * the row itself. The last flag decides both the bottom margin and whether the divider is painted,
 * so it changes through setLast(), which updates the two together.
 */
#include "Appearance/Settings/SettingsRow.h"

#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/KitLabel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace vantel {

SettingsRow::SettingsRow(const QString& title, const std::optional<QString>& detail, bool last,
                         QWidget* trailing, QWidget* parent)
    : QWidget(parent), trailing_(trailing), last_(last) {
    auto* row = new QHBoxLayout(this);
    // The 13th pixel at the bottom is the one the divider is painted on, which keeps 12 clear
    // above the line.
    row->setContentsMargins(16, 12, 16, last ? 12 : 13);
    row->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = new KitLabel(title, VantelStyle::TextStyle::body, VantelTheme::Token::ink, QFont::Normal, this);
    detail_ = new KitLabel(QString(), VantelStyle::TextStyle::caption, VantelTheme::Token::inkSecondary,
                           QFont::Normal, this);
    texts->addWidget(title_);
    texts->addWidget(detail_);
    row->addLayout(texts, 1);
    row->addSpacing(8);
    if (trailing_) {
        trailing_->setParent(this);
        row->addWidget(trailing_, 0, Qt::AlignVCenter);
    }
    setDetail(detail);
}

void SettingsRow::setTitle(const QString& title) {
    title_->setText(title);
}

// Only nullopt hides the label, and the layout then gives it no room; a present but empty string
// leaves it showing.
void SettingsRow::setDetail(const std::optional<QString>& detail) {
    detail_->setText(detail.value_or(QString()));
    detail_->setVisible(detail.has_value());
}

void SettingsRow::setLast(bool last) {
    last_ = last;
    QMargins margins = layout()->contentsMargins();
    margins.setBottom(last ? 12 : 13);
    layout()->setContentsMargins(margins);
    update();
}

void SettingsRow::paintEvent(QPaintEvent*) {
    if (last_) return;
    QPainter p(this);
    // Inset on the left only: in a row 400 wide the line covers x 16 to 399.
    p.fillRect(QRect(dividerInset, height() - 1, width() - dividerInset, 1),
               KitEnvironment::color(this, VantelTheme::Token::hairline));
}

}  // namespace vantel
