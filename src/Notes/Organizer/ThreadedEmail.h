// An email with the company thread it belongs to, if any.
#pragma once

#include "Notes/Organizer/ThreadItem.h"

#include <QUuid>

#include <optional>

namespace vantel {

struct ThreadedEmail {
    std::optional<QUuid> thread;
    ThreadItem item;

    bool operator==(const ThreadedEmail&) const = default;
};

// What places an email in a smart list, read without the rest of its row.
struct ThreadedKey {
    QUuid id;
    std::optional<QUuid> thread;
    std::optional<Clock::WallTime> mailDate;
    std::optional<TrackerStatus> status;
    bool tagged = false;
    bool noted = false;  // has a note
};

}  // namespace vantel
