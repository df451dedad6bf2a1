/*
 * Checks that the section switches between the templates and snippets libraries by building a new
 * page each time, never by reusing an old one. The choice lives in the stored defaults, so a click
 * on the picker and a change made elsewhere both lead to the same rebuild.
 */
#include "Appearance/Settings/SettingsSegmented.h"
#include "Appearance/Settings/SettingsView.h"
#include "Doubles/InMemoryDefaults.h"
#include "Notes/Extras/Views/TemplatesSection.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace vantel {
namespace {

TEST(TemplatesSection, EachSwitchBuildsAFreshPageOfTheChosenLibrary) {
    InMemoryDefaults defaults;
    QList<bool> built;
    TemplatesSection section(defaults, [&](bool snippets) -> QWidget* {
        built << snippets;
        auto* page = new QLineEdit;  // stands for the library's page and its typed state
        page->setObjectName(snippets ? QStringLiteral("snippets") : QStringLiteral("templates"));
        return page;
    });
    EXPECT_EQ(section.page()->objectName(), QStringLiteral("templates"));
    static_cast<QLineEdit*>(section.page())->setText(QStringLiteral("typed"));

    section.picker()->segment(1)->click();
    // The page is swapped through the event loop, so it is read only after events have run.
    QApplication::processEvents();
    EXPECT_TRUE(defaults.boolean(SettingsView::snippetsKey));
    EXPECT_EQ(section.page()->objectName(), QStringLiteral("snippets"));

    // Opened elsewhere on Templates (the stored choice changes): a new, empty page.
    SettingsView::show(SettingsTab::writing, false, defaults);
    QApplication::processEvents();
    EXPECT_EQ(section.picker()->current(), 0);
    EXPECT_EQ(section.page()->objectName(), QStringLiteral("templates"));
    EXPECT_TRUE(static_cast<QLineEdit*>(section.page())->text().isEmpty());
    // One build at the start and one for each switch; going back to templates builds again, which
    // is why the typed text is gone.
    EXPECT_EQ(built, (QList<bool>{false, true, false}));
}

}  // namespace
}  // namespace vantel
