/*
 * Copies the root's palette, replaces the roles listed below with theme colours and sets it back
 * on the root, from where Qt passes it down to child widgets. Nothing is cached, so each call
 * picks up the colours of that moment.
 */
#include "Appearance/Settings/SettingsPalette.h"

#include "Appearance/Views/KitEnvironment.h"

#include <QPalette>
#include <QWidget>

namespace vantel::SettingsPalette {

void apply(QWidget* root) {
    using VantelTheme::Token;
    // Colours are resolved against the root, so they follow the environment of this subtree.
    const auto c = [root](Token token, double alpha = 1.0) {
        return KitEnvironment::color(root, token, alpha);
    };
    // Starting from the present palette keeps the roles that are not set here.
    QPalette p = root->palette();
    // Both groups get the same colours, so the controls do not change when the window loses focus.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, c(Token::window));
        p.setColor(group, QPalette::WindowText, c(Token::ink));
        p.setColor(group, QPalette::Base, c(Token::surface));
        p.setColor(group, QPalette::AlternateBase, c(Token::sidebar));
        p.setColor(group, QPalette::Text, c(Token::ink));
        p.setColor(group, QPalette::PlaceholderText, c(Token::inkSecondary));
        p.setColor(group, QPalette::Button, c(Token::surface));
        p.setColor(group, QPalette::ButtonText, c(Token::ink));
        p.setColor(group, QPalette::Highlight, c(Token::accentFill));
        p.setColor(group, QPalette::HighlightedText, QColor(Qt::white));
        p.setColor(group, QPalette::Light, c(Token::surface));
        p.setColor(group, QPalette::Midlight, c(Token::hairline));
        p.setColor(group, QPalette::Mid, c(Token::hairline));
        p.setColor(group, QPalette::Dark, c(Token::inkSecondary));
        p.setColor(group, QPalette::ToolTipBase, c(Token::surface));
        p.setColor(group, QPalette::ToolTipText, c(Token::ink));
        p.setColor(group, QPalette::Link, c(Token::accent));
    }
    // Disabled text is the secondary ink at 0.6, weaker than placeholder text at full strength.
    // This group is set apart from the loop because only these six roles differ from what the
    // palette already holds or need fixing.
    p.setColor(QPalette::Disabled, QPalette::WindowText, c(Token::inkSecondary, 0.6));
    p.setColor(QPalette::Disabled, QPalette::Text, c(Token::inkSecondary, 0.6));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, c(Token::inkSecondary, 0.6));
    p.setColor(QPalette::Disabled, QPalette::Button, c(Token::surface));
    p.setColor(QPalette::Disabled, QPalette::Base, c(Token::window));
    p.setColor(QPalette::Disabled, QPalette::Window, c(Token::window));
    root->setPalette(p);
}

}  // namespace vantel::SettingsPalette
