/*
 * Each object holds a single timer ticket, so scheduling again cancels the earlier wait and only
 * the last text is posted.
 */
#include "Appearance/Announcements/DelayedAnnouncement.h"

namespace vantel {

// The announcer is captured by reference and must outlive this object.
DelayedAnnouncement::DelayedAnnouncement(std::chrono::nanoseconds delay, Announcer& announcer, Timers& timers)
    : DelayedAnnouncement(delay, [&announcer](const QString& text) { announcer.post(text); }, timers) {}

DelayedAnnouncement::DelayedAnnouncement(std::chrono::nanoseconds delay, Post post, Timers& timers)
    : delay_(delay), post_(std::move(post)), timers_(timers) {}

void DelayedAnnouncement::schedule(const QString& text, std::function<void()> posted) {
    task_.cancel();
    // The ticket belongs to this object, so the action never outlives it.
    task_ = timers_.after(delay_, [this, text, posted = std::move(posted)] {
        // Cleared before the callbacks, so a schedule() made from posted keeps its new ticket.
        task_ = TimerTicket();
        if (posted) posted();
        post_(text);
    });
}

void DelayedAnnouncement::cancel() {
    task_.cancel();
}

}  // namespace vantel
