// Snapping beside the mail client off the main thread. The snapper and its X11 reads
// (the mail client's window list, the screen, the note window's frame) run on a thread
// of their own, with a connection of their own, so the 30 reads a second while the mail
// client is in front never hold up the event loop. The main thread hands over what only
// it knows, each as a plain value: the side chosen, the note window's X window id, the
// mail client's process and which application is in front. Setup's window, while it is
// open, is brought forward over a mail window that has just opened, which would hide the
// step it shows.
//
// Created and destroyed on the main thread; the setters are called there.
#pragma once

#include "App/Shell/MailSnapper.h"

#include <QByteArray>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

namespace vantel {

class SnappingThread final {
public:
    // The session's display, or a named one (":5") for tests.
    explicit SnappingThread(QByteArray display = {});
    ~SnappingThread();
    SnappingThread(const SnappingThread&) = delete;
    SnappingThread& operator=(const SnappingThread&) = delete;

    void setSide(MailSnapSide side) { side_.store(static_cast<int>(side)); }
    void setNoteWindow(std::optional<std::uint32_t> window) { note_.store(window.value_or(0)); }
    void setMailProcess(std::optional<qint64> pid) { mailPID_.store(pid.value_or(-1)); }
    void setFront(MailSnapper::Front front) { front_.store(static_cast<int>(front)); }
    void setKeepsMenuClear(bool clear) { menuClear_.store(clear); }
    void setSetupWindow(std::optional<std::uint32_t> window) { setup_.store(window.value_or(0)); }
    // MailSnapper::resume() on the snapping thread.
    void resume();
    // MailSnapper::placeUncovered() on the snapping thread, tried for up to 20 seconds
    // while the note window or Mail's window is not there to read yet (a mail client
    // shows its window some seconds after its process starts), and held a few seconds
    // once placed.
    void placeUncovered();
    // MailSnapper::raiseIfCovered() on the snapping thread.
    void raiseOverMail();

private:
    class Worker;

    std::atomic<int> side_{static_cast<int>(MailSnapSide::off)};
    std::atomic<std::uint32_t> note_{0};
    std::atomic<qint64> mailPID_{-1};
    std::atomic<int> front_{static_cast<int>(MailSnapper::Front::other)};
    std::atomic<bool> menuClear_{false};
    std::atomic<std::uint32_t> setup_{0};
    QByteArray display_;
    QThread thread_;
    Worker* worker_ = nullptr;  // lives on thread_
};

}  // namespace vantel
