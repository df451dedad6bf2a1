/*
 * Builds the Settings window's widget by wrapping the environment's services in closures. Each
 * call of the function from factory() fills a SettingsServices, hands it to the standard pages,
 * sets the rules and teams pages itself and creates the SettingsView. A service whose part of the
 * environment is absent stays empty, which the pages read as "not offered". The closures hold the
 * environment by reference and look up several of its parts again when they run.
 */
#include "App/Settings/SettingsWindowContent.h"

#include "App/Automation/Views/ShortcutsSettingsTab.h"
#include "App/Environment/AppEnvironment.h"
#include "App/Settings/Views/StandardSettingsPages.h"
#include "App/Shell/WindowGeometry.h"
#include "App/Shell/WindowRegistry.h"
#include "App/Windows/AppWindows.h"
#include "Appearance/Fonts/OwnFont.h"
#include "Appearance/Settings/FileManagerReveal.h"
#include "Appearance/Settings/SettingsChooser.h"
#include "Appearance/Settings/SettingsView.h"
#include "Notes/EmailRules/Views/RulesSettingsTab.h"
#include "Notes/Extras/Views/TemplatesSettingsTab.h"
#include "Notes/Organizer/Views/PresentedSheet.h"
#include "Notes/StoredData/Views/StoredDataView.h"
#include "Notes/Stores/NoteStore.h"
#include "Teams/Views/TeamsSettingsTab.h"
#include "Tracker/Scan/Views/InboxScanControls.h"

#include <QCoroFuture>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

namespace vantel {

namespace {

// Created on first use and kept until the process exits, so the pointer handed to the services
// stays valid for every window.
SystemSettingsChooser& chooser() {
    static SystemSettingsChooser shared;
    return shared;
}

// An empty result means the location could not be determined; AboutSettingsTab then disables its
// button for showing the folder.
QString notesFolder() {
    try {
        return QFileInfo(NoteStore::defaultURL()).absolutePath();
    } catch (const std::exception&) {
        return {};
    }
}

// The Rules page; the editor offers the store's tag names once they have been read.
QWidget* rulesPage(AppEnvironment& env) {
    auto* page = new RulesSettingsTab(env.emailRules(), {}, Announcer::silent());
    if (AppEnvironment::OrganizerActor* actor = env.threads()) {
        // The coroutine takes its inputs as parameters because those are copied into its frame.
        // Captures would belong to the temporary lambda, which is gone before the query finishes.
        // The QPointer lets the page be closed in the meantime.
        [[maybe_unused]] auto reading = [](QPointer<RulesSettingsTab> page,
                                           AppEnvironment::OrganizerActor* actor) -> QCoro::Task<void> {
            // Shared between this coroutine and the store call, which fills the list; it is read
            // here after the call has finished.
            auto names = std::make_shared<QStringList>();
            try {
                QFuture<void> query = actor->call([names](OrganizerStore& store) {
                    for (const TagRecord& tag : store.tags()) names->append(tag.name);
                });
                co_await query;
            } catch (...) {
                co_return;  // the editor then offers no names
            }
            if (page) page->setTagNames(*names);
        }(QPointer<RulesSettingsTab>(page), actor);
    }
    return page;
}

// Where the login item's autostart entry lives.
QString autostartFolder() {
    // The XDG rules ignore a relative path, so it is treated like an unset one. With the home
    // folder /home/ana the result is then /home/ana/.config/autostart.
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart");
}

}  // namespace

void SettingsWindowContent::openAutostartFolder() {
    const QString folder = autostartFolder();
    QDir().mkpath(folder);
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

void SettingsWindowContent::resize(QWidget* note, WindowSizePreset preset) {
    if (!note || !note->isVisible()) return;  // the stored size applies when it next opens
    const QRect frame = note->frameGeometry();
    const QRect content = note->geometry();
    // The space the window frame adds: a frame of 816 by 639 around content of 800 by 600 gives 16
    // by 39.
    const QSizeF chrome(frame.width() - content.width(), frame.height() - content.height());
    const QRectF target = WindowGeometry::frame(QSizeF(size(preset)), QRectF(frame), chrome,
                                                WindowRegistry::shared().screenFrames());
    // setGeometry() places the content without its frame, so the frame's share is taken off each
    // side of the target. QRect::right() is left + width - 1, but the -1 cancels in the
    // difference: with frame left 100 and width 816, content left 108 and width 800, the right
    // margin is 915 - 907 = 8.
    const QMargins decoration(content.left() - frame.left(), content.top() - frame.top(),
                              frame.right() - content.right(), frame.bottom() - content.bottom());
    note->setGeometry(target.toRect().marginsRemoved(decoration));
}

std::function<QWidget*()> SettingsWindowContent::factory(AppEnvironment& env, Hooks hooks) {
    // The hooks are copied, but the chooser and announcer inside them remain plain pointers, so
    // both must outlive this function and the windows it builds.
    return [&env, hooks] {
        SettingsServices services;
        services.preferences = &env.preferences();
        services.defaults = &env.defaults();
        services.chooser = hooks.chooser ? hooks.chooser : &chooser();
        services.loginNotice = [&env]() -> std::optional<QString> {
            return env.presence() ? env.presence()->loginNotice() : std::nullopt;
        };
        services.presenceNotice = [&env]() -> std::optional<QString> {
            return env.presence() ? env.presence()->presenceNotice() : std::nullopt;
        };
        services.openLoginItems = &SettingsWindowContent::openAutostartFolder;
        services.runSetup = hooks.runSetup;
        services.showBackupWindow = hooks.showBackupWindow;
        services.automaticBackupStatus = hooks.automaticBackupStatus;
        // The note window is looked up at the moment a size is chosen, so one opened after
        // Settings is found too. Without the hook resize() gets nullptr and does nothing.
        services.resizeNoteWindow = [noteWindow = hooks.noteWindow](WindowSizePreset preset) {
            resize(noteWindow ? noteWindow() : nullptr, preset);
        };
        services.fontsFolder = OwnFont::defaultFolder();
        if (env.threadRecorder())
            services.forgetEmailsWithoutNotes = [&env] {
                // The recorder outlives any window; Home reloads through its hook.
                ThreadRecorder* recorder = env.threadRecorder();
                if (!recorder) return;
                [[maybe_unused]] auto forgetting = recorder->forgetEmailsWithoutNotes();
            };
        services.localModel = &env.localModel();
        if (env.spotlight())
            services.refreshSpotlight = [&env] {
                if (env.spotlight()) env.spotlight()->refreshNow();
            };
        // "See All…": the stored-data sheet over the Settings window.
        auto owner = std::make_shared<QPointer<QWidget>>();
        // The view does not exist yet, but the pages need this closure to be built. The shared
        // holder is filled once the view is created, and its QPointer turns null when the view is
        // destroyed, so a late call returns early.
        services.showStoredData = [&env, owner] {
            if (!*owner) return;
            StoredDataView::Inputs in;
            in.model = &env.storedData();
            in.rules = &env.emailRules();
            in.preferences = &env.preferences();
            in.refreshIndex = [&env] {
                if (env.spotlight()) env.spotlight()->refreshNow();
            };
            auto* view = new StoredDataView(std::move(in));
            QDialog* sheet = PresentedSheet::present(*owner, view);
            // The sheet is made around the view, so the way to close it can be set only now.
            view->setDismiss([sheet] { sheet->close(); });
        };
        // Without a connection object these three stay empty, and PrivacySettingsTab hides its
        // Outlook row.
        if (env.outlookConnection()) {
            services.outlookConnected = [&env] { return env.outlookConnection()->isConnected(); };
            services.disconnectOutlook = [&env] { return env.outlookConnection()->disconnect(); };
            services.stopBridgeIfUnused = [&env] {
                if (env.bridge()) env.bridge()->stop();
            };
        }
        services.shortcutsSection = [&env, announcer = hooks.announcer]() -> QWidget* {
            return new ShortcutsSettingsTab(env.preferences(), env.hotKeys(),
                                            announcer ? *announcer : Announcer::silent());
        };
        services.scanControls = [&env]() -> QWidget* {
            return new InboxScanControls(env.scanner(), env.preferences());
        };
        services.templatesPage = [&env](bool snippets) -> QWidget* {
            return new TemplatesSettingsTab(snippets ? env.snippets() : env.templates());
        };
        services.shortVersion = QStringLiteral(VANTEL_VERSION);
        services.notesFolder = notesFolder();
        services.homeFolder = QDir::homePath();
        services.showInFileManager = &FileManagerReveal::show;
        services.updates = &env.updates();
        services.openURL = [](const QUrl& url) { QDesktopServices::openUrl(url); };

        SettingsView::Inputs inputs;
        inputs.defaults = &env.defaults();
        // All services must be assigned before this call, since the pages are made from them. The
        // rules and teams entries are set on the resulting map afterwards.
        inputs.pages = StandardSettingsPages::over(services);
        inputs.pages[SettingsTab::rules] = [&env] { return rulesPage(env); };
        inputs.pages[SettingsTab::teams] = [&env]() -> QWidget* {
            TeamsSettingsTab::Inputs teams;
            teams.model = &env.teams();
            teams.sync = env.teamSync();
            teams.server = env.teamsServer();
            teams.needsUpdate = [&env](const QStringList& versions) {
                return env.updates().needsUpdate(versions);
            };
            return new TeamsSettingsTab(std::move(teams));
        };
        inputs.rulesExist = [&env] { return !env.emailRules().rules().isEmpty(); };
        auto* view = new SettingsView(std::move(inputs));
        *owner = view;
        // The view is the receiver in these connections, so Qt drops them when it is destroyed.
        // That matters because the senders belong to the environment, which lives longer than the
        // window.
        QObject::connect(&env.emailRules(), &EmailRulesModel::rulesChanged, view,
                         &SettingsView::rulesChanged);
        if (AppPresenceController* presence = env.presence())
            QObject::connect(presence, &AppPresenceController::loginNoticeChanged, view,
                             &SettingsView::servicesChanged);
        if (OutlookConnection* outlook = env.outlookConnection())
            QObject::connect(outlook, &OutlookConnection::isConnectedChanged, view,
                             &SettingsView::servicesChanged);
        return static_cast<QWidget*>(view);
    };
}

// The page is stored first because the opening call takes no page. If no opener has been set, the
// choice is still stored and no window opens.
void SettingsWindowContent::openAt(SettingsTab tab, Defaults& defaults, AppWindows& windows, bool snippets) {
    SettingsView::show(tab, snippets, defaults);
    if (windows.openSettings()) windows.openSettings()();
}

}  // namespace vantel
