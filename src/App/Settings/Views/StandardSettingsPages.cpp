/*
 * Builds a map from each settings tab to a function that makes that tab's page, so a page's
 * widgets are created only when its function is called. Each function holds its own copy of the
 * services and can therefore outlive the argument the map was made from. Pages put together from
 * parts go through one stacking helper, which takes each part with the gap above it.
 */
#include "App/Settings/Views/StandardSettingsPages.h"

#include "App/Settings/Views/AboutSettingsTab.h"
#include "App/Settings/Views/PrivacySettingsTab.h"
#include "Appearance/Settings/AppearanceSettingsView.h"
#include "Appearance/Settings/GeneralSettingsTab.h"
#include "Appearance/Settings/SettingsSectionTitle.h"
#include "Backup/Views/BackupsSettingsTab.h"
#include "Notes/Extras/Views/TemplatesSection.h"

#include <QVBoxLayout>

namespace vantel {

namespace {

// A null part is skipped together with its gap, so callers can list optional parts in place. The
// layout makes the parts children of the box; the box itself has no parent, so the caller has to
// take it.
QWidget* column(std::initializer_list<std::pair<QWidget*, int>> parts) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const auto& [part, above] : parts) {
        if (!part) continue;
        if (above) layout->addSpacing(above);
        layout->addWidget(part);
    }
    return box;
}

}  // namespace

SettingsView::Pages StandardSettingsPages::over(const SettingsServices& services) {
    SettingsView::Pages pages;
    pages[SettingsTab::general] = [services] {
        // Without a section the title below is null as well, so no lone heading is left under the
        // general settings.
        QWidget* shortcuts = services.shortcutsSection ? services.shortcutsSection() : nullptr;
        return column(
            {{new GeneralSettingsTab(services), 0},
             {shortcuts ? new SettingsSectionTitle(QStringLiteral("Keyboard Shortcuts")) : nullptr, 12},
             {shortcuts, 12}});
    };
    pages[SettingsTab::appearance] = [services] { return new AppearanceSettingsView(services); };
    // Decided while the map is made: if either is missing, the writing tab gets no entry. The
    // dereference of defaults inside the function relies on this test.
    if (services.templatesPage && services.defaults)
        pages[SettingsTab::writing] = [services] {
            return column({{new TemplatesSection(*services.defaults, services.templatesPage), 0}});
        };
    pages[SettingsTab::data] = [services] {
        return column({{new PrivacySettingsTab(services), 0}, {new BackupsSettingsTab(services), 12}});
    };
    pages[SettingsTab::account] = [services] { return column({{new AboutSettingsTab(services), 12}}); };
    return pages;
}

}  // namespace vantel
