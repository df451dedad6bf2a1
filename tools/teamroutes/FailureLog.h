// Tells a failure once, then how often it came again, instead of a line for each request:
// a database that is down, or a disk that is full, would otherwise fill the log.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace vantel {

class FailureLog {
public:
    using Clock = std::chrono::steady_clock;

    explicit FailureLog(std::function<void(const std::string&)> log,
                        Clock::duration interval = std::chrono::minutes(1));

    // A failure of a kind, in words: told the first time; after that counted, and the count
    // told with the words at most once an interval (when the next one comes).
    void failed(const std::string& kind, const std::string& text);
    // The kind works again: told, with how often it failed since last told, if it had failed.
    void recovered(const std::string& kind, const std::string& text);

private:
    struct Run {
        std::string text;
        std::int64_t untold = 0;
        std::int64_t total = 0;
        Clock::time_point told;
    };

    std::function<void(const std::string&)> log_;
    Clock::duration interval_;
    std::mutex mutex_;
    std::map<std::string, Run> runs_;
    std::atomic<bool> any_{false};  // lets the common case (nothing failing) skip the lock
};

}  // namespace vantel
