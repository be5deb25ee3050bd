// Throughput of the simulation runs.
//
// Every event has two rules over 16 variables and the goal cannot be reached, so every run
// plays all its events.
//
// QuietRuns: 100,000 quiet runs of a 50-event instance at scale 100, per iteration. The
// intervals overlap heavily (event i lies in [i mod 10, i mod 10 + 5]), so that redraws are
// frequent.
//
// OldQuietRun, NewQuietRun, SoundQuietRun, EstimateRuns, EstimateSoundRuns: runs per second
// of the summary's quiet runs, see below.
//
// ReportedLargeRun: one reported run, into a discarded stream, of an instance of n events
// where event i lies in [0.37 i, 0.37 i + 20], for n from 500 to 5,000; the time per event
// should stay flat as n grows.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <iostream>
#include <ostream>
#include <streambuf>
#include <string>

#include "CountingAllocator.h"
#include "InstanceBuilders.h"
#include "QuietRun.h"
#include "tempora/simulation/Estimate.h"
#include "tempora/simulation/Simulation.h"

namespace {

using tempora::testing::numbered;

using tempora::CausalRule;
using tempora::Event;
using tempora::RandomSource;
using tempora::SimulationOutcome;
using tempora::TemporalInstance;

// Built here rather than drawn from tests/support/GeneratedInstances.h: the figures are of
// these fixed shapes, the same at every run and of the sizes the benchmarks name.
TemporalInstance makeInstance(int numOfEvents, double spacing, double width) {
    TemporalInstance instance;
    for (std::uint16_t id = 0; id < 16; ++id) {
        const std::string name = numbered("v", id);
        instance.mapVarNameToVarId[name] = id;
        instance.mapVarIdToVarName[id] = name;
    }
    for (int i = 0; i < numOfEvents; ++i) {
        const auto v = static_cast<std::uint16_t>(i % 15);
        const auto w = static_cast<std::uint16_t>((i + 1) % 15);
        Event event;
        event.setName(numbered("e", i));
        const double earliest = spacing > 0 ? spacing * i : i % 10;
        event.setTimeInterval(earliest, earliest + width);
        CausalRule first;
        first.setRule({v}, {}, {w}, {v}, std::cout);
        CausalRule second;
        second.setRule({v, w}, {}, {}, {w}, std::cout);
        event.addCausalRule(first);
        event.addCausalRule(second);
        instance.vectOfEvents.push_back(event);
    }
    instance.initialState.setVariablesTrue({0}, std::cout);
    instance.goal.setConditions({15}, {}, std::cout);  // no rule ever sets variable 15
    return instance;
}

class NullBuffer : public std::streambuf {
protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

void QuietRuns(benchmark::State& state) {
    const TemporalInstance instance = makeInstance(50, 0, 5);
    RandomSource random;
    for (auto _ : state) {
        int accomplished = 0;
        for (int run = 0; run < 100000; ++run) {
            accomplished += tempora::simulateQuietly(instance, 100, random) == SimulationOutcome::goal_accomplished;
        }
        benchmark::DoNotOptimize(accomplished);
    }
}
BENCHMARK(QuietRuns)->Unit(benchmark::kMillisecond);

// Runs per second: a quiet run that lays the instance out at every call (simulateQuietly)
// and the runner laid out for counting once (QuietRunner), on instances of 10, 50 and 200
// events shaped as QuietRuns' (intervals [i mod 10, i mod 10 + 5] at scale 100), on one
// thread and on one a core, each thread with a generator of its own (the counting runner also
// on 4 and 8: threads that share nothing, the most that spreading runs can reach). The
// console's runs (NewQuietRun) continue one generator a thread; the sound sampler's
// (SoundQuietRun) start a stream of their own at every run, on exact ticks, as its estimates
// do. items_per_second counts the runs of all threads.
// allocs_per_run: the allocations of the timed loop, one thread alone (the counter is shared).
void countAllocations(benchmark::State& state, std::size_t allocationsBefore) {
    if (state.threads() == 1) {
        state.counters["allocs_per_run"] = static_cast<double>(tempora::bench::allocationCount() - allocationsBefore) /
                                           static_cast<double>(state.iterations());
    }
}

void OldQuietRun(benchmark::State& state) {
    const TemporalInstance instance = makeInstance(static_cast<int>(state.range(0)), 0, 5);
    RandomSource random(static_cast<std::uint32_t>(state.thread_index()) + 1);
    int accomplished = 0;
    const std::size_t allocationsBefore = tempora::bench::allocationCount();
    for (auto _ : state) {
        accomplished += tempora::simulateQuietly(instance, 100, random) == SimulationOutcome::goal_accomplished;
    }
    benchmark::DoNotOptimize(accomplished);
    state.SetItemsProcessed(state.iterations());
    countAllocations(state, allocationsBefore);
}

void NewQuietRun(benchmark::State& state) {
    const TemporalInstance instance = makeInstance(static_cast<int>(state.range(0)), 0, 5);
    tempora::QuietRunner runner(instance, 100);
    RandomSource random(static_cast<std::uint32_t>(state.thread_index()) + 1);
    int accomplished = 0;
    const std::size_t allocationsBefore = tempora::bench::allocationCount();
    for (auto _ : state) {
        accomplished += runner.run(random).outcome == SimulationOutcome::goal_accomplished;
    }
    benchmark::DoNotOptimize(accomplished);
    state.SetItemsProcessed(state.iterations());
    countAllocations(state, allocationsBefore);
}

void SoundQuietRun(benchmark::State& state) {
    const TemporalInstance instance = makeInstance(static_cast<int>(state.range(0)), 0, 5);
    tempora::QuietRunner runner(instance, 100, tempora::TimePointModel::exact_ticks);
    const auto seed = static_cast<std::uint32_t>(state.thread_index()) + 1;
    std::uint64_t run = 0;
    int accomplished = 0;
    const std::size_t allocationsBefore = tempora::bench::allocationCount();
    for (auto _ : state) {
        tempora::Xoshiro256 random = tempora::Xoshiro256::forRun(seed, run++);
        accomplished += runner.run(random).outcome == SimulationOutcome::goal_accomplished;
    }
    benchmark::DoNotOptimize(accomplished);
    state.SetItemsProcessed(state.iterations());
    countAllocations(state, allocationsBefore);
}

int allCores() { return static_cast<int>(tempora::resolveThreads(0)); }

BENCHMARK(OldQuietRun)->Arg(10)->Arg(50)->Arg(200)->Threads(1)->Threads(allCores())->UseRealTime();
// The quiet runs of both generators at every size and thread count measured.
void quietRunSizes(benchmark::internal::Benchmark* benchmark) {
    benchmark->Arg(10)->Arg(50)->Arg(200)->Threads(1)->Threads(4)->Threads(8)->Threads(allCores())->UseRealTime();
}
BENCHMARK(NewQuietRun)->Apply(quietRunSizes);
BENCHMARK(SoundQuietRun)->Apply(quietRunSizes);

// What simulate --summary --jobs N does: 1,000,000 runs with per-run streams counted by
// estimateProbability on N threads (1, 2, 4, 8 and one a core), per iteration, with the
// console's generator (EstimateRuns) and the sound one (EstimateSoundRuns).
void estimateRuns(benchmark::State& state, tempora::Generator generator) {
    const TemporalInstance instance = makeInstance(static_cast<int>(state.range(0)), 0, 5);
    tempora::EstimateRequest request;
    request.granularityScale = 100;
    request.runs = 1000000;
    request.generator = generator;
    request.streams = tempora::RunStreams::per_run;
    request.threads = static_cast<unsigned>(state.range(1));
    for (auto _ : state) {
        benchmark::DoNotOptimize(tempora::estimateProbability(instance, request).goalReached);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(request.runs));
}

void EstimateRuns(benchmark::State& state) { estimateRuns(state, tempora::Generator::console); }
void EstimateSoundRuns(benchmark::State& state) { estimateRuns(state, tempora::Generator::sound); }

BENCHMARK(EstimateRuns)
    ->ArgsProduct({{10, 50, 200}, {1, 2, 4, 8, allCores()}})
    ->ArgNames({"events", "threads"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(EstimateSoundRuns)
    ->ArgsProduct({{10, 50, 200}, {1, 2, 4, 8, allCores()}})
    ->ArgNames({"events", "threads"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void ReportedLargeRun(benchmark::State& state) {
    const TemporalInstance instance = makeInstance(static_cast<int>(state.range(0)), 0.37, 20);
    RandomSource random;
    NullBuffer discard;
    std::ostream out(&discard);
    for (auto _ : state) {
        if (tempora::runSimulation(instance, 100, out, random) == SimulationOutcome::not_run) {
            state.SkipWithError("the events could not all get a time point");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(ReportedLargeRun)->RangeMultiplier(10)->Range(500, 5000)->Arg(2500)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
