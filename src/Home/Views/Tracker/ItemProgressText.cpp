/*
 * Turns an item's summary into words and shows a small label for each part that applies. The words
 * come from a static method, so they can be had and compared without building a widget.
 */
#include "Home/Views/Tracker/ItemProgressText.h"

#include "Home/Views/Tracker/SectionKit.h"

#include <QHBoxLayout>

namespace vantel {

ItemProgressText::Words ItemProgressText::words(const ApplicationSummary& item) {
    Words words;
    // A total of 0 leaves both texts unset, so an item without steps shows no "0 of 0".
    if (item.checklistTotal >= 1) {
        words.steps = QStringLiteral("%1 of %2").arg(item.checklistDone).arg(item.checklistTotal);
        words.stepsHelp =
            QStringLiteral("%1 of %2 steps done").arg(item.checklistDone).arg(item.checklistTotal);
    }
    words.archived = item.archivedAt.has_value();
    return words;
}

ItemProgressText::ItemProgressText(const ApplicationSummary& item, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    const Words shown = words(item);
    // Testing steps alone is enough to dereference stepsHelp too, because words() sets the two
    // together.
    if (shown.steps) {
        steps_ = new SymbolLabel(QStringLiteral("checklist"), *shown.steps, VantelStyle::TextStyle::caption,
                                 VantelTheme::Token::inkSecondary, false, this);
        steps_->setToolTip(*shown.stepsHelp);
        steps_->setAccessibleName(*shown.stepsHelp);
        row->addWidget(steps_);
    }
    if (shown.archived) {
        archived_ =
            new SymbolLabel(QStringLiteral("archivebox"), QStringLiteral("Archived"),
                            VantelStyle::TextStyle::caption, VantelTheme::Token::inkSecondary, false, this);
        row->addWidget(archived_);
    }
    // Takes up the spare width, so the labels stay together at the leading edge.
    row->addStretch();
}

}  // namespace vantel
