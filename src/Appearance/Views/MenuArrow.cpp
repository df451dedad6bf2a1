/*
 * Styles a tool button so that its menu arrow has a strip of its own to the right of the label.
 */
#include "Appearance/Views/MenuArrow.h"

#include <QToolButton>

namespace vantel::MenuArrow {

void giveRoom(QToolButton* button) {
    // The arrow is inset 4 pixels within the padding. The call replaces a style sheet set on the
    // button earlier.
    button->setStyleSheet(QStringLiteral("QToolButton { padding-right: %1px; }"
                                         "QToolButton::menu-indicator { subcontrol-origin: padding;"
                                         " subcontrol-position: center right; right: 4px; }")
                              .arg(room));
}

}  // namespace vantel::MenuArrow
