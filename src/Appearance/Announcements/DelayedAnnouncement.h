// Speaks a text after a short delay; a newer text scheduled before that replaces the
// older one, so a burst of state changes is heard once, as its last state. One per
// place that announces (the note window keeps one for the life of its view).
// Main thread only. Destroying it drops the pending text unspoken.
#pragma once

#include "Appearance/Announcements/Announcer.h"
#include "Support/Timers.h"

#include <chrono>
#include <functional>

namespace vantel {

class DelayedAnnouncement {
public:
    using Post = std::function<void(const QString&)>;

    static constexpr std::chrono::milliseconds noteWindowDelay{400};

    // Posts through the announcer.
    DelayedAnnouncement(std::chrono::nanoseconds delay, Announcer& announcer,
                        Timers& timers = Timers::system());
    DelayedAnnouncement(std::chrono::nanoseconds delay, Post post, Timers& timers = Timers::system());
    DelayedAnnouncement(const DelayedAnnouncement&) = delete;
    DelayedAnnouncement& operator=(const DelayedAnnouncement&) = delete;

    // Replaces any pending text. When the delay is over, runs `posted` (if given) and
    // then posts the text.
    void schedule(const QString& text, std::function<void()> posted = nullptr);
    void cancel();
    bool isPending() const { return task_.isPending(); }

private:
    std::chrono::nanoseconds delay_;
    Post post_;
    Timers& timers_;
    TimerTicket task_;
};

}  // namespace vantel
