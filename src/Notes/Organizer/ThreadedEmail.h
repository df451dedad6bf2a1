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

}  // namespace vantel
