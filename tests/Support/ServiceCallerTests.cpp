/*
 * Calls a Store owned by an Actor through ActorServiceCaller and waits for each task with await,
 * checking that results arrive without a copy, exceptions keep their type and a call after close()
 * fails.
 */
#include "AwaitTask.h"
#include "Support/ServiceCaller.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace vantel;
using vantel::test::await;

namespace {

struct Store {
    int value = 7;
};

// Counts its copies: a result should reach the caller without one.
struct Counted {
    // Shared by copies and handed on by a move, so the final object holds the whole count; a
    // moved-from Counted has no counter and must not be copied.
    std::shared_ptr<int> copies = std::make_shared<int>(0);
    Counted() = default;
    Counted(const Counted& other) : copies(other.copies) { ++*copies; }
    Counted(Counted&&) = default;
    Counted& operator=(const Counted& other) {
        copies = other.copies;
        ++*copies;
        return *this;
    }
    Counted& operator=(Counted&&) = default;
};

}  // namespace

TEST(ServiceCaller, ResultsAreMovedToTheCallerAndFailuresRethrown) {
    Actor<Store> actor([] { return std::make_unique<Store>(); });
    ActorServiceCaller<Store&, Store> caller(actor);

    EXPECT_EQ(await(caller.call([](Store& store) { return store.value; })), 7);
    const Counted counted = await(caller.call([](Store&) { return Counted(); }));
    EXPECT_EQ(*counted.copies, 0) << "a large list was held twice while it was copied out";
    // A unique_ptr cannot be copied, so this compiles only if the result is moved all the way.
    const auto owned = await(caller.call([](Store& store) { return std::make_unique<int>(store.value); }));
    EXPECT_EQ(*owned, 7);

    EXPECT_THROW(await(caller.call([](Store&) -> int { throw std::invalid_argument("no"); })),
                 std::invalid_argument);
    EXPECT_THROW(await(caller.call([](Store&) { throw std::invalid_argument("no"); })),
                 std::invalid_argument);
    int ran = 0;
    await(caller.call([&](Store&) { ++ran; }));
    EXPECT_EQ(ran, 1);
    caller.close();
    // An invalid_argument is not a runtime_error, so this failure cannot be mistaken for the ones
    // above.
    EXPECT_THROW(await(caller.call([](Store& store) { return store.value; })), std::runtime_error);
}
