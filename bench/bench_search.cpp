// The search planner on generated instances, side by side in one run:
//   reference   the map-based reference search (compiled in from tests/reference);
//   depthfirst  the packed depth-first search alone (the exploration by layers kept off);
//   oneThread   the search on one thread (SearchLimits::jobs = 1): the exploration by layers
//               and the depth-first search take turns;
//   packed      the search with its default limits: the exploration by layers on a thread of
//               its own, its passes on one thread a core, racing the depth-first search.
//
// WholeSpace: the goal asks for variable 15 to be both true and false, which no state
// satisfies, so the search explores every reachable node.
//   shared/n   n events sharing the interval [0, 10], each a chain of its own with one rule
//              making variable i mod 16 true: a node is the set of events that occurred, 2^n
//              nodes, n/2 successors per node on average.
//   mixed/m    one chain of 12 events in unit intervals, each with two rules (make variable
//              i mod 4 true, or false), and m events over the whole span, each a chain of its
//              own making variable 4 + j mod 11 true.
//   chained/k  an instance of the chained family (tests/support/GeneratedInstances.h:
//              generateChainedInstance): sixteen variables, each written by some rule, 56 to
//              60 events in 7 chains of 8 or 9, 1 to 3 rules an event; k picks one of
//              CHAINED_CASES, from 1.4 * 10^5 to 9.2 * 10^7 nodes.
// FirstSolution: the same shapes with a goal that holds, timed until the solution is filled.
//
// Counters: nodes (stored by the search), nodes_per_second (over wall time), and two memory figures per node:
// alloc_bytes_per_node, the peak of the bytes live in operator new during one search less
// those live before it (usable block sizes, counted by bench/CountingAllocator.cpp), and
// rss_bytes_per_node, the growth of the peak resident set (VmHWM of /proc/self/status, reset
// through /proc/self/clear_refs before the search) over the first search of the run; freed
// memory that the C library keeps for reuse can make the second figure low.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "AllocatorTuning.h"
#include "CountingAllocator.h"
#include "GeneratedInstances.h"
#include "InstanceBuilders.h"
#include "ReferenceSearch.h"
#include "SearchStrategy.h"
#include "tempora/planner/SearchPlan.h"
#include "tempora/util/Output.h"

namespace {

using tempora::testing::makeEvent;
using tempora::testing::numbered;

using tempora::CausalRule;
using tempora::TemporalInstance;

// A rule without pre-conditions.
CausalRule rule(const tempora::testing::Ids& postPositive, const tempora::testing::Ids& postNegative) {
    return tempora::testing::makeRule({}, {}, postPositive, postNegative);
}

// Every variable named (v0 to v15), no event, no goal.
TemporalInstance withVariables() {
    TemporalInstance instance;
    tempora::testing::nameVariablesByNumber(instance, tempora::MAX_NUM_OF_VARIABLES);
    return instance;
}

// The shapes are built here rather than drawn from tests/support/GeneratedInstances.h: a
// benchmark names each instance by its size and needs the same one at every run, at sizes
// (2^23 nodes) far beyond the generator's families.
TemporalInstance sharedInstance(int n, bool reachable) {
    TemporalInstance instance = withVariables();
    for (int i = 0; i < n; ++i) {
        instance.vectOfEvents.push_back(
            makeEvent(numbered("E", i), 0.0, 10.0, {rule({static_cast<std::uint16_t>(i % 16)}, {})}));
    }
    if (reachable) {
        // Variables 0 to 7 true: the first descent sets the highest-numbered ones first.
        instance.goal.setConditions({0, 1, 2, 3, 4, 5, 6, 7}, {}, tempora::discardStream());
    } else {
        instance.goal.setConditions({15}, {15}, tempora::discardStream());
    }
    return instance;
}

constexpr int MIXED_CHAIN_LENGTH = 12;

TemporalInstance mixedInstance(int m, bool reachable) {
    TemporalInstance instance = withVariables();
    for (int i = 0; i < MIXED_CHAIN_LENGTH; ++i) {
        const auto v = static_cast<std::uint16_t>(i % 4);
        instance.vectOfEvents.push_back(makeEvent(numbered("C", i), i, i + 1.0, {rule({v}, {}), rule({}, {v})}));
    }
    for (int j = 0; j < m; ++j) {
        instance.vectOfEvents.push_back(
            makeEvent(numbered("F", j), 0.0, MIXED_CHAIN_LENGTH, {rule({static_cast<std::uint16_t>(4 + j % 11)}, {})}));
    }
    if (reachable) {
        // Variables 0 to 3 true and 1 false cannot hold together: the goal is reached only
        // when the variables of the free events hold and variable 0 was last made false.
        instance.goal.setConditions({4, 5, 6, 7, 8, 9}, {0}, tempora::discardStream());
    } else {
        instance.goal.setConditions({15}, {15}, tempora::discardStream());
    }
    return instance;
}

// The chained instances by size: the seed and spread of generateChainedInstance, and the
// nodes their whole space holds.
struct ChainedCase {
    std::uint32_t seed;
    unsigned spread;
    const char* nodes;
};
const ChainedCase CHAINED_CASES[] = {
    {2, 0, "139,774"}, {32, 0, "1,055,690"}, {10, 100, "12,539,225"}, {17, 100, "55,425,040"}, {39, 100, "92,008,098"}};

TemporalInstance chainedInstance(int k, bool reachable) {
    const ChainedCase& c = CHAINED_CASES[k];
    tempora::testing::Draws draws(c.seed);
    return tempora::testing::generateChainedInstance(draws, c.spread, reachable);
}

std::uint64_t statusKibibytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0) {
            std::istringstream value(line.substr(prefix.size()));
            std::uint64_t kibibytes = 0;
            value >> kibibytes;
            return kibibytes;
        }
    }
    return 0;
}

// Sets the peak resident set back to the current one; false where the kernel does not allow it.
bool resetPeakResident() {
    std::ofstream clearRefs("/proc/self/clear_refs");
    clearRefs << "5";
    clearRefs.flush();
    return static_cast<bool>(clearRefs);
}

struct Run {
    bool found = false;
    std::uint64_t nodes = 0;
};

using Searcher = std::function<Run(const TemporalInstance&, tempora::Solution&)>;

Run referenceRun(const TemporalInstance& instance, tempora::Solution& solution) {
    std::ostringstream out;
    std::size_t stored = 0;
    Run run;
    run.found = tempora::reference::referenceSearch(instance, solution, out, &stored);
    run.nodes = stored;
    return run;
}

Run packedRunWith(const TemporalInstance& instance, tempora::Solution& solution,
                  const tempora::planner_detail::SearchStrategy& strategy, unsigned jobs = 0) {
    std::ostringstream out;
    tempora::SearchLimits limits;
    limits.jobs = jobs;
    const tempora::SearchResult result = tempora::planner_detail::searchPlan(instance, solution, limits, strategy, out);
    return Run{result.outcome == tempora::SearchOutcome::found, result.nodesStored};
}

Run depthFirstRun(const TemporalInstance& instance, tempora::Solution& solution) {
    tempora::planner_detail::SearchStrategy strategy;
    strategy.depthFirstAloneNodes = tempora::NO_NODE_LIMIT;
    return packedRunWith(instance, solution, strategy);
}

Run oneThreadRun(const TemporalInstance& instance, tempora::Solution& solution) {
    return packedRunWith(instance, solution, tempora::planner_detail::SearchStrategy{}, 1);
}

Run packedRun(const TemporalInstance& instance, tempora::Solution& solution) {
    return packedRunWith(instance, solution, tempora::planner_detail::SearchStrategy{});
}

void measure(benchmark::State& state, const TemporalInstance& instance, const Searcher& searcher, bool wantFound) {
    Run run;
    std::size_t allocPeak = 0;
    std::uint64_t rssGrowth = 0;
    bool first = true;
    for (auto _ : state) {
        tempora::Solution solution;
        bool rssKnown = false;
        std::uint64_t rssBefore = 0;
        if (first) {
            rssKnown = resetPeakResident();
            rssBefore = statusKibibytes("VmRSS");
        }
        const std::size_t before = tempora::bench::liveBytes();
        tempora::bench::resetPeak();
        run = searcher(instance, solution);
        benchmark::DoNotOptimize(solution.steps.data());
        allocPeak = tempora::bench::peakBytes() - before;
        if (first && rssKnown) {
            const std::uint64_t peak = statusKibibytes("VmHWM");
            rssGrowth = peak > rssBefore ? (peak - rssBefore) * 1024 : 0;
        }
        first = false;
        if (run.found != wantFound) {
            state.SkipWithError(wantFound ? "no solution found" : "the goal was reached; the space was not explored");
            break;
        }
    }
    const double nodes = static_cast<double>(run.nodes);
    state.counters["nodes"] = nodes;
    state.counters["nodes_per_second"] =
        benchmark::Counter(nodes * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["alloc_bytes_per_node"] = static_cast<double>(allocPeak) / nodes;
    state.counters["rss_bytes_per_node"] = static_cast<double>(rssGrowth) / nodes;
}

struct Shape {
    const char* name;
    std::function<TemporalInstance(int, bool)> make;
    std::vector<int> wholeSpaceSizes;  // about 10^5, 10^6 and 10^7 nodes (chained: up to 9.2 * 10^7)
    int firstSolutionSize;
    int largestForTheReference;  // larger sizes take the reference minutes and many GB
};

void registerAll() {
    const std::vector<Shape> shapes = {
        {"shared", sharedInstance, {17, 20, 23}, 22, 23},
        {"mixed", mixedInstance, {9, 12, 16}, 14, 16},
        {"chained", chainedInstance, {0, 1, 2, 3, 4}, 1, 1},
    };
    const std::vector<std::pair<const char*, Searcher>> searchers = {
        {"reference", referenceRun}, {"depthfirst", depthFirstRun}, {"oneThread", oneThreadRun}, {"packed", packedRun}};
    for (const Shape& shape : shapes) {
        for (int size : shape.wholeSpaceSizes) {
            const TemporalInstance instance = shape.make(size, false);
            for (const auto& [who, searcher] : searchers) {
                if (std::string(who) == "reference" && size > shape.largestForTheReference) {
                    continue;
                }
                auto* b = benchmark::RegisterBenchmark(
                    (std::string("WholeSpace/") + shape.name + "/" + std::to_string(size) + "/" + who).c_str(),
                    [instance, searcher = searcher](benchmark::State& state) {
                        measure(state, instance, searcher, false);
                    });
                // Wall time: the searches on several threads spend more processor time than that.
                b->Unit(benchmark::kMillisecond)->UseRealTime();
                if ((std::string(who) == "reference" && size == shape.largestForTheReference) ||
                    (std::string(shape.name) == "chained" && size >= 2)) {
                    b->Iterations(1);  // a minute and a few GB for the reference; seconds for chained
                }
            }
        }
    }
    std::vector<std::pair<std::string, TemporalInstance>> reachable;
    for (const Shape& shape : shapes) {
        reachable.emplace_back(std::string(shape.name) + "/" + std::to_string(shape.firstSolutionSize),
                               shape.make(shape.firstSolutionSize, true));
    }
    // Two events, the second needing what the first makes true: setup costs dominate.
    TemporalInstance tiny = withVariables();
    tiny.vectOfEvents.push_back(makeEvent("A", 0.0, 10.0, {rule({0}, {})}));
    tiny.vectOfEvents.push_back(makeEvent("B", 5.0, 15.0, {tempora::testing::makeRule({0}, {}, {1}, {})}));
    tiny.goal.setConditions({0, 1}, {}, tempora::discardStream());
    reachable.emplace_back("tiny", tiny);
    for (const auto& [name, instance] : reachable) {
        for (const auto& [who, searcher] : searchers) {
            benchmark::RegisterBenchmark(("FirstSolution/" + name + "/" + who).c_str(), [instance = instance,
                                                                                         searcher = searcher](
                                                                                            benchmark::State& state) {
                measure(state, instance, searcher, true);
            })->Unit(benchmark::kMicrosecond);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    tempora::cli::tuneAllocator();  // as tempora-cli does
    registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
