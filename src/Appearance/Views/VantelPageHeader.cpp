#include "Appearance/Views/VantelPageHeader.h"

#include "Appearance/Views/KitLabel.h"

#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vantel {

namespace {

// The text column is one heading element; its labels are not read on their own.
const QLatin1String headerTextsName("vantelPageHeaderTexts");

class HeaderTextsAccessible final : public QAccessibleWidget {
public:
    explicit HeaderTextsAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Heading) {}
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
};

QAccessibleInterface* headerAccessible(const QString& key, QObject* object) {
    if (key == QLatin1String("QWidget") && object && object->isWidgetType() && object->objectName() == headerTextsName)
        return new HeaderTextsAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

}  // namespace

VantelPageHeader::VantelPageHeader(const QString& eyebrow, const QString& title,
                                   const std::optional<QString>& subtitle, QWidget* trailing, QWidget* parent)
    : QWidget(parent), eyebrowText_(eyebrow), fullTitle_(title) {
    static const bool installed = [] {
        QAccessible::installFactory(headerAccessible);
        return true;
    }();
    (void)installed;

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 8, 0, 4);
    row->setSpacing(8);
    column_ = new QWidget(this);
    column_->setObjectName(headerTextsName);
    auto* texts = new QVBoxLayout(column_);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(4);

    eyebrow_ = new KitLabel(eyebrow.toUpper(), VantelStyle::TextStyle::caption, VantelTheme::Token::inkSecondary,
                            QFont::DemiBold, column_);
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
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(title_);

    subtitle_ = new KitLabel(QString(), VantelStyle::TextStyle::callout, VantelTheme::Token::inkSecondary,
                             QFont::Normal, column_);
    subtitle_->setMaximumHeight(subtitle_->fontMetrics().lineSpacing() * 2 + 2);
    texts->addWidget(subtitle_);

    row->addWidget(column_, 1, Qt::AlignTop);
    row->addSpacing(8);  // the spacer's minimum; the column's stretch takes the rest
    if (trailing) row->addWidget(trailing, 0, Qt::AlignTop);
    setSubtitle(subtitle);
}

std::optional<QString> VantelPageHeader::subtitle() const {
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
    layout()->activate();
    updateAccessibleName();
}

void VantelPageHeader::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    elideTitle();
}

void VantelPageHeader::elideTitle() {
    const int width = title_->width();
    const QString shown =
        width > 1 ? title_->fontMetrics().elidedText(fullTitle_, Qt::ElideRight, width) : fullTitle_;
    title_->setText(shown);
    title_->setToolTip(shown == fullTitle_ ? QString() : fullTitle_);
}

void VantelPageHeader::updateAccessibleName() {
    QString name = eyebrowText_ + QStringLiteral(", ") + fullTitle_;
    if (!subtitle_->isHidden()) name += QStringLiteral(", ") + subtitle_->text();
    column_->setAccessibleName(name);
}

}  // namespace vantel
