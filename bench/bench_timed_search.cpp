// The timed search beside the untimed one on the same whole-space instances (no state
// satisfies the goal, so both explore every node they can reach):
//   untimed  searchPlan as shipped (the exploration by layers racing the depth-first search);
//   timed    searchTimedPlan: the beginnings of runs, layer by layer, with exact earliest times.
//
// Instances:
//   overlapping16  bench/overlapping16.txt: 16 events over one interval, three rules each,
//                  9 variables;
//   shared/n       n events sharing [0, 10], one rule each making variable i mod 16 true;
//   staggered/n    n events in [i, i + 4], so that the earliest times matter, one rule each
//                  making variable i mod 16 true;
//   mixed/m        as in bench_search.cpp: a chain of 12 events in unit intervals, each with
//                  two rules (variable i mod 4 true, or false), and m events over the whole
//                  span, each making variable 4 + j mod 11 true.
//
// Counters: nodes (stored by the search), nodes_per_second, and alloc_bytes, the peak of the
// bytes live in operator new during one search less those live before it (usable block
// sizes, counted by bench/CountingAllocator.cpp).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "CountingAllocator.h"
#include "InstanceBuilders.h"
#include "tempora/planner/SearchPlan.h"
#include "tempora/planner/TimedSearch.h"

namespace {

using tempora::TemporalInstance;
using tempora::testing::numbered;

TemporalInstance withEvents(int n, double spacing, double length) {
    TemporalInstance instance;
    for (std::uint16_t id = 0; id < tempora::MAX_NUM_OF_VARIABLES; ++id) {
        const std::string name = numbered("v", id);
        instance.mapVarNameToVarId[name] = id;
        instance.mapVarIdToVarName[id] = name;
    }
    for (int i = 0; i < n; ++i) {
        tempora::CausalRule rule;
        rule.setRule({}, {}, {static_cast<std::uint16_t>(i % 16)}, {}, std::cout);
        tempora::Event event;
        event.setName(numbered("E", i));
        event.setTimeInterval(i * spacing, i * spacing + length);
        event.addCausalRule(rule);
        instance.vectOfEvents.push_back(event);
    }
    instance.goal.setConditions({15}, {15}, std::cout);  // never holds
    return instance;
}

TemporalInstance mixed(int m) {
    TemporalInstance instance = withEvents(0, 0.0, 0.0);
    const auto rule = [](std::vector<std::uint16_t> positive, std::vector<std::uint16_t> negative) {
        tempora::CausalRule made;
        made.setRule({}, {}, positive, negative, std::cout);
        return made;
    };
    for (int i = 0; i < 12; ++i) {
        tempora::Event event;
        event.setName(numbered("C", i));
        event.setTimeInterval(i, i + 1.0);
        event.addCausalRule(rule({static_cast<std::uint16_t>(i % 4)}, {}));
        event.addCausalRule(rule({}, {static_cast<std::uint16_t>(i % 4)}));
        instance.vectOfEvents.push_back(event);
    }
    for (int j = 0; j < m; ++j) {
        tempora::Event event;
        event.setName(numbered("F", j));
        event.setTimeInterval(0.0, 12.0);
        event.addCausalRule(rule({static_cast<std::uint16_t>(4 + j % 11)}, {}));
        instance.vectOfEvents.push_back(event);
    }
    return instance;
}

TemporalInstance overlapping16() {
    TemporalInstance instance;
    instance.load(tempora::LoadSource::file(std::string(TEMPORA_SOURCE_DIR) + "/bench/overlapping16.txt"));
    return instance;
}

template <typename Search>
void measure(benchmark::State& state, const TemporalInstance& instance, Search search) {
    std::uint64_t nodes = 0;
    std::size_t allocPeak = 0;
    for (auto _ : state) {
        const std::size_t before = tempora::bench::liveBytes();
        tempora::bench::resetPeak();
        nodes = search(instance);
        allocPeak = tempora::bench::peakBytes() - before;
    }
    state.counters["nodes"] = static_cast<double>(nodes);
    state.counters["nodes_per_second"] =
        benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["alloc_bytes"] = static_cast<double>(allocPeak);
}

std::uint64_t untimed(const TemporalInstance& instance) {
    std::ostringstream out;
    return tempora::searchPlan(instance, tempora::SearchLimits{}, out).nodesStored;
}

std::uint64_t timed(const TemporalInstance& instance) {
    std::ostringstream out;
    return tempora::searchTimedPlan(instance, tempora::SearchLimits{}, out).nodesStored;
}

void BM_Untimed_Overlapping16(benchmark::State& state) { measure(state, overlapping16(), untimed); }
void BM_Timed_Overlapping16(benchmark::State& state) { measure(state, overlapping16(), timed); }
void BM_Untimed_Shared(benchmark::State& state) {
    measure(state, withEvents(static_cast<int>(state.range(0)), 0.0, 10.0), untimed);
}
void BM_Timed_Shared(benchmark::State& state) {
    measure(state, withEvents(static_cast<int>(state.range(0)), 0.0, 10.0), timed);
}
void BM_Untimed_Staggered(benchmark::State& state) {
    measure(state, withEvents(static_cast<int>(state.range(0)), 1.0, 4.0), untimed);
}
void BM_Timed_Staggered(benchmark::State& state) {
    measure(state, withEvents(static_cast<int>(state.range(0)), 1.0, 4.0), timed);
}
void BM_Untimed_Mixed(benchmark::State& state) { measure(state, mixed(static_cast<int>(state.range(0))), untimed); }
void BM_Timed_Mixed(benchmark::State& state) { measure(state, mixed(static_cast<int>(state.range(0))), timed); }

BENCHMARK(BM_Untimed_Overlapping16)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Timed_Overlapping16)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Untimed_Shared)->Arg(16)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Timed_Shared)->Arg(16)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Untimed_Staggered)->Arg(24)->Arg(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Timed_Staggered)->Arg(24)->Arg(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Untimed_Mixed)->Arg(12)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Timed_Mixed)->Arg(12)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
