// Throughput of the exact probability's sweep.
//
// Overlapping/n: n events over 16 variables, event i in [0.05 i, 0.05 i + 3], so that all n
// are open at once from 0.05 (n - 1) to 3 and the sweep cuts the axis into 2n - 1 segments.
// Every event has two rules, like the simulation benchmark's: if v then w and not v; if v and
// w then not w (v = i mod 16, w = i + 5 mod 16); the initial state makes every fourth
// variable true, and the goal, every variable true, is never reached, so that no mass leaves
// the sweep early. SameInterval/n: the same events all in [0, 1], one segment where every
// event is pending in every step.
//
// Counters: carried states (expanded over the whole sweep), the peak held at once, carried
// states per second, and the masses they carried per second (a state carries one for every
// number of its segment's events that can come before it); the second argument is the
// threads, 1 or 0 for one a core.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <iostream>
#include <string>

#include "InstanceBuilders.h"
#include "tempora/exact/ExactProbability.h"

namespace {

using tempora::testing::numbered;

tempora::TemporalInstance makeOverlapping(int numOfEvents, bool sameInterval) {
    tempora::TemporalInstance instance;
    for (std::uint16_t id = 0; id < 16; ++id) {
        const std::string name = numbered("v", id);
        instance.mapVarNameToVarId[name] = id;
        instance.mapVarIdToVarName[id] = name;
    }
    for (int i = 0; i < numOfEvents; ++i) {
        const auto v = static_cast<std::uint16_t>(i % 16);
        const auto w = static_cast<std::uint16_t>((i + 5) % 16);
        tempora::Event event;
        event.setName(numbered("e", i));
        // Each bound the double nearest its decimal (i / 20, not 0.05 * i), as a description
        // would give it: the sweep refuses bounds no exact axis of decimals holds.
        const double earliest = sameInterval ? 0.0 : i / 20.0;
        event.setTimeInterval(earliest, sameInterval ? 1.0 : (i + 60) / 20.0);
        tempora::CausalRule first;
        first.setRule({v}, {}, {w}, {v}, std::cout);
        tempora::CausalRule second;
        second.setRule({v, w}, {}, {}, {w}, std::cout);
        event.addCausalRule(first);
        event.addCausalRule(second);
        instance.vectOfEvents.push_back(event);
    }
    instance.initialState.setVariablesTrue({0, 4, 8, 12}, std::cout);
    instance.goal.setConditions({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, {}, std::cout);
    return instance;
}

void runSweep(benchmark::State& state, bool sameInterval) {
    const tempora::TemporalInstance instance = makeOverlapping(static_cast<int>(state.range(0)), sameInterval);
    tempora::ExactRequest request;
    request.threads = static_cast<unsigned>(state.range(1));
    tempora::ExactResult result;
    std::uint64_t carried = 0;
    std::uint64_t masses = 0;
    for (auto _ : state) {
        result = tempora::exactGoalProbability(instance, request);
        carried += result.work.carriedStates;
        masses += result.work.carriedMasses;
        benchmark::DoNotOptimize(result.probability);
    }
    if (result.status != tempora::ExactStatus::done) {
        state.SkipWithError("the sweep did not end");
        return;
    }
    state.counters["carried"] = static_cast<double>(result.work.carriedStates);
    state.counters["peak"] = static_cast<double>(result.work.peakStates);
    state.counters["threads"] = static_cast<double>(result.work.threads);
    state.counters["carried_per_second"] =
        benchmark::Counter(static_cast<double>(carried), benchmark::Counter::kIsRate);
    state.counters["masses_per_second"] = benchmark::Counter(static_cast<double>(masses), benchmark::Counter::kIsRate);
}

void Overlapping(benchmark::State& state) { runSweep(state, false); }
void SameInterval(benchmark::State& state) { runSweep(state, true); }

BENCHMARK(Overlapping)->ArgsProduct({{8, 12, 16}, {1, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SameInterval)->ArgsProduct({{8, 12, 16}, {1, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
