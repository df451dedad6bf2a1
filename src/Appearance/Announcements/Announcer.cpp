/*
 * Supplies one shared announcer that discards its text, built on the first call and reused
 * afterwards.
 */
#include "Appearance/Announcements/Announcer.h"

namespace vantel {

namespace {
class SilentAnnouncer final : public Announcer {
protected:
    void deliver(const Announcement&) override {}
};
}  // namespace

Announcer& Announcer::silent() {
    static SilentAnnouncer announcer;
    return announcer;
}

}  // namespace vantel
