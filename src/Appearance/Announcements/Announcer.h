// Where spoken announcements go. A model or view that must tell a screen-reader user
// about a change the focus did not follow posts a short text here; the desktop side
// (AccessibleAnnouncer) hands it to the accessibility bridge, tests record it.
// Main thread only.
#pragma once

#include <QString>

namespace vantel {

enum class AnnouncementPriority { low, medium, high };

struct Announcement {
    QString text;
    // Low waits behind speech already going on instead of interrupting it.
    AnnouncementPriority priority = AnnouncementPriority::low;

    bool operator==(const Announcement&) const = default;
};

class Announcer {
public:
    virtual ~Announcer() = default;

    // Posts the text at once with low priority, whether or not a screen reader listens.
    void post(const QString& text) { deliver(Announcement{text, AnnouncementPriority::low}); }

    // An announcer that drops everything: for hosts that have no desktop side.
    static Announcer& silent();

protected:
    virtual void deliver(const Announcement& announcement) = 0;
};

}  // namespace vantel
