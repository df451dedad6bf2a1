/*
 * Keeps display settings as dynamic properties on ordinary widgets, so any widget can carry them.
 * A setter writes to the one widget it is given; a getter climbs from its widget through the
 * parents and takes the first value it finds. Nothing is cached here, so a widget that holds on to
 * a colour has to ask again after the events isRestyleEvent() accepts, a change of parent among
 * them.
 */
#include "Appearance/Views/KitEnvironment.h"

#include <QEvent>
#include <QVariant>
#include <QWidget>

namespace vantel::KitEnvironment {

namespace {

constexpr const char* appearanceKey = "vantelAppearance";
constexpr const char* reduceMotionKey = "vantelReduceMotion";
constexpr const char* chipMenusKey = "vantelChipMenus";
constexpr const char* differentiateKey = "vantelDifferentiateWithoutColour";

QVariant inherited(const QWidget* widget, const char* key) {
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        const QVariant value = w->property(key);
        // Tests that a value is set, not that it is true: a stored false ends the climb, so a
        // child can turn off what its parent turned on.
        if (value.isValid()) return value;
    }
    return {};
}

}  // namespace

ThemeAppearance appearance(const QWidget* widget) {
    const QVariant value = inherited(widget, appearanceKey);
    if (!value.isValid()) return VantelTheme::currentAppearance();
    const int bits = value.toInt();
    return ThemeAppearance{(bits & 1) != 0, (bits & 2) != 0};
}

void setAppearance(QWidget* widget, ThemeAppearance appearance) {
    // Dark with increased contrast is stored as 3. Plain light is 0, still a set value, so it
    // overrides a dark ancestor.
    widget->setProperty(appearanceKey, (appearance.dark ? 1 : 0) | (appearance.increasedContrast ? 2 : 0));
}

bool reducesMotion(const QWidget* widget) {
    return inherited(widget, reduceMotionKey).toBool();
}
void setReducesMotion(QWidget* widget, bool reduce) {
    widget->setProperty(reduceMotionKey, reduce);
}

bool differentiatesWithoutColour(const QWidget* widget) {
    return inherited(widget, differentiateKey).toBool();
}
void setDifferentiatesWithoutColour(QWidget* widget, bool on) {
    widget->setProperty(differentiateKey, on);
}

bool chipMenus(const QWidget* widget) {
    return inherited(widget, chipMenusKey).toBool();
}
void setChipMenus(QWidget* widget, bool chips) {
    widget->setProperty(chipMenusKey, chips);
}

QColor color(const QWidget* widget, VantelTheme::Token token, double alpha) {
    QColor c = VantelTheme::color(token, appearance(widget));
    c.setAlphaF(alpha);
    return c;
}

bool isRestyleEvent(int type) {
    return type == QEvent::Polish || type == QEvent::ApplicationPaletteChange ||
           type == QEvent::ThemeChange || type == QEvent::StyleChange || type == QEvent::ParentChange;
}

}  // namespace vantel::KitEnvironment
