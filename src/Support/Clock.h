// The one source of "now". Models and stores take a Clock so tests never sleep:
// ManualClock only moves when told.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

class QDateTime;

namespace vantel {

class Clock {
public:
    using WallTime = std::chrono::system_clock::time_point;
    using MonotonicTime = std::chrono::steady_clock::time_point;

    virtual ~Clock() = default;
    virtual WallTime now() const = 0;
    virtual MonotonicTime monotonicNow() const = 0;

    // Milliseconds since 1970, the stored form of every time but reminder times.
    std::int64_t nowMilliseconds() const;

    static Clock& system();
};

class SystemClock final : public Clock {
public:
    WallTime now() const override { return std::chrono::system_clock::now(); }
    MonotonicTime monotonicNow() const override { return std::chrono::steady_clock::now(); }
};

// A clock for tests: starts at a given wall time and moves only through advance().
class ManualClock final : public Clock {
public:
    explicit ManualClock(WallTime start = WallTime(std::chrono::seconds(1'700'000'000)));
    WallTime now() const override;
    MonotonicTime monotonicNow() const override;
    void advance(std::chrono::nanoseconds by);
    void setNow(WallTime wall);

private:
    mutable std::mutex mutex_;
    WallTime wall_;
    MonotonicTime monotonic_;
};

// The wall time of whole seconds since 1970 plus nanoseconds, or none when the clock
// cannot hold it (its nanoseconds end in 1677 and 2262). Computed with checked
// arithmetic, so any input is safe.
std::optional<Clock::WallTime> wallTimeOf(std::int64_t seconds, std::int64_t nanoseconds = 0);
// The same for seconds with a fraction (truncated to whole nanoseconds); none for
// values that are not finite or out of the clock's range.
std::optional<Clock::WallTime> wallTimeOfSeconds(double seconds);

// Milliseconds since 1970 as the clock's time, or none outside its range.
std::optional<Clock::WallTime> wallTimeOfMilliseconds(std::int64_t milliseconds);
// The same, but a time beyond either end of the clock stands at that end: for stored
// times that are always there and only order or stamp things.
Clock::WallTime wallTimeClampedOfMilliseconds(std::int64_t milliseconds);
// A calendar date and time as the clock's time, or none when it is not valid or lies
// outside the clock's range (a year past 2262 is a valid date the clock cannot hold).
// Every conversion from a calendar to the clock goes through here.
std::optional<Clock::WallTime> wallTimeOf(const QDateTime& moment);
// The time `by` later (earlier when negative), or none past either end of the clock.
std::optional<Clock::WallTime> wallTimeAdding(Clock::WallTime from, std::chrono::nanoseconds by);

// Seconds (with fraction) to whole milliseconds, rounding halves away from zero.
std::int64_t millisecondsFromSeconds(double seconds);

}  // namespace vantel
