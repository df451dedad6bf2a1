// Opens, shows and closes the application's windows by id. Every part that wants a
// window on screen asks here instead of holding window objects itself. Requests made
// before the scenes can open windows wait in a queue (each id once) and are opened on
// the next turn of the event loop after the scenes hand over their opener.
//
// Main thread only. One object serves the process; the environment's builder owns it.
#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace vantel {

class AppPresenceController;
class Defaults;
class NoteEditorModel;

class AppWindows final : public QObject {
    Q_OBJECT
public:
    static inline const QString mainID = QStringLiteral("main");
    static inline const QString homeID = QStringLiteral("home");
    static inline const QString setupID = QStringLiteral("setup");
    static inline const QString diagnosticsID = QStringLiteral("diagnostics");
    static inline const QString inspectorKey = QStringLiteral("noteShowsInspector");
    // The content width the inspector needs beside the note.
    static constexpr int inspectorContentWidth = 641;
    // Set on a window while the application itself closes it (not the user).
    static constexpr const char* closingByApplication = "vantelClosingByApplication";

    // Opens a window by id; `activates` is false only for the quiet note window.
    using Opener = std::function<void(const QString& id, bool activates)>;

    // What the windows read of the running application; every member may be empty.
    struct Hooks {
        std::function<NoteEditorModel*()> editor;
        std::function<AppPresenceController*()> presence;
        // The note window as the window registry holds it.
        std::function<QWidget*()> noteWindow;
        std::function<void()> followMail;
        // The backup window and whether it has work in progress.
        std::function<QWidget*()> backupWindow;
        std::function<bool()> backupHasWorkInProgress;
    };

    // `sceneDefaults` holds the stored view settings (the demo suite in demo mode).
    AppWindows(Defaults& sceneDefaults, Hooks hooks, QObject* parent = nullptr);

    void setOpener(Opener opener);
    const Opener& open() const { return open_; }
    void setOpenSettings(std::function<void()> action) { openSettings_ = std::move(action); }
    const std::function<void()>& openSettings() const { return openSettings_; }
    void setHomeWindow(QWidget* window) { homeWindow_ = window; }
    QWidget* homeWindow() const { return homeWindow_; }
    const QStringList& pending() const { return pending_; }

    void show(const QString& id);
    void showSearch();
    void toggleNoteInspector();
    void redrawColours();
    void closeWindows();
    void showNoteQuietly();

    // The note window's frame widened so its content is at least the inspector width,
    // kept on the screen's visible area; nothing when it is wide enough already.
    static std::optional<QRect> widenedForInspector(const QRect& frame, int contentWidth,
                                                    const std::optional<QRect>& visibleScreen);

private:
    static void bringForwardQuietly(QWidget* window);
    static void closeByApplication(QWidget* window);

    Defaults& sceneDefaults_;
    Hooks hooks_;
    Opener open_;
    std::function<void()> openSettings_;
    QPointer<QWidget> homeWindow_;
    QStringList pending_;
};

}  // namespace vantel
