/*
 * Turns a screen name from the command line into steps on Home's model, the demo settings and the
 * window openers. openWhenReady() waits for the demo data and hands over to open(), which sets
 * state first and asks for a window last, so the window opens on the state already chosen. Absent
 * targets are skipped one by one, so a name can take partial effect.
 */
#include "App/Demo/DemoScreens.h"

#include "App/Demo/DemoSeeding.h"
#include "App/Windows/AppWindows.h"
#include "Platform/Defaults.h"

#include <QCoroFuture>

namespace vantel {

namespace {

void openWindow(const DemoScreens::Targets& targets, const QString& id) {
    if (targets.windows && targets.windows->open()) targets.windows->open()(id, true);
}

}  // namespace

const QStringList& DemoScreens::settingsPages() {
    static const QStringList pages{QStringLiteral("general"), QStringLiteral("appearance"),
                                   QStringLiteral("writing"), QStringLiteral("rules"),
                                   QStringLiteral("data"),    QStringLiteral("teams"),
                                   QStringLiteral("account")};
    return pages;
}

// Returns the argument after the first exact match of the flag. The loop stops one short of the
// end, so a flag in last place gives nullopt and arguments[i + 1] stays in range.
std::optional<QString> DemoScreens::requested(const QStringList& arguments) {
    const QString flag = QLatin1Char('-') + screenKey;
    for (qsizetype i = 0; i + 1 < arguments.size(); ++i)
        if (arguments[i] == flag) return arguments[i + 1];
    return std::nullopt;
}

QCoro::Task<void> DemoScreens::open(QString name, Targets targets) {
    static const QHash<QString, QString> pages{
        {QStringLiteral("today"), QStringLiteral("today")},
        {QStringLiteral("waiting"), QStringLiteral("waiting")},
        {QStringLiteral("pinned"), QStringLiteral("pinned")},
        {QStringLiteral("companies"), QStringLiteral("threads")},
        {QStringLiteral("tracker"), QStringLiteral("tracker")},
        {QStringLiteral("tracker-item"), QStringLiteral("tracker")},
    };
    static const QHash<QString, DemoHome::Flag> flags{
        {QStringLiteral("palette"), DemoHome::Flag::showingPalette},
        {QStringLiteral("customize-today"), DemoHome::Flag::customizingToday},
        {QStringLiteral("edit-sidebar"), DemoHome::Flag::editingSidebar},
    };
    DemoHome* home = targets.home;
    if (pages.contains(name)) {
        const QString page = pages.value(name);
        if (home && home->section() != page) home->setSection(page);
        // "tracker-item" shares the page of "tracker" and adds this one step. The selection is
        // awaited so that it is made before the window is asked to open.
        if (home && name == QStringLiteral("tracker-item")) {
            auto selecting = home->selectFirstTrackerItem();
            co_await selecting;
        }
        openWindow(targets, AppWindows::homeID);
    } else if (flags.contains(name)) {
        const DemoHome::Flag flag = flags.value(name);
        if (home && !home->flag(flag)) home->setFlag(flag);
        openWindow(targets, AppWindows::homeID);
    } else if (name == QStringLiteral("company")) {
        if (home) {
            auto showing = home->showCompany(DemoSeeding::threadCompanies().first());
            co_await showing;
        }
        openWindow(targets, AppWindows::homeID);
    } else if (name == QStringLiteral("setup")) {
        openWindow(targets, AppWindows::setupID);
    } else if (name == QStringLiteral("diagnostics")) {
        openWindow(targets, AppWindows::diagnosticsID);
    } else if (name == QStringLiteral("backup")) {
        if (targets.showBackup) targets.showBackup();
    } else if (name.startsWith(QStringLiteral("settings-"))) {
        // The prefix "settings-" is nine characters long, so "settings-data" leaves "data". The
        // check comes before anything is written, so an unknown page neither replaces the stored
        // tab nor opens the window.
        const QString page = name.mid(9);
        if (!settingsPages().contains(page)) co_return;
        if (targets.demoDefaults) {
            targets.demoDefaults->set(settingsTabKey, page);
            if (page == QStringLiteral("writing")) targets.demoDefaults->set(settingsSnippetsKey, false);
        }
        if (targets.windows && targets.windows->openSettings()) targets.windows->openSettings()();
    }
}

// Targets is copied into the coroutine, but its pointers own nothing: the windows, defaults and
// Home model have to live until the wait and the opening are over.
QCoro::Task<void> DemoScreens::openWhenReady(QFuture<void> ready, QString name, Targets targets) {
    if (!ready.isFinished()) co_await ready;
    auto opening = open(std::move(name), targets);
    co_await opening;
}

}  // namespace vantel
