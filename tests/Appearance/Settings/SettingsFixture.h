// A Settings window over in-memory defaults and an ephemeral-style preferences store,
// with a chooser that answers as each test says.
#pragma once

#include "App/Settings/Views/StandardSettingsPages.h"
#include "Appearance/PreferencesStore.h"
#include "Appearance/Settings/SettingsChooser.h"
#include "Appearance/Settings/SettingsServices.h"
#include "Appearance/Settings/SettingsView.h"
#include "Doubles/InMemoryDefaults.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>

#include <memory>
#include <optional>
#include <vector>

namespace vantel::test {

// Puts a real settings window together for a test, with stored values kept in memory and questions
// answered in code. SettingsFixture ties the parts: the services hold plain pointers to the
// preferences, defaults and chooser beside them. A test fills in services and defaults first, then
// calls window(), which asks for the pages at that moment. FakeChooser answers from its fields and
// records the message or title of each question. The fixture must outlive the view, which is given
// a pointer to the defaults.
struct FakeChooser : SettingsChooser {
    std::optional<QString> file;
    std::optional<QColor> picked;
    bool confirms = true;
    std::vector<QString> asked;

    std::optional<QString> fontFile(QWidget*, const QString& message) override {
        asked.push_back(message);
        return file;
    }
    std::optional<QColor> color(QWidget*, const QColor&, const QString& title) override {
        asked.push_back(title);
        return picked;
    }
    bool confirm(QWidget*, const QString& title, const QString&, const QString&) override {
        asked.push_back(title);
        return confirms;
    }
};

struct SettingsFixture {
    InMemoryDefaults defaults;
    // Declared after defaults because it is built on them: members are made in this order and
    // destroyed in reverse.
    std::unique_ptr<PreferencesStore> preferences =
        std::make_unique<PreferencesStore>(defaults, [](AppearanceMode) {});
    FakeChooser chooser;
    SettingsServices services;
    std::vector<WindowSizePreset> resized;

    SettingsFixture() {
        services.preferences = preferences.get();
        services.defaults = &defaults;
        services.chooser = &chooser;
        // Captures this, so the fixture has to stay where it was made; a copy would still record
        // into the first one.
        services.resizeNoteWindow = [this](WindowSizePreset size) { resized.push_back(size); };
    }

    SettingsView::Pages pages() const { return StandardSettingsPages::over(services); }

    std::unique_ptr<SettingsView> window(SettingsView::Pages pages, std::function<bool()> rules = {}) {
        SettingsView::Inputs inputs;
        inputs.defaults = &defaults;
        inputs.pages = std::move(pages);
        inputs.rulesExist = std::move(rules);
        auto view = std::make_unique<SettingsView>(std::move(inputs));
        view->resize(SettingsView::size);
        return view;
    }
    std::unique_ptr<SettingsView> window() { return window(pages()); }
};

// The first descendant of `root` of type T whose accessible name or text is `name`.
template <typename T>
T* named(QWidget* root, const QString& name) {
    // Searches below root, not root itself, and returns null on no match. The text checks compile
    // just for buttons and labels, since a plain QWidget has no text().
    for (T* widget : root->findChildren<T*>()) {
        if (widget->accessibleName() == name) return widget;
        if constexpr (std::is_base_of_v<QAbstractButton, T>)
            if (widget->text() == name) return widget;
        if constexpr (std::is_base_of_v<QLabel, T>)
            if (widget->text() == name) return widget;
    }
    return nullptr;
}

}  // namespace vantel::test
