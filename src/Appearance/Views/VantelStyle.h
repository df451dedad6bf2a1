// The kit's shared fonts and colours. Sizes are in device-independent pixels, the unit
// of every length in the kit, so a 26-pixel chip and a 13-pixel body text keep their
// proportions on every screen. Fonts take the application font's family, so pinning
// that family (as the snapshot helper does) pins every kit text.
//
// Colours that are fractions of theme tokens follow the widget's appearance and the
// increased-contrast substitutions; the "system" colours follow the desktop palette.
#pragma once

#include "Appearance/VantelTheme.h"

#include <QColor>
#include <QFont>

class QWidget;

namespace vantel::VantelStyle {

// The platform's text styles, at the sizes the kit is laid out for.
enum class TextStyle {
    largeTitle,
    title1,
    title2,
    title3,
    headline,
    body,
    callout,
    subheadline,
    footnote,
    caption
};

QFont font(TextStyle style, QFont::Weight weight = QFont::Normal);

QFont pageTitle();  // 30, bold
QFont noteTitle();  // title 2, bold
QFont stateIcon();  // large title, regular
QFont placeIcon();  // title 3, semibold
QFont tileIcon();   // caption, semibold

QColor cardFill(ThemeAppearance appearance);       // ink at 0.05
QColor chipFill(ThemeAppearance appearance);       // ink at 0.06
QColor chipPressed(ThemeAppearance appearance);    // ink at 0.12
QColor controlBorder(ThemeAppearance appearance);  // inkSecondary at 0.65

QColor error();    // the system red
QColor success();  // the system green
QColor systemWindow();
QColor scrim();   // black at 0.12
QColor shadow();  // black at 0.18
QColor placeToday();
QColor placeWaiting();
QColor placePinned();
QColor placeCompanies();
QColor onAccentFill();  // white
QColor tileHighlight();
QColor tilePlum();
QColor tileInk();
QColor systemSurface();
QColor systemInk();
QColor systemAccent();

}  // namespace vantel::VantelStyle
