/*
 * Keeps one run per failing kind: failed() opens or counts it, recovered() closes it with a total.
 * Both settle what to say under the mutex but call the log after releasing it, so a slow log holds
 * up no other thread's counting. Without a log function neither does anything.
 */
#include "FailureLog.h"

namespace vantel {

namespace {

// Kinds kept at most; past it each failure is told on its own line again.
constexpr std::size_t kindLimit = 64;

std::string times(std::int64_t count) {
    return std::to_string(count) + (count == 1 ? " time" : " times");
}

}  // namespace

FailureLog::FailureLog(std::function<void(const std::string&)> log, Clock::duration interval)
    : log_(std::move(log)), interval_(interval) {}

void FailureLog::failed(const std::string& kind, const std::string& text) {
    if (!log_) return;
    const Clock::time_point now = Clock::now();
    std::string line;
    {
        std::lock_guard lock(mutex_);
        const auto found = runs_.find(kind);
        if (found == runs_.end()) {
            if (runs_.size() < kindLimit) {
                runs_.emplace(kind, Run{text, 0, 0, now});
                any_ = true;
            }
            line = text;
        } else {
            Run& run = found->second;
            // This failure is counted before the line is made: told at 0 s, then failing at 10, 20
            // and 70 s, a one-minute interval gives "3 times more" at 70 s.
            ++run.untold;
            ++run.total;
            run.text = text;
            if (now - run.told >= interval_) {
                line = text + " (" + times(run.untold) + " more since last said)";
                run.untold = 0;
                run.told = now;
            }
        }
    }
    if (!line.empty()) log_(line);
}

void FailureLog::recovered(const std::string& kind, const std::string& text) {
    if (!log_ || !any_) return;
    std::int64_t total = 0;
    {
        std::lock_guard lock(mutex_);
        const auto found = runs_.find(kind);
        if (found == runs_.end()) return;
        // The failure that opened the run left total at 0, hence the 1: five failures count 4 and
        // are told as 5.
        total = found->second.total + 1;
        runs_.erase(found);
        any_ = !runs_.empty();
    }
    log_(text + " (it failed " + times(total) + " meanwhile)");
}

}  // namespace vantel
