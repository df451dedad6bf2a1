// A timer source for tests: time stands still until advance(), which fires every due
// action in the order of its due time (ties in the order they were started), including
// actions started by the ones that fire.
#pragma once

#include "Support/Timers.h"

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace vantel {

class ManualTimers final : public Timers {
public:
    TimerTicket after(std::chrono::nanoseconds delay, std::function<void()> action) override;
    void advance(std::chrono::nanoseconds by);
    std::chrono::nanoseconds elapsed() const { return now_; }
    // Delays started and neither fired nor cancelled.
    int pendingCount() const;

private:
    struct Entry {
        std::chrono::nanoseconds due;
        long sequence;
        std::shared_ptr<TimerTicket::State> state;
    };
    std::chrono::nanoseconds now_{0};
    long sequence_ = 0;
    std::vector<Entry> entries_;
};

}  // namespace vantel
