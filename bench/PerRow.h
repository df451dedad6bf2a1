// Whether a pass over rows costs the same per row at every size: the work and a floor that
// touches the same memory are timed in turns in one run, and each one's cost per row is
// reported with their ratio. When both per-row costs grow with the rows but the ratio stays
// put, the growth is the inputs outgrowing the caches, not the work.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

namespace vantel {

// `beforeWork` and `beforeFloor` run untimed before each side: a write the work is the pass
// after, or caches emptied for a cold run.
template <typename BeforeWork, typename Work, typename BeforeFloor, typename Floor>
void perRow(benchmark::State& state, std::int64_t rows, BeforeWork beforeWork, Work work,
            BeforeFloor beforeFloor, Floor floor) {
    using Clock = std::chrono::steady_clock;
    std::chrono::duration<double> worked{}, floored{};
    for (auto _ : state) {
        beforeWork();
        const auto start = Clock::now();
        work();
        const auto middle = Clock::now();
        beforeFloor();
        const auto floorStart = Clock::now();
        floor();
        const auto end = Clock::now();
        worked += middle - start;
        floored += end - floorStart;
        state.SetIterationTime(std::chrono::duration<double>(middle - start).count());
    }
    const double perIteration = double(state.iterations()) * double(rows);
    state.counters["ns_per_row"] = worked.count() * 1e9 / perIteration;
    state.counters["floor_ns_per_row"] = floored.count() * 1e9 / perIteration;
    state.counters["over_floor"] = worked.count() / floored.count();
}

template <typename Work, typename Floor>
void perRow(benchmark::State& state, std::int64_t rows, Work work, Floor floor) {
    perRow(state, rows, [] {}, work, [] {}, floor);
}

}  // namespace vantel
