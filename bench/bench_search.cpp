// Throughput and memory of the depth-first search over instances whose goal cannot be
// reached, so that the search explores every node before it gives up.
//
// The generated instance has n events that all share the interval [0, 10]. No event occurs
// after another, so every event stands in a chain of its own and may occur at any step. Event
// i has one rule without pre-conditions that makes variable i mod 16 true. The goal asks for
// variable 15 to be both true and false, which no state satisfies. A node is fixed by the set
// of events that have occurred, so the search reaches and expands exactly 2^n nodes.
//
// Memory is measured by counting operator new / delete in this executable: the peak of the
// bytes requested and not yet released during one search, less what was held before it,
// divided by the number of nodes. The allocator's own per-block overhead is not included.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <iostream>
#include <new>
#include <sstream>

#include "tempora/planner/Solver.h"

namespace {

std::atomic<std::size_t> liveBytes{0};
std::atomic<std::size_t> peakBytes{0};
std::atomic<std::size_t> allocationCount{0};

// Every block carries its size in front of it, so that unsized deletes can be counted too.
constexpr std::size_t HEADER = alignof(std::max_align_t);

void* countedAllocate(std::size_t size) {
    void* block = std::malloc(size + HEADER);
    if (block == nullptr) {
        return nullptr;
    }
    *static_cast<std::size_t*>(block) = size;
    const std::size_t live = liveBytes.fetch_add(size, std::memory_order_relaxed) + size;
    if (live > peakBytes.load(std::memory_order_relaxed)) {
        peakBytes.store(live, std::memory_order_relaxed);
    }
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    return static_cast<char*>(block) + HEADER;
}

void countedRelease(void* pointer) noexcept {
    if (pointer == nullptr) {
        return;
    }
    void* block = static_cast<char*>(pointer) - HEADER;
    liveBytes.fetch_sub(*static_cast<std::size_t*>(block), std::memory_order_relaxed);
    std::free(block);
}

}  // namespace

void* operator new(std::size_t size) {
    void* pointer = countedAllocate(size);
    if (pointer == nullptr) {
        throw std::bad_alloc();
    }
    return pointer;
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return countedAllocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return countedAllocate(size); }
void operator delete(void* pointer) noexcept { countedRelease(pointer); }
void operator delete[](void* pointer) noexcept { countedRelease(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { countedRelease(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { countedRelease(pointer); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { countedRelease(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { countedRelease(pointer); }

namespace {

using tempora::CausalRule;
using tempora::Event;
using tempora::TemporalInstance;

TemporalInstance unreachableInstance(int numOfEvents) {
    TemporalInstance instance;
    for (std::uint16_t id = 0; id < tempora::MAX_NUM_OF_VARIABLES; ++id) {
        const std::string name = "v" + std::to_string(id);
        instance.mapVarNameToVarId[name] = id;
        instance.mapVarIdToVarName[id] = name;
    }
    for (int i = 0; i < numOfEvents; ++i) {
        CausalRule rule;
        rule.setRule({}, {}, {static_cast<std::uint16_t>(i % 16)}, {}, std::cout);
        Event event;
        event.setName("E" + std::to_string(i));
        event.setTimeInterval(0.0, 10.0);
        event.addCausalRule(rule);
        instance.vectOfEvents.push_back(event);
    }
    instance.goal.setConditions({15}, {15}, std::cout);
    return instance;
}

void BM_SearchWholeSpace(benchmark::State& state) {
    const int numOfEvents = static_cast<int>(state.range(0));
    const TemporalInstance instance = unreachableInstance(numOfEvents);
    const double nodes = static_cast<double>(std::size_t{1} << numOfEvents);
    const tempora::Solver solver;
    std::ostringstream out;

    std::size_t peakOfSearch = 0;
    std::size_t allocationsOfSearch = 0;
    for (auto _ : state) {
        tempora::Solution solution;
        const std::size_t before = liveBytes.load();
        const std::size_t allocationsBefore = allocationCount.load();
        peakBytes.store(before);
        const bool found = solver.search(instance, solution, out);
        benchmark::DoNotOptimize(found);
        peakOfSearch = peakBytes.load() - before;
        allocationsOfSearch = allocationCount.load() - allocationsBefore;
        if (found || solution.solutionFound) {
            state.SkipWithError("the goal was reached; the space was not explored");
            break;
        }
    }
    state.counters["nodes"] = nodes;
    state.counters["nodes_per_second"] =
        benchmark::Counter(nodes * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peak_bytes_per_node"] = static_cast<double>(peakOfSearch) / nodes;
    state.counters["allocations_per_node"] = static_cast<double>(allocationsOfSearch) / nodes;
}

// 2^13 = 8192, 2^17 = 131072 and 2^20 = 1048576 nodes.
BENCHMARK(BM_SearchWholeSpace)->Arg(13)->Arg(17)->Arg(20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
