/*
 * Shows the quiet hint as a symbol label, or hides itself when given no day count.
 */
#include "Home/Views/Tracker/QuietText.h"

#include "Home/Views/Tracker/SectionKit.h"

#include <QHBoxLayout>

namespace vantel {

QString QuietText::text(std::optional<int> days) {
    // Tests whether a count is present, not how large it is; when a hint is due is the caller's
    // decision.
    return days ? QStringLiteral("Quiet %1 days").arg(*days) : QString();
}

QString QuietText::help(std::optional<int> days) {
    return days ? QStringLiteral("No email about this for %1 days.").arg(*days) : QString();
}

QuietText::QuietText(std::optional<int> days, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    if (!days) {
        // An explicit hide keeps the widget hidden when its parent is shown, and layouts give it
        // no space. label_ stays null in this case.
        hide();
        return;
    }
    label_ = new SymbolLabel(QStringLiteral("moon.zzz"), text(days), VantelStyle::TextStyle::caption,
                             VantelTheme::Token::inkSecondary, false, this);
    label_->setToolTip(help(days));
    label_->setAccessibleName(text(days));
    setToolTip(help(days));
    row->addWidget(label_);
}

}  // namespace vantel
