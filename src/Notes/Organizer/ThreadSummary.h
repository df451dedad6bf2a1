// A company thread as the thread list shows it.
#pragma once

#include "Support/Clock.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace vantel {

struct ThreadSummary {
    QUuid id;
    QString name;
    std::optional<QString> domain;
    int itemCount = 0;
    std::optional<Clock::WallTime> lastMailDate;

    bool operator==(const ThreadSummary&) const = default;
};

// A thread and the 1-based position of one email in it, oldest first.
struct ThreadPosition {
    ThreadSummary summary;
    int position = 0;

    bool operator==(const ThreadPosition&) const = default;
};

}  // namespace vantel
