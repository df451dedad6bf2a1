// How an item's due date reads today: passed (its day is before today), soon (at most
// seven days away, earlier today included, while the item is not done), due, or none.
#pragma once

#include "Support/Clock.h"

namespace vantel {

struct DeadlineState {
    enum class Case { due, soon, passed, none };

    Case which = Case::none;
    Clock::WallTime date{};  // the item's deadline; unset for none

    static DeadlineState due(Clock::WallTime date) { return {Case::due, date}; }
    static DeadlineState soon(Clock::WallTime date) { return {Case::soon, date}; }
    static DeadlineState passed(Clock::WallTime date) { return {Case::passed, date}; }
    static DeadlineState none() { return {}; }

    bool operator==(const DeadlineState&) const = default;
};

}  // namespace vantel
