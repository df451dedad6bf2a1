// A parsed search-box query: every word must match, and every filter given must hold.
// Words arrive lower-cased from the search syntax.
#pragma once

#include "Notes/Chains/TrackerStatus.h"
#include "Support/Clock.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace vantel {

struct SearchQuery {
    QStringList words;
    std::optional<QString> senderKey;
    std::optional<TrackerStatus> status;
    bool hasReminder = false;
    std::optional<Clock::WallTime> after;
    std::optional<Clock::WallTime> before;

    bool isEmpty() const {
        return words.isEmpty() && !senderKey && !status && !hasReminder && !after && !before;
    }
    bool operator==(const SearchQuery&) const = default;
};

}  // namespace vantel
