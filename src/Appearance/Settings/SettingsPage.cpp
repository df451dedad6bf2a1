/*
 * Lays out the header above the content; without content the page is just its header.
 */
#include "Appearance/Settings/SettingsPage.h"

#include "Appearance/Settings/SettingsPageInfo.h"
#include "Appearance/Views/VantelPageHeader.h"

#include <QVBoxLayout>

namespace vantel {

SettingsPage::SettingsPage(SettingsTab tab, QWidget* content, QWidget* parent)
    : QWidget(parent), tab_(tab), content_(content) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 16, 0, 16);
    column->setSpacing(12);
    header_ =
        new VantelPageHeader(QStringLiteral("Settings"), SettingsPageInfo::title(tab), {}, nullptr, this);
    column->addWidget(header_);
    // Adding the content to the layout makes the page its parent, so it is deleted with the page.
    if (content_) column->addWidget(content_);
    // Takes the spare height, which keeps the rest at the top.
    column->addStretch(1);
}

}  // namespace vantel
