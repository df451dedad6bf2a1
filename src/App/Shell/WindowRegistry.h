// How the application finds its note window and keeps it on a screen. The registry
// follows the note window weakly, gives it its look each time it is registered and
// moves a window whose remembered frame lies off screen back onto one, once per
// window object. Main thread only; the note window's content registers its window on
// the turn of the event loop after it was attached to it.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSizeF>

#include <functional>

namespace vantel {

class WindowRegistry {
public:
    // The note window as the registry handles it.
    class Window {
    public:
        virtual ~Window() = default;
        virtual QRectF frame() const = 0;
        virtual void setFrame(const QRectF& frame) = 0;  // with display, without animation
        // The theme's window colour and a hidden title.
        virtual void applyLook() = 0;
    };
    // The visible frames of the screens (panels excluded), the primary first.
    using ScreenFrames = std::function<QList<QRectF>()>;

    static constexpr QSizeF minimumSize{380, 340};

    static WindowRegistry& shared();
    explicit WindowRegistry(ScreenFrames screens = systemScreenFrames);

    // `object` is the window's own object: the registry forgets the window when it is
    // freed, and checks the frame of each window object only once.
    void registerWindow(Window& window, QObject& object);
    // The registered note window, or nullptr before the first one and after it was freed.
    Window* window() const;
    QList<QRectF> screenFrames() const { return screens_(); }

    static QList<QRectF> systemScreenFrames();

private:
    ScreenFrames screens_;
    QPointer<QObject> object_;
    Window* window_ = nullptr;
    QPointer<QObject> repaired_;
};

}  // namespace vantel
