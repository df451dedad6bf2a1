/*
 * Paints window backgrounds into an image and compares the middle pixel with the colour expected
 * from the system or the theme.
 */
#include "App/Windows/VisualEffectBackground.h"
#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/VantelStyle.h"
#include "ViewSnapshot/ViewSnapshot.h"

#include <gtest/gtest.h>

namespace vantel {
namespace {

QColor centre(QWidget& widget) {
    const QImage image = ViewSnapshot::render(widget, QSize(40, 30));
    return image.pixelColor(20, 15);
}

TEST(WindowBackgrounds, MaterialsShowTheSystemWindowColourAndTheThemeSidebarOtherwise) {
    VisualEffectBackground material(VisualEffectBackground::Material::contentBackground);
    EXPECT_EQ(centre(material), VantelStyle::systemWindow());
    material.setMaterial(VisualEffectBackground::Material::sheet);
    EXPECT_EQ(material.material(), VisualEffectBackground::Material::sheet);
    EXPECT_EQ(centre(material), VantelStyle::systemWindow());

    // The constructor flag picks the source: true paints the system window colour, false the
    // theme's sidebar token.
    SidebarBackground systemLook(true);
    EXPECT_EQ(centre(systemLook), VantelStyle::systemWindow());

    for (ThemeAppearance appearance : {ThemeAppearance{false, false}, ThemeAppearance{true, false}}) {
        SidebarBackground themed(false);
        // The appearance is set on the widget itself, and the expected colour is read through the
        // same widget.
        KitEnvironment::setAppearance(&themed, appearance);
        EXPECT_EQ(centre(themed), KitEnvironment::color(&themed, VantelTheme::Token::sidebar));
    }
    // Comparing the two directly catches a sidebar token that ignores the appearance, which the
    // loop above would let pass.
    SidebarBackground dark(false), light(false);
    KitEnvironment::setAppearance(&dark, ThemeAppearance{true, false});
    KitEnvironment::setAppearance(&light, ThemeAppearance{false, false});
    EXPECT_NE(centre(dark), centre(light));
}

}  // namespace
}  // namespace vantel
