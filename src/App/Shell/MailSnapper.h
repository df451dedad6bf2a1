// Keeps the note window glued to the chosen edge of Mail's main window: 30 ticks a
// second while Mail or this application is in front, one a second otherwise. Moving
// or resizing the note window away pauses snapping for that side until the side
// setting changes. Used on the thread it was made on.
#pragma once

#include "App/Shell/MailSnapGeometry.h"
#include "Appearance/PreferencesStore.h"

#include <QList>
#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>

namespace vantel {

struct MailWindowInfo {
    qint64 number = 0;  // the window system's id of Mail's window
    QRectF frame;
    bool operator==(const MailWindowInfo&) const = default;
};

class MailWindowReading {
public:
    virtual ~MailWindowReading() = default;
    virtual std::optional<MailWindowInfo> mainWindow() = 0;
};

// The note window as the snapper moves it.
class SnappedWindow {
public:
    virtual ~SnappedWindow() = default;
    virtual QRectF frame() const = 0;
    virtual void setFrame(const QRectF& frame) = 0;
    virtual bool isShownNormally() const = 0;  // visible, not minimised, not full screen
    virtual QSizeF minimumSize() const = 0;
    virtual void raiseAbove(qint64 windowNumber) = 0;
    // Tells one note window from the next: a closed window and the one opened after it
    // (the mail client quit and started again) are two windows. 0 where not known.
    virtual quint64 identity() const { return 0; }
};

struct SnapScreen {
    QRectF frame;
    QRectF visible;
};

class MailSnapper final : public QObject {
    Q_OBJECT
public:
    enum class Front { mail, thisApplication, other };

    struct Environment {
        std::function<SnappedWindow*()> noteWindow;  // nullptr when there is none
        std::function<QList<SnapScreen>()> screens;  // the primary first
        std::function<Front()> frontmost;
        // Whether the note window tells the user to open Mail's main menu (Thunderbird's
        // add-on is not connected): it then stands clear of the corner that holds it.
        std::function<bool()> keepsMenuClear;
    };

    MailSnapper(PreferencesStore& preferences, MailWindowReading& reader, Environment environment,
                QObject* parent = nullptr);
    // The side read through `side` at every tick, for a snapper living away from the
    // preferences' thread.
    MailSnapper(std::function<MailSnapSide()> side, MailWindowReading& reader, Environment environment,
                QObject* parent = nullptr);

    // The text under the snapping setting where no window list can be read (Wayland,
    // no display), or nothing where snapping works.
    static std::optional<QString> availabilityNotice(bool windowListAvailable);

    void schedule(bool fast);
    void tick();
    // Forgets the frame last given and the paused side, so the next tick places the note
    // window against Mail's window again (a side chosen anew, or "Snap Back to Mail").
    void resume();
    // Once the note window has just opened: moves it where Mail's window does not cover
    // it and raises it above Mail's, when snapping is off (snapping places it itself).
    // Tried every 100 ms from startPlacing() until it says it is done: false while the
    // note window or Mail's window cannot be read yet, and for placingHold tries after it
    // was placed, in which Mail's window covering it again is undone (with snapping on, a
    // move away is snapped back instead of pausing). A move asked before the placing, by
    // the toolkit (a new window pulled onto the screen by the frame it had before the
    // manager placed it) or by the manager, can land after it.
    void startPlacing() { placingTries_.reset(); }
    bool placeUncovered();
    static constexpr int placingHold = 30;  // 3 s of tries
    // The note window shows another email while Mail's window covers it (the user gave Mail
    // the part of the screen it stands on, or clicked into Mail): raised above Mail's window
    // where it stands, which leaves the keyboard in Mail. Whether it was raised.
    bool raiseIfCovered();

    int interval() const { return timer_.isActive() ? timer_.interval() : 0; }
    std::optional<MailSnapSide> pausedFor() const { return pausedFor_; }

private:
    std::function<MailSnapSide()> side_;
    MailWindowReading& reader_;
    Environment environment_;
    QTimer timer_;
    std::optional<QRectF> lastSet_;
    quint64 lastSetOn_ = 0;  // the identity of the window `lastSet_` was given to
    // A frame asked of the window manager that it has not carried out yet: the window still
    // stands where it stood, which is no move by the user. A busy window manager may take
    // longer than setFrame waits.
    struct Asked {
        QRectF before;
        quint64 on = 0;
        int waited = 0;
    };
    static constexpr int askedPatience = 60;  // ticks before asking again
    std::optional<Asked> asked_;
    std::optional<MailSnapSide> pausedFor_;
    MailSnapSide lastSide_ = MailSnapSide::off;
    // The note window moved clear of Mail's menu while snapping is off: once, so that the
    // user may put it back.
    std::optional<quint64> menuClearedOn_;
    std::optional<int> placingTries_;  // since the note window was placed

    bool holdsPlacing() const { return placingTries_ && *placingTries_ <= placingHold; }
    bool keepsMenuClear() const { return environment_.keepsMenuClear && environment_.keepsMenuClear(); }
    void clearMenuOnce();
};

}  // namespace vantel
