#include "Appearance/Views/VantelPageHeader.h"

#include "Appearance/Views/KitLabel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vantel {

VantelPageHeader::VantelPageHeader(const QString& eyebrow, const QString& title,
                                   const std::optional<QString>& subtitle, QWidget* trailing, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 8, 0, 4);
    row->setSpacing(8);
    auto* column = new QWidget(this);
    auto* texts = new QVBoxLayout(column);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(4);

    eyebrow_ = new KitLabel(eyebrow.toUpper(), VantelStyle::TextStyle::caption, VantelTheme::Token::inkSecondary,
                            QFont::DemiBold, column);
    QFont eyebrowFont = eyebrow_->font();
    eyebrowFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    eyebrow_->setFont(eyebrowFont);
    texts->addWidget(eyebrow_);

    title_ = new KitLabel(title, VantelStyle::TextStyle::body, VantelTheme::Token::ink, QFont::Bold, column);
    QFont titleFont = VantelStyle::pageTitle();
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.6);
    title_->setFont(titleFont);
    title_->setWordWrap(false);  // one line
    texts->addWidget(title_);

    if (subtitle && !subtitle->isEmpty()) {
        subtitle_ =
            new KitLabel(*subtitle, VantelStyle::TextStyle::callout, VantelTheme::Token::inkSecondary, QFont::Normal, column);
        subtitle_->setMaximumHeight(subtitle_->fontMetrics().lineSpacing() * 2 + 2);
        texts->addWidget(subtitle_);
    }
    column->setAccessibleName(subtitle_ ? eyebrow + ", " + title + ", " + *subtitle : eyebrow + ", " + title);
    row->addWidget(column, 1, Qt::AlignTop);
    row->addSpacing(8);
    if (trailing) row->addWidget(trailing, 0, Qt::AlignTop);
}

}  // namespace vantel
