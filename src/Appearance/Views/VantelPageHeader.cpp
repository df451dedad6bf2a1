/*
 * Builds a page heading from three stacked labels and an optional trailing widget, and keeps the
 * shown texts and the accessible name in step. fullTitle_ holds the whole title while title_ shows
 * what fits; setTitle and the event filter on title_ both go through elideTitle to derive the cut
 * form. Whether there is a subtitle is recorded in subtitle_'s hidden flag, which subtitle() and
 * updateAccessibleName() read. The constructor calls setSubtitle last because that activates both
 * layouts and reads all the labels.
 */
#include "Appearance/Views/VantelPageHeader.h"

#include "Appearance/Views/KitLabel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vantel {

VantelPageHeader::VantelPageHeader(const QString& eyebrow, const QString& title,
                                   const std::optional<QString>& subtitle, QWidget* trailing, QWidget* parent)
    : QWidget(parent), eyebrowText_(eyebrow), fullTitle_(title) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 8, 0, 4);
    row->setSpacing(8);
    column_ = new QWidget(this);
    column_->setObjectName(QStringLiteral("vantelPageHeaderTexts"));
    auto* texts = new QVBoxLayout(column_);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(4);

    eyebrow_ = new KitLabel(eyebrow.toUpper(), VantelStyle::TextStyle::caption,
                            VantelTheme::Token::inkSecondary, QFont::DemiBold, column_);
    QFont eyebrowFont = eyebrow_->font();
    eyebrowFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    eyebrow_->setFont(eyebrowFont);
    texts->addWidget(eyebrow_);

    title_ = new KitLabel(title, VantelStyle::TextStyle::body, VantelTheme::Token::ink, QFont::Bold, column_);
    QFont titleFont = VantelStyle::pageTitle();
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.6);
    title_->setFont(titleFont);
    title_->setWordWrap(false);  // one line, cut in resizeEvent
    title_->setMinimumWidth(1);  // a long title never widens the page
    // Ignored keeps the text's own width out of the layout, so swapping the full title for a cut
    // one does not change the width it was cut for.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    title_->installEventFilter(this);
    texts->addWidget(title_);

    subtitle_ = new KitLabel(QString(), VantelStyle::TextStyle::callout, VantelTheme::Token::inkSecondary,
                             QFont::Normal, column_);
    // Two lines with 2 pixels to spare: a line spacing of 15 gives 32.
    subtitle_->setMaximumHeight(subtitle_->fontMetrics().lineSpacing() * 2 + 2);
    texts->addWidget(subtitle_);

    row->addWidget(column_, 1, Qt::AlignTop);
    row->addSpacing(8);  // the spacer's minimum; the column's stretch takes the rest
    if (trailing) row->addWidget(trailing, 0, Qt::AlignTop);
    setSubtitle(subtitle);
}

std::optional<QString> VantelPageHeader::subtitle() const {
    // isHidden() reads the label's own flag, so a subtitle is still reported while the page around
    // it is not shown.
    if (subtitle_->isHidden()) return std::nullopt;
    return subtitle_->text();
}

void VantelPageHeader::setEyebrow(const QString& eyebrow) {
    eyebrowText_ = eyebrow;
    eyebrow_->setText(eyebrow.toUpper());
    updateAccessibleName();
}

void VantelPageHeader::setTitle(const QString& title) {
    fullTitle_ = title;
    elideTitle();
    updateAccessibleName();
}

void VantelPageHeader::setSubtitle(const std::optional<QString>& subtitle) {
    const bool shown = subtitle && !subtitle->isEmpty();
    subtitle_->setText(shown ? *subtitle : QString());
    subtitle_->setHidden(!shown);
    // Callers read the new size at once, before the posted layout request arrives.
    column_->layout()->activate();
    column_->updateGeometry();
    // The row comes after the column, so it measures a column that already has gained or lost the
    // subtitle line.
    layout()->activate();
    updateAccessibleName();
}

bool VantelPageHeader::eventFilter(QObject* watched, QEvent* event) {
    // The title's own width, once its layout has given it one.
    if (watched == title_ && event->type() == QEvent::Resize) elideTitle();
    return QWidget::eventFilter(watched, event);
}

void VantelPageHeader::elideTitle() {
    const int width = title_->width();
    // Cuts from the full title, not from the label's present text, so a wider label gets its
    // letters back. At a width of 1 or less the title is left whole.
    const QString shown =
        width > 1 ? title_->fontMetrics().elidedText(fullTitle_, Qt::ElideRight, width) : fullTitle_;
    title_->setText(shown);
    title_->setToolTip(shown == fullTitle_ ? QString() : fullTitle_);
}

void VantelPageHeader::updateAccessibleName() {
    // Takes the eyebrow before upper-casing and the title before cutting, so neither the capitals
    // nor the "…" reach the accessible name.
    QString name = eyebrowText_ + QStringLiteral(", ") + fullTitle_;
    if (!subtitle_->isHidden()) name += QStringLiteral(", ") + subtitle_->text();
    column_->setAccessibleName(name);
}

}  // namespace vantel
