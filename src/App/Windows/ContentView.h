// The note window (scene "main"): a thin shell around the note editor view. It hands
// the window to the window registry once it is on screen (closing it again when it is
// the launch window of a tray-only start), drives the selection monitor's polling while
// the window is shown, puts Home, Search and Inspector into the toolbar, marks the window
// modified while unsaved work failed to save and disables the note during a restore.
//
// Main thread only. The models it is given outlive the window.
#pragma once

#include <QMainWindow>

#include <functional>

class QAction;

namespace vantel {

class AppPresenceController;
class AppWindows;
class Defaults;
class NoteEditorModel;
class PreferencesStore;
class SelectionMonitor;

class ContentView final : public QMainWindow {
    Q_OBJECT
public:
    struct Environment {
        NoteEditorModel* editor = nullptr;
        PreferencesStore* preferences = nullptr;
        SelectionMonitor* monitor = nullptr;
        // Starts the selection monitor at the environment's pace.
        std::function<void()> followMail;
        std::function<AppPresenceController*()> presence;
        // Where the environment keeps its open-Home action.
        std::function<void(std::function<void()>)> setOpenHomeWindow;
        // The window registry's register(_:).
        std::function<void(QWidget*)> registerWindow;
    };
    // Builds the note editor view inside the given parent.
    using ContentFactory = std::function<QWidget*(QWidget* parent)>;

    ContentView(Environment environment, AppWindows& windows, Defaults& sceneDefaults,
                const ContentFactory& content, QWidget* parent = nullptr);
    ~ContentView() override;

    // The desktop reports another application came to the front; the mail client's
    // coming forward asks for an immediate poll while the window is shown.
    void applicationActivated(const QString& identifier);

    QAction* homeAction() const { return home_; }
    QAction* searchAction() const { return search_; }
    QAction* inspectorAction() const { return inspector_; }
    QWidget* mainView() const { return mainView_; }

    // The window's edited mark: unsaved work whose save failed.
    static bool needsEditedMark(const NoteEditorModel& editor);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void attachToWindow();
    void editorChanged();
    void updateHelpTexts();
    void updateSymbols();
    void pollNow();

    Environment env_;
    AppWindows& windows_;
    Defaults& sceneDefaults_;
    QWidget* mainView_;
    QAction* home_ = nullptr;
    QAction* search_ = nullptr;
    QAction* inspector_ = nullptr;
    bool editedMark_ = false;
    bool attached_ = false;
};

}  // namespace vantel
