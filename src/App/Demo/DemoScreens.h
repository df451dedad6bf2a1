// Opening a named demo screen once the demo data is in place ("-VantelDemoScreen NAME").
// Names match exactly; an unknown name, or "settings-" with a page that does not exist,
// changes nothing. Home's screens set Home's page or flag (only when it differs) and then
// open the Home window; windows open only when a scene has handed over its opener.
//
// Main thread only.
#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace vantel {

class AppWindows;
class Defaults;

// What the demo screens need of the Home window's model; absent until Home exists.
class DemoHome {
public:
    enum class Flag { showingPalette, customizingToday, editingSidebar };

    virtual ~DemoHome() = default;
    // Home's sections by their raw names: "today", "waiting", "pinned", "threads", "tracker", ...
    virtual QString section() const = 0;
    virtual void setSection(const QString& section) = 0;
    virtual bool flag(Flag flag) const = 0;
    virtual void setFlag(Flag flag) = 0;
    // Opens the first company thread of that name; nothing when there is none.
    virtual QCoro::Task<void> showCompany(const QString& name) = 0;
    // Selects the first item of the first company group of the tracker, or none.
    virtual QCoro::Task<void> selectFirstTrackerItem() = 0;
};

class DemoScreens {
public:
    static inline const QString screenKey = QStringLiteral("VantelDemoScreen");
    static inline const QString settingsTabKey = QStringLiteral("tobrenz.ui.settings.tab");
    static inline const QString settingsSnippetsKey = QStringLiteral("tobrenz.ui.settings.snippets");

    struct Targets {
        AppWindows* windows = nullptr;
        Defaults* demoDefaults = nullptr;  // the settings page goes here
        DemoHome* home = nullptr;
        std::function<void()> showBackup;  // the backup window, once it exists
    };

    // The settings pages by raw value.
    static const QStringList& settingsPages();
    // The screen named on the command line ("-VantelDemoScreen NAME"), if any.
    static std::optional<QString> requested(const QStringList& arguments);

    static QCoro::Task<void> open(QString name, Targets targets);
    // open() once `ready` (the seeding and the reloads after it) has finished.
    static QCoro::Task<void> openWhenReady(QFuture<void> ready, QString name, Targets targets);
};

}  // namespace vantel
