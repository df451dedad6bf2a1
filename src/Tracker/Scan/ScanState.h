// What the inbox scanner is doing, as its views show it.
#pragma once

#include <QString>

#include <optional>

namespace vantel {

struct ScanState {
    enum class Case { scanning, paused, finished, idle, counting };

    Case which = Case::idle;
    int done = 0;                   // scanning
    int total = 0;                  // scanning
    std::optional<QString> reason;  // paused; none when the user paused
    int filed = 0;                  // finished

    static ScanState scanning(int done, int total) { return {Case::scanning, done, total, {}, 0}; }
    static ScanState paused(std::optional<QString> reason = {}) {
        return {Case::paused, 0, 0, std::move(reason), 0};
    }
    static ScanState finished(int filed) { return {Case::finished, 0, 0, {}, filed}; }
    static ScanState idle() { return {}; }
    static ScanState counting() { return {Case::counting, 0, 0, {}, 0}; }

    bool isActive() const { return which == Case::counting || which == Case::scanning; }
    bool operator==(const ScanState&) const = default;
};

}  // namespace vantel
