/*
 * Implements the clocks and the conversions between stored numbers, calendar times and the clock's
 * 64-bit count of nanoseconds. The optional results are empty where a value does not fit that
 * count, and the clamped form turns such a failure into the nearest end. The manual clock guards
 * its two readings with one mutex, so it can be moved while other threads read it.
 */
#include "Support/Clock.h"

#include <QDateTime>

#include <cmath>
#include <type_traits>

namespace vantel {

std::int64_t Clock::nowMilliseconds() const {
    // Rounded half away from zero, like every other conversion to stored milliseconds.
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now().time_since_epoch()).count();
    // Integer division cuts toward zero, so a negative time is negated, rounded and negated back:
    // 1,500,000 ns gives 2 and -1,500,000 ns gives -2.
    return ns >= 0 ? (ns + 500'000) / 1'000'000 : -((-ns + 500'000) / 1'000'000);
}

Clock& Clock::system() {
    static SystemClock clock;
    return clock;
}

ManualClock::ManualClock(WallTime start) : wall_(start), monotonic_(std::chrono::hours(1)) {}

Clock::WallTime ManualClock::now() const {
    std::lock_guard lock(mutex_);
    return wall_;
}

Clock::MonotonicTime ManualClock::monotonicNow() const {
    std::lock_guard lock(mutex_);
    return monotonic_;
}

// Both readings move by the same span under one lock; setNow() moves the wall time alone, as when
// a user resets the system's clock.
void ManualClock::advance(std::chrono::nanoseconds by) {
    std::lock_guard lock(mutex_);
    wall_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(by);
    monotonic_ += std::chrono::duration_cast<std::chrono::steady_clock::duration>(by);
}

void ManualClock::setNow(WallTime wall) {
    std::lock_guard lock(mutex_);
    wall_ = wall;
}

std::optional<Clock::WallTime> wallTimeOf(std::int64_t seconds, std::int64_t nanoseconds) {
    static_assert(std::is_same_v<Clock::WallTime::duration, std::chrono::nanoseconds>);
    // A fraction of the sign of the seconds, so a time just inside either end does not
    // overflow on the way.
    constexpr std::int64_t second = 1'000'000'000;
    // The clock's minimum is -9,223,372,037 s plus 145,224,192 ns. Those seconds alone would
    // overflow, so they become -9,223,372,036 s and -854,775,808 ns, which multiply and add within
    // range.
    if (seconds < 0 && nanoseconds > 0 && nanoseconds < second) {
        seconds += 1;
        nanoseconds -= second;
    } else if (seconds > 0 && nanoseconds < 0 && nanoseconds > -second) {
        seconds -= 1;
        nanoseconds += second;
    }
    std::int64_t total = 0;
    if (__builtin_mul_overflow(seconds, second, &total) || __builtin_add_overflow(total, nanoseconds, &total))
        return std::nullopt;
    return Clock::WallTime(std::chrono::nanoseconds(total));
}

std::optional<Clock::WallTime> wallTimeOfSeconds(double seconds) {
    static_assert(std::is_same_v<Clock::WallTime::duration, std::chrono::nanoseconds>);
    const double nanoseconds = std::trunc(seconds * 1e9);
    // -2^63 and 2^63 are exact doubles; only values strictly inside convert.
    constexpr double limit = 9223372036854775808.0;
    // -2^63 itself fits an int64 and passes, 2^63 does not. The cast below is undefined outside
    // that range, so NaN, infinities and larger values must leave here.
    if (!std::isfinite(nanoseconds) || nanoseconds < -limit || nanoseconds >= limit) return std::nullopt;
    return Clock::WallTime(std::chrono::nanoseconds(static_cast<std::int64_t>(nanoseconds)));
}

std::optional<Clock::WallTime> wallTimeOfMilliseconds(std::int64_t milliseconds) {
    // Split so the multiplication below stays within the nanoseconds' range check.
    return wallTimeOf(milliseconds / 1000, (milliseconds % 1000) * 1'000'000);
}

Clock::WallTime wallTimeClampedOfMilliseconds(std::int64_t milliseconds) {
    if (const auto time = wallTimeOfMilliseconds(milliseconds)) return *time;
    // The conversion fails only for being out of range, so the sign alone tells which end was
    // passed.
    return milliseconds < 0 ? Clock::WallTime::min() : Clock::WallTime::max();
}

std::optional<Clock::WallTime> wallTimeOf(const QDateTime& moment) {
    if (!moment.isValid()) return std::nullopt;
    return wallTimeOfMilliseconds(moment.toMSecsSinceEpoch());
}

std::optional<Clock::WallTime> wallTimeAdding(Clock::WallTime from, std::chrono::nanoseconds by) {
    static_assert(std::is_same_v<Clock::WallTime::duration, std::chrono::nanoseconds>);
    std::int64_t total = 0;
    if (__builtin_add_overflow(from.time_since_epoch().count(), by.count(), &total)) return std::nullopt;
    return Clock::WallTime(std::chrono::nanoseconds(total));
}

std::int64_t millisecondsFromSeconds(double seconds) {
    return static_cast<std::int64_t>(std::round(seconds * 1000.0));  // std::round: halves away from zero
}

}  // namespace vantel
