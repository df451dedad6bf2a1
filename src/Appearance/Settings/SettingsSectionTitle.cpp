/*
 * Builds the label from upper-cased text but keeps the text as given for title() and the
 * accessible name, so assistive tools are not handed the capitals.
 */
#include "Appearance/Settings/SettingsSectionTitle.h"

namespace vantel {

SettingsSectionTitle::SettingsSectionTitle(const QString& text, QWidget* parent)
    : KitLabel(text.toUpper(), VantelStyle::TextStyle::caption, VantelTheme::Token::inkSecondary,
               QFont::DemiBold, parent),
      title_(text) {
    QFont f = font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    setFont(f);
    setContentsMargins(4, 12, 0, 0);
    setAccessibleName(text);
    setAccessibleDescription(QStringLiteral("heading"));
}

}  // namespace vantel
