/*
 * Paints flat backgrounds by filling just the rectangle that needs repainting. The sidebar widget
 * borrows the material widget's colour for the system look and otherwise takes the theme's. Both
 * look the colour up on each paint and keep no copy.
 */
#include "App/Windows/VisualEffectBackground.h"

#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/VantelStyle.h"

#include <QPaintEvent>
#include <QPainter>

namespace vantel {

VisualEffectBackground::VisualEffectBackground(Material material, QWidget* parent)
    : QWidget(parent), material_(material) {
    // Tells Qt that paintEvent() covers every pixel it is asked for, so the area is not erased
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void VisualEffectBackground::setMaterial(Material material) {
    if (material_ == material) return;
    material_ = material;
    update();
}

// The parameter is ignored: every material gives the same colour.
QColor VisualEffectBackground::fill(Material) {
    return VantelStyle::systemWindow();
}

void VisualEffectBackground::paintEvent(QPaintEvent* event) {
    QPainter(this).fillRect(event->rect(), fill(material_));
}

SidebarBackground::SidebarBackground(bool systemLook, QWidget* parent)
    : QWidget(parent), systemLook_(systemLook) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QColor SidebarBackground::fill() const {
    // The system look is the sidebar material, in its one form here.
    if (systemLook_) return VisualEffectBackground::fill(VisualEffectBackground::Material::sidebar);
    return KitEnvironment::color(this, VantelTheme::Token::sidebar);
}

void SidebarBackground::paintEvent(QPaintEvent* event) {
    QPainter(this).fillRect(event->rect(), fill());
}

}  // namespace vantel
