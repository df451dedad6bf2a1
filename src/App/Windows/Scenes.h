// The application's scenes: which windows exist, by id, with their titles, default
// sizes and contents, standing where a declarative scene framework would. Opening an id
// builds its window the first time (and again after it was closed, since a closed window
// is freed) or brings the open one forward. A window closed but not yet freed (Qt frees it
// on a later turn) is no longer its scene's: opening its id then waits for it to be gone,
// so a close and an open in one turn (the mail client quit and started again) leave the
// new window on screen, not the old one shown again and freed. An id without a scene (a window this build
// does not have yet) opens nothing and says so in the log.
//
// Main thread only.
#pragma once

#include "App/Windows/AppWindows.h"
#include "Platform/Defaults.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace vantel {

struct SceneDescription {
    QString id;
    QString title;
    // Asked each time a new window is built; none lets the window take its content's size.
    std::function<std::optional<QSize>()> defaultSize;
    // Builds the top-level window (see SceneWindow for wrapping a plain content widget).
    std::function<QWidget*()> makeWindow;
    bool centred = false;
    // The window reopens at the size the user last gave it (kept in the scene defaults).
    bool remembersSize = false;
};

class Scenes final : public QObject {
    Q_OBJECT
public:
    // The private id of the settings window, which has no id of its own.
    static inline const QString settingsID = QStringLiteral("settings");

    // `decorate` runs on every new window before it is shown (the shared menu bar).
    explicit Scenes(std::function<void(QWidget*)> decorate = {}, QObject* parent = nullptr);

    // Where remembered window sizes are kept; without it nothing is remembered.
    void setSizeDefaults(Defaults* defaults) { sizeDefaults_ = defaults; }
    static QString sizeKey(const QString& id) {
        return QStringLiteral("tobrenz.ui.") + id + QStringLiteral(".windowSize");
    }

    void add(SceneDescription scene);
    bool has(const QString& id) const { return scenes_.contains(id); }
    void open(const QString& id, bool activates = true);
    QWidget* window(const QString& id) const;
    // The action AppWindows opens windows with.
    AppWindows::Opener opener();

Q_SIGNALS:
    // A window was asked for that this build does not have.
    void unavailable(const QString& id);
    void windowCreated(const QString& id, QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::optional<QSize> rememberedSize(const QString& id) const;
    static void place(QWidget* window, bool centred);
    static void pullOnScreen(QWidget* window);
    static constexpr const char* pulledOnScreen = "vantelPulledOnScreen";
    static constexpr const char* placedScreen = "vantelPlacedScreen";
    static constexpr const char* remembersSize = "vantelRemembersSize";

    // Closed, and freed on a later turn.
    static bool isClosing(const QWidget* window) { return !window->testAttribute(Qt::WA_DeleteOnClose); }

    Defaults* sizeDefaults_ = nullptr;
    QHash<QString, bool> reopening_;  // id: whether the open activates
    QHash<QString, SceneDescription> scenes_;
    QHash<QString, QPointer<QWidget>> windows_;
    std::function<void(QWidget*)> decorate_;
};

}  // namespace vantel
