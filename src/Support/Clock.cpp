#include "Support/Clock.h"

#include <cmath>

namespace vantel {

std::int64_t Clock::nowMilliseconds() const {
    // Rounded half away from zero, like every other conversion to stored milliseconds.
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now().time_since_epoch()).count();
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

void ManualClock::advance(std::chrono::nanoseconds by) {
    std::lock_guard lock(mutex_);
    wall_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(by);
    monotonic_ += std::chrono::duration_cast<std::chrono::steady_clock::duration>(by);
}

void ManualClock::setNow(WallTime wall) {
    std::lock_guard lock(mutex_);
    wall_ = wall;
}

std::int64_t millisecondsFromSeconds(double seconds) {
    return static_cast<std::int64_t>(std::round(seconds * 1000.0));  // std::round: halves away from zero
}

}  // namespace vantel
