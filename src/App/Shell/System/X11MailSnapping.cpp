/*
 * Gathers what the snapper needs from one X11 connection. Both constructors end in open(), and
 * environment() then hands out callbacks that query the display each time they are called. Those
 * callbacks capture this object, so it must outlive the snapper using them.
 */
#include "App/Shell/System/X11MailSnapping.h"

#include <QCoreApplication>

namespace vantel {

X11MailSnapping::X11MailSnapping(ProcessID mailPID, WindowID noteWindow)
    : mailPID_(std::move(mailPID)), noteWindowID_(std::move(noteWindow)) {
    open(X11Connection::forSession());
}

X11MailSnapping::X11MailSnapping(const QByteArray& display, ProcessID mailPID, WindowID noteWindow)
    : mailPID_(std::move(mailPID)), noteWindowID_(std::move(noteWindow)) {
    open(X11Connection::connect(display));
}

void X11MailSnapping::open(std::unique_ptr<X11Connection> connection) {
    connection_ = std::move(connection);
    if (connection_) windows_ = std::make_unique<EwmhWindows>(*connection_);
    // Built even without a display, with a null pointer, because reader() dereferences it
    // unconditionally.
    reader_ = std::make_unique<EwmhMailWindowReader>(windows_.get(), mailPID_);
}

MailSnapper::Environment X11MailSnapping::environment() {
    return {
        [this] { return noteWindow(); },
        [this] {
            if (!windows_) return QList<SnapScreen>{};
            return QList<SnapScreen>{{QRectF(windows_->rootGeometry()), QRectF(windows_->workArea())}};
        },
        [this] { return frontmost(); },
        {},
    };
}

SnappedWindow* X11MailSnapping::noteWindow() {
    const std::optional<std::uint32_t> id = windows_ && noteWindowID_ ? noteWindowID_() : std::nullopt;
    if (!id) {
        note_.reset();
        return nullptr;
    }
    // The wrapper is reused while the id stays the same; a new id replaces it, which ends the
    // pointer returned earlier.
    if (!note_ || note_->window() != *id) note_ = std::make_unique<X11SnappedWindow>(*windows_, *id);
    return note_.get();
}

MailSnapper::Front X11MailSnapping::frontmost() {
    const std::optional<qint64> active = windows_ ? windows_->activeProcessID() : std::nullopt;
    if (!active) return MailSnapper::Front::other;
    if (*active == QCoreApplication::applicationPid()) return MailSnapper::Front::thisApplication;
    // Here active holds a value, so an unknown Mail process never matches it.
    if (mailPID_ && active == mailPID_()) return MailSnapper::Front::mail;
    return MailSnapper::Front::other;
}

}  // namespace vantel
