/*
 * Supplies the kit's fonts and colours as free functions that keep no state. Fonts start from the
 * application font and replace its size and weight. Colours come from three sources: theme tokens
 * given a fixed opacity for an appearance, the desktop palette, and constants. Application font
 * and palette are read at each call, so a caller that stores a result has to ask again after they
 * change.
 */
#include "Appearance/Views/VantelStyle.h"

#include <QGuiApplication>
#include <QPalette>

namespace vantel::VantelStyle {

namespace {

int pixelSize(TextStyle style) {
    switch (style) {
        case TextStyle::largeTitle:
            return 26;
        case TextStyle::title1:
            return 22;
        case TextStyle::title2:
            return 17;
        case TextStyle::title3:
            return 15;
        case TextStyle::headline:
        case TextStyle::body:
            return 13;
        case TextStyle::callout:
            return 12;
        case TextStyle::subheadline:
            return 11;
        case TextStyle::footnote:
        case TextStyle::caption:
            return 10;
    }
    // Reached only by a value outside the enum, as the switch returns for each named style.
    return 13;
}

QColor withAlpha(QColor color, double alpha) {
    // Replaces the colour's opacity rather than multiplying it, so any transparency the token had
    // is lost.
    color.setAlphaF(alpha);
    return color;
}

QColor systemRole(QPalette::ColorRole role) {
    // The Active group is named explicitly, so these colours do not switch to the inactive shades
    // when a window loses focus.
    return QGuiApplication::palette().color(QPalette::Active, role);
}

}  // namespace

QFont font(TextStyle style, QFont::Weight weight) {
    QFont f = QGuiApplication::font();
    f.setPixelSize(pixelSize(style));
    // A headline is semibold by default. Since Normal is also the default argument, asking for a
    // Normal headline gives semibold too; other weights are kept.
    f.setWeight(style == TextStyle::headline && weight == QFont::Normal ? QFont::DemiBold : weight);
    return f;
}

QFont pageTitle() {
    QFont f = QGuiApplication::font();
    // Set directly because 30 is above the largest text style, 26.
    f.setPixelSize(30);
    f.setWeight(QFont::Bold);
    return f;
}
QFont noteTitle() {
    return font(TextStyle::title2, QFont::Bold);
}
QFont stateIcon() {
    return font(TextStyle::largeTitle);
}
QFont placeIcon() {
    return font(TextStyle::title3, QFont::DemiBold);
}
QFont tileIcon() {
    return font(TextStyle::caption, QFont::DemiBold);
}

QColor cardFill(ThemeAppearance a) {
    return withAlpha(VantelTheme::color(VantelTheme::Token::ink, a), 0.05);
}
QColor chipFill(ThemeAppearance a) {
    return withAlpha(VantelTheme::color(VantelTheme::Token::ink, a), 0.06);
}
QColor chipPressed(ThemeAppearance a) {
    return withAlpha(VantelTheme::color(VantelTheme::Token::ink, a), 0.12);
}
QColor controlBorder(ThemeAppearance a) {
    return withAlpha(VantelTheme::color(VantelTheme::Token::inkSecondary, a), 0.65);
}

// The desktop has no named system colours; these are the platform's standard shades.
QColor error() {
    return QColor(0xFF, 0x3B, 0x30);
}
QColor success() {
    return QColor(0x28, 0xCD, 0x41);
}
QColor systemWindow() {
    return systemRole(QPalette::Window);
}
QColor scrim() {
    // Alpha counts to 255 here: 31 / 255 is about 0.12.
    return QColor(0, 0, 0, 31);
}
QColor shadow() {
    // 46 / 255 is about 0.18.
    return QColor(0, 0, 0, 46);
}
QColor placeToday() {
    return QColor(0x00, 0x7A, 0xFF);
}
QColor placeWaiting() {
    return QColor(0xFF, 0x95, 0x00);
}
QColor placePinned() {
    // The same value as error(), but a separate constant: changing one leaves the other as it was.
    return QColor(0xFF, 0x3B, 0x30);
}
QColor placeCompanies() {
    return QColor(0x58, 0x56, 0xD6);
}
QColor onAccentFill() {
    return Qt::white;
}
QColor tileHighlight() {
    // Equal to placeWaiting() and likewise independent of it.
    return QColor(0xFF, 0x95, 0x00);
}
QColor tilePlum() {
    return QColor(0xAF, 0x52, 0xDE);
}
QColor tileInk() {
    return QColor(0x8E, 0x8E, 0x93);
}
QColor systemSurface() {
    return systemRole(QPalette::Base);
}
QColor systemInk() {
    return systemRole(QPalette::WindowText);
}
QColor systemAccent() {
    return systemRole(QPalette::Highlight);
}

}  // namespace vantel::VantelStyle
