// The stall log: the last 50 times the main thread stopped answering for over a second,
// oldest first, as the file "Stalls.log" holds them: one line per stall, its start in
// UTC ("2025-03-04T09:15:30Z"), a tab, and its length in seconds with one decimal or
// "still stalled" while it lasts (or when the process ended during it).
#pragma once

#include "Support/Clock.h"

#include <QString>

#include <chrono>
#include <optional>
#include <vector>

namespace vantel {

struct StallLog {
    static constexpr std::size_t limit = 50;

    struct Entry {
        Clock::WallTime start;
        std::optional<double> length;  // seconds, rounded to a tenth
        bool operator==(const Entry&) const = default;
    };

    std::vector<Entry> entries;
    bool active = false;  // the last entry is a stall still going on

    // The file's text; malformed lines are skipped, only the last 50 kept, never active.
    static StallLog parse(const QString& text);
    QString text() const;

    // Opens an entry at `lastAnswer` when the main thread has not answered for longer
    // than `threshold` and none is open; true when it did.
    bool tick(Clock::WallTime lastAnswerWall, std::chrono::nanoseconds sinceAnswer,
              std::chrono::nanoseconds threshold);
    // Closes the open entry with its length; true when one was open.
    bool close(std::chrono::nanoseconds length);

    // Halves away from zero, to a tenth of a second.
    static double rounded(std::chrono::nanoseconds length);
    static QString isoTime(Clock::WallTime time);
    static std::optional<Clock::WallTime> parseIsoTime(const QString& text);
};

}  // namespace vantel
