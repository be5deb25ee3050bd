#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <random>
#include <sstream>
#include <vector>

#include "AvailableMemory.h"
#include "GeneratedInstances.h"
#include "InstanceBuilders.h"
#include "SearchComparison.h"
#include "SearchFrame.h"

namespace tempora {
namespace {

using reference::compareWithReference;
using reference::reachableBound;
using testing::makeEvent;
using testing::makeInstance;
using testing::makeRule;
using testing::numbered;

// Instances whose bound on reachable nodes is higher are passed over while drawing, before any
// search has run on them, so that thousands of reference searches stay quick.
constexpr std::uint64_t MAX_REFERENCE_NODES = 20000;

// The thread counts every suite runs on, in turn from one instance to the next: one, a few,
// and one a core.
std::vector<unsigned> threadCounts() { return {1, 2, 4, planner_detail::SearchFrame::threadsFor(0)}; }
// Parts this small split even the small spaces of the generated instances over the threads.
constexpr std::size_t SMALL_PART = 16;

struct Drawn {
    TemporalInstance instance;
    std::uint32_t seed;  // testing::Draws(seed) draws it again
};

// Instances drawn from the seeds from `firstSeed` on, passing over those the reference would
// take long to search.
std::vector<Drawn> drawInstances(std::uint32_t firstSeed, std::size_t count) {
    std::vector<Drawn> drawn;
    // A fresh Draws for each seed means that skipping one does not change what the next produces.
    // The loop counts accepted instances, so the seeds used may run past firstSeed + count, and it
    // ends only if the generator keeps yielding small enough instances.
    for (std::uint32_t seed = firstSeed; drawn.size() < count; ++seed) {
        testing::Draws draws(seed);
        TemporalInstance instance = testing::generateInstance(draws);
        if (reachableBound(instance) <= MAX_REFERENCE_NODES) {
            drawn.push_back(Drawn{std::move(instance), seed});
        }
    }
    return drawn;
}

// The first four counters exclude each other and together count each instance once; wide is
// counted besides them and may overlap with any of the four.
struct Tally {
    int found = 0;
    int notFound = 0;
    int inconsistent = 0;
    int atStart = 0;
    int wide = 0;
};

// searchPlan's plan is the Solution that search fills, in time order, and its messages the same.
void expectThePlanOfTheSolution(const TemporalInstance& instance, const Solution& solution, bool found,
                                const std::string& messages) {
    SearchLimits oneThread;
    oneThread.jobs = 1;
    std::ostringstream out;
    const SearchResult searched = searchPlan(instance, oneThread, out);
    EXPECT_EQ(out.str(), messages);
    ASSERT_EQ(searched.outcome == SearchOutcome::found, found);
    const Plan expected = found ? planOf(solution).value() : Plan{};
    ASSERT_EQ(searched.plan.steps.size(), expected.steps.size());
    for (std::size_t k = 0; k < expected.steps.size(); ++k) {
        EXPECT_EQ(searched.plan.steps[k].event, expected.steps[k].event) << "step " << k;
        EXPECT_EQ(searched.plan.steps[k].rule, expected.steps[k].rule) << "step " << k;
        // Unbounded intervals give time points that are not numbers, alike.
        const double time = searched.plan.steps[k].time;
        EXPECT_TRUE(time == expected.steps[k].time || (std::isnan(time) && std::isnan(expected.steps[k].time)))
            << "step " << k;
        EXPECT_EQ(searched.plan.steps[k].name, expected.steps[k].name) << "step " << k;
    }
}

TEST(SearchEquivalence, SameSolutionAsTheReferenceOnGeneratedInstances) {
    Tally tally;
    const std::vector<unsigned> threads = threadCounts();
    std::size_t turn = 0;
    for (const Drawn& d : drawInstances(20240611, 4000)) {
        const unsigned jobs = threads[turn++ % threads.size()];
        const std::string difference = compareWithReference(
            d.instance, NO_NODE_LIMIT, planner_detail::DEFAULT_DEPTH_FIRST_ALONE_NODES, true, jobs, SMALL_PART);
        ASSERT_EQ(difference, "") << "the instance of seed " << d.seed << " on " << jobs << " threads";

        Solution solution;
        std::ostringstream out;
        const bool found = search(d.instance, solution, out);
        expectThePlanOfTheSolution(d.instance, solution, found, out.str());
        if (!out.str().empty()) {
            ++tally.inconsistent;
        } else if (found && solution.steps.empty()) {
            ++tally.atStart;
        } else {
            ++(found ? tally.found : tally.notFound);
        }
        std::vector<EventChain> chains;
        buildEventChains(d.instance, chains);
        tally.wide += chains.size() > 47 ? 1 : 0;
    }
    // The generator covers every kind of case, in numbers.
    EXPECT_GT(tally.found, 400);
    EXPECT_GT(tally.notFound, 400);
    EXPECT_GT(tally.inconsistent, 50);
    EXPECT_GT(tally.atStart, 50);
    EXPECT_GT(tally.wide, 50);
}

// The exploration by layers joining at once, or after a few nodes, so that it ends nearly
// every search; alone, and under node limits around the reference's count, below which it is
// dropped and the depth-first search must stop exactly at the limit.
TEST(SearchEquivalence, ExplorationByLayersFillsTheSameSolution) {
    std::mt19937 generator(5);
    int byLayers = 0;
    int foundByLayers = 0;
    const std::vector<unsigned> threads = threadCounts();
    std::size_t turn = 0;
    for (const Drawn& d : drawInstances(31337, 2500)) {
        const unsigned jobs = threads[turn++ % threads.size()];
        // About two thirds of the instances let the layers join at once; the others draw 0 to 39,
        // so that the depth-first search has usually stored some nodes before the layers begin.
        const std::uint64_t joinAt = generator() % 3 == 0 ? generator() % 40 : 0;
        Solution solution;
        std::ostringstream out;
        std::size_t stored = 0;
        reference::referenceSearch(d.instance, solution, out, &stored);
        // With 10 nodes stored the limit falls between 8 and 12, so it lands below, at or above
        // the count. For a count of 0 or 1 the subtraction would wrap to a huge unsigned number,
        // so a limit of 0 to 3 is drawn instead.
        const std::uint64_t limit = stored + 2 < 4 ? generator() % 4 : stored - 2 + generator() % 5;
        for (const std::uint64_t maxStoredNodes : {NO_NODE_LIMIT, limit}) {
            // Each instance is compared four times: without a limit and with the drawn one, each
            // with the layers in turns and on their own thread. The result may not depend on which
            // exploration gets there first.
            for (const bool ownThread : {false, true}) {
                ASSERT_EQ(compareWithReference(d.instance, maxStoredNodes, joinAt, ownThread, jobs, SMALL_PART), "")
                    << "the instance of seed " << d.seed << ", joined at " << joinAt << ", limit " << maxStoredNodes
                    << ", reference stored " << stored << (ownThread ? ", on its own thread" : ", in turns") << ", "
                    << jobs << " threads";
            }
        }
        planner_detail::SearchStrategy strategy;
        strategy.depthFirstAloneNodes = joinAt;
        strategy.layersOnOwnThread = false;  // in turns, so that the counts below do not race
        strategy.smallestPart = SMALL_PART;
        SearchLimits limits;
        limits.jobs = jobs;
        Solution packed;
        // An equal solution could have come from either exploration. This run without a node limit
        // is there for its flags, which tell whether the layers did the work.
        const SearchResult result = planner_detail::searchPlan(d.instance, packed, limits, strategy, out);
        byLayers += result.endedByLayers ? 1 : 0;
        foundByLayers += result.endedByLayers && result.outcome == SearchOutcome::found ? 1 : 0;
    }
    // Most instances that reach past the start with one-word nodes.
    EXPECT_GT(byLayers, 600);
    // Counted apart from byLayers: layers that only ever proved goals unreachable could pass the
    // first floor without filling in a single step.
    EXPECT_GT(foundByLayers, 150);
}

// Here the layers join at their default count instead of after at most 39 nodes, so the limit is
// tested on a search that starts with the depth-first exploration alone. The limit is drawn around
// the reference's count, with the same guard for counts of 0 and 1.
TEST(SearchEquivalence, NodeLimitStopsExactlyWhereTheReferenceStoresMore) {
    std::mt19937 generator(77);
    const std::vector<unsigned> threads = threadCounts();
    std::size_t turn = 0;
    for (const Drawn& d : drawInstances(99, 1500)) {
        const unsigned jobs = threads[turn++ % threads.size()];
        Solution solution;
        std::ostringstream out;
        std::size_t stored = 0;
        reference::referenceSearch(d.instance, solution, out, &stored);
        // Around the reference's count: below it the limit must stop the search, from it on
        // the search must not notice the limit.
        const std::uint64_t limit = stored + 2 < 4 ? generator() % 4 : stored - 2 + generator() % 5;
        const auto joinAt = planner_detail::DEFAULT_DEPTH_FIRST_ALONE_NODES;
        ASSERT_EQ(compareWithReference(d.instance, limit, joinAt, true, jobs, SMALL_PART), "")
            << "the instance of seed " << d.seed << ", limit " << limit << ", stored " << stored << ", " << jobs
            << " threads";
        // A limit of 0 has no room even for the start node, so the search has to stop before its
        // first step, also where the goal already holds at the start.
        ASSERT_EQ(compareWithReference(d.instance, 0, joinAt, true, jobs, SMALL_PART), "")
            << "the instance of seed " << d.seed;
    }
}

struct HandCase {
    const char* title;
    TemporalInstance instance;
};

// Every event here has the interval 0 to 10. They all overlap, so each forms a chain of its own
// and the number of events sets the number of chains, and with it the width of the key. The rules
// then decide how many nodes can be reached.
TEST(SearchEquivalence, HandPickedShapes) {
    std::vector<Event> sharedEvents;
    for (int i = 0; i < 12; ++i) {
        // Each event sets a variable of its own and nothing clears it, so the state follows from
        // the set of events done: 2^12 = 4096 nodes. A goal that wants variable 15 both true and
        // false forces the search through all of them.
        sharedEvents.push_back(
            makeEvent(numbered("S", i), 0, 10, {makeRule({}, {}, {static_cast<std::uint16_t>(i % 16)}, {})}));
    }
    std::vector<Event> sixteenShared;  // 2^16 nodes: past the size at which the table splits into shards
    for (int i = 0; i < 16; ++i) {
        sixteenShared.push_back(
            makeEvent(numbered("T", i), 0, 10, {makeRule({}, {}, {static_cast<std::uint16_t>(i)}, {})}));
    }
    std::vector<Event> manyChains;  // 70 chains: the key needs two words
    // Only the first three events have a rule and the others can never occur, so the key is wide
    // while just 2^3 = 8 nodes are reachable. Variable 5 is set by none of the three, which makes
    // the goal {0, 1, 2, 5} unreachable.
    for (int i = 0; i < 70; ++i) {
        manyChains.push_back(
            i < 3 ? makeEvent(numbered("M", i), 0, 10, {makeRule({}, {}, {static_cast<std::uint16_t>(i)}, {})})
                  : makeEvent(numbered("M", i), 0, 10));
    }
    std::vector<Event> veryManyChains;  // 200 chains: more than two words
    // Event i makes variable i % 16 true and the next one false, so the order of events matters.
    // W3 and then W7 make 3 and 7 true and leave 4 false, which is the goal used below. A space of
    // 200 free chains could not be explored whole, so this shape needs a goal that is reached
    // after a few steps.
    for (int i = 0; i < 200; ++i) {
        veryManyChains.push_back(makeEvent(
            numbered("W", i), 0, 10,
            {makeRule({}, {}, {static_cast<std::uint16_t>(i % 16)}, {static_cast<std::uint16_t>((i + 1) % 16)})}));
    }
    const std::vector<HandCase> cases = {
        {"2^12 nodes, goal never holds", makeInstance({}, sharedEvents, {15}, {15})},
        {"2^12 nodes, goal needs every variable",
         makeInstance({}, sharedEvents, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11})},
        {"past the table's split, goal never holds", makeInstance({}, sixteenShared, {15}, {15})},
        {"past the table's split, T0 must come before T15", makeInstance({}, sixteenShared, {0}, {15})},
        {"two-word keys, unreachable", makeInstance({}, manyChains, {0, 1, 2, 5})},
        {"two-word keys, reachable", makeInstance({}, manyChains, {0, 1, 2})},
        {"wide keys, reached after a few steps", makeInstance({}, veryManyChains, {3, 7}, {4})},
    };
    for (const HandCase& c : cases) {
        // Each shape runs on all thread counts rather than in turn, since there are few shapes,
        // and twice on each: first with the default join on an own thread, then with the layers
        // joining at once and taking turns.
        for (const unsigned jobs : threadCounts()) {
            EXPECT_EQ(compareWithReference(c.instance, NO_NODE_LIMIT, planner_detail::DEFAULT_DEPTH_FIRST_ALONE_NODES,
                                           true, jobs, SMALL_PART),
                      "")
                << c.title << ", " << jobs << " threads";
            EXPECT_EQ(compareWithReference(c.instance, NO_NODE_LIMIT, 0, false, jobs, SMALL_PART), "")
                << c.title << ", by layers, " << jobs << " threads";
        }
    }
}

// Events whose rules make the same variable true or false: steps that do not commute, many
// successors per node and many reached twice, so that the successors of a layer are sorted
// and merged several times before the layer ends.
TEST(SearchEquivalence, ExplorationByLayersMergesRepeatedSuccessors) {
    // Once some of the first 14 events are done, variable 0 may be true or false, whichever rule
    // came last: 1 + 2 * (2^14 - 1) = 32767 combinations. The last event adds three: not done,
    // done with variable 1 true, done with it false. That makes 98301 nodes, and a node with k
    // events done can be reached from many with k - 1.
    std::vector<Event> events;
    for (int i = 0; i < 15; ++i) {
        const auto v = static_cast<std::uint16_t>(i < 14 ? 0 : 1);
        events.push_back(makeEvent(numbered("U", i), 0, 10, {makeRule({}, {}, {v}, {}), makeRule({}, {}, {}, {v})}));
    }
    // Unreachable (the space is explored whole), and reachable.
    const TemporalInstance unreachable = makeInstance({}, events, {15}, {15});
    for (const TemporalInstance& instance :
         {unreachable, makeInstance({}, events, {0, 1}, {}), makeInstance({}, events, {1}, {0})}) {
        for (const bool ownThread : {false, true}) {
            for (const unsigned jobs : threadCounts()) {
                EXPECT_EQ(compareWithReference(instance, NO_NODE_LIMIT, 0, ownThread, jobs, SMALL_PART), "")
                    << jobs << " threads";
            }
        }
    }
    planner_detail::SearchStrategy strategy;
    strategy.depthFirstAloneNodes = 0;
    strategy.layersOnOwnThread = false;
    Solution solution;
    std::ostringstream out;
    // The comparisons above would also pass if the depth-first search had ended first. This run
    // makes sure that the layers, and so their merging, really carry the unreachable case to its
    // end.
    const SearchResult result = planner_detail::searchPlan(unreachable, solution, SearchLimits{}, strategy, out);
    EXPECT_TRUE(result.endedByLayers);
}

struct OutcomeCase {
    const char* title;
    TemporalInstance instance;
    std::uint64_t maxStoredNodes;
    SearchOutcome outcome;
    std::uint64_t nodesStored;
};

TEST(SearchPlan, OutcomeTellsTheCasesApart) {
    const Event setP = makeEvent("A", 0, 10, {makeRule({}, {}, {0}, {})});
    const Event setQ = makeEvent("B", 0, 10, {makeRule({}, {}, {1}, {})});
    const std::vector<OutcomeCase> cases = {
        {"found", makeInstance({"p", "q"}, {setP, setQ}, {0, 1}), NO_NODE_LIMIT, SearchOutcome::found, 4},
        {"whole space explored", makeInstance({"p", "q"}, {setP, setQ}, {0}, {0}), NO_NODE_LIMIT,
         SearchOutcome::not_found, 4},
        {"goal at the start needs the start node", makeInstance({"p"}, {setP}, {}), 1, SearchOutcome::found, 1},
        {"limit below the space", makeInstance({"p", "q"}, {setP, setQ}, {0}, {0}), 3, SearchOutcome::limit_reached, 3},
        {"no room for the start node", makeInstance({"p"}, {setP}, {}), 0, SearchOutcome::limit_reached, 0},
        {"inconsistent intervals", makeInstance({"p"}, {makeEvent("A", 3, 3)}, {0}), NO_NODE_LIMIT,
         SearchOutcome::inconsistent_intervals, 0},
    };
    for (const OutcomeCase& c : cases) {
        std::ostringstream out;
        SearchLimits limits;
        limits.maxStoredNodes = c.maxStoredNodes;
        const SearchResult result = searchPlan(c.instance, limits, out);
        EXPECT_EQ(result.outcome, c.outcome) << c.title;
        EXPECT_EQ(result.nodesStored, c.nodesStored) << c.title;
        // A plan found reaches the goal (in no step when the start does); no other outcome has one.
        const std::vector<Step> played = playPlan(c.instance, result.plan);
        ASSERT_EQ(played.size(), result.plan.steps.size()) << c.title;
        if (c.outcome == SearchOutcome::found) {
            EXPECT_TRUE(c.instance.goal.isSatisfiedBy(played.empty() ? c.instance.initialState : played.back().after))
                << c.title;
        } else {
            EXPECT_TRUE(result.plan.steps.empty()) << c.title;
        }
        // What the process held while the search ran; nothing when no search ran.
        EXPECT_EQ(result.peakBytesHeld > 0, c.outcome != SearchOutcome::inconsistent_intervals) << c.title;
    }
}

TEST(SearchPlan, SaysWhenTheExplorationByLayersWasGivenUp) {
    std::vector<Event> events;
    for (int i = 0; i < 16; ++i) {
        events.push_back(makeEvent(numbered("E", i), 0, 10, {makeRule({}, {}, {static_cast<std::uint16_t>(i)}, {})}));
    }
    const TemporalInstance instance = makeInstance({}, events, {15}, {15});  // 2^16 nodes, no plan
    planner_detail::SearchStrategy strategy;
    strategy.depthFirstAloneNodes = 0;
    strategy.layersOnOwnThread = false;
    for (const std::uint64_t limit : {std::uint64_t{5000}, NO_NODE_LIMIT}) {
        SearchLimits limits;
        limits.maxStoredNodes = limit;
        Solution solution;
        std::ostringstream out;
        const SearchResult result = planner_detail::searchPlan(instance, solution, limits, strategy, out);
        EXPECT_EQ(result.layersGaveUp, limit != NO_NODE_LIMIT);
        EXPECT_EQ(result.outcome, limit != NO_NODE_LIMIT ? SearchOutcome::limit_reached : SearchOutcome::not_found);
        EXPECT_EQ(result.endedByLayers, limit == NO_NODE_LIMIT);
    }
}

TEST(SearchPlan, ProgressCallbackSeesTheNodesGrow) {
    std::vector<Event> events;
    for (int i = 0; i < 16; ++i) {
        events.push_back(makeEvent(numbered("E", i), 0, 10, {makeRule({}, {}, {static_cast<std::uint16_t>(i)}, {})}));
    }
    const TemporalInstance instance = makeInstance({}, events, {15}, {15});
    std::vector<SearchProgress> reports;
    SearchLimits limits;
    limits.progressInterval = std::chrono::steady_clock::duration::zero();  // at every look at the clock
    limits.onProgress = [&reports](const SearchProgress& progress) { reports.push_back(progress); };
    std::ostringstream out;
    const SearchResult result = searchPlan(instance, limits, out);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(result.outcome, SearchOutcome::not_found);
    EXPECT_EQ(result.nodesStored, 1u << 16);
    ASSERT_FALSE(reports.empty());
    for (std::size_t k = 0; k < reports.size(); ++k) {
        // The exploration by layers on its own thread tells its count once per turn.
        EXPECT_GE(reports[k].nodesStored, k == 0 ? 1 : reports[k - 1].nodesStored);
        EXPECT_LE(reports[k].nodesStored, result.nodesStored);
        EXPECT_GT(reports[k].bytesHeld, reports[k].nodesStored * 8);
        EXPECT_LE(reports[k].bytesHeld, result.peakBytesHeld);
    }
}

// Eight bytes is the least a node can take, so the limit times 8 has to fit in half the memory.
// With 2^34 bytes available, half is 2^33 and the limit may be at most 2^30 nodes. It also has to
// be at least 1, because a limit of 0 would refuse the start node of every search.
TEST(SearchPlan, DefaultNodeLimitFitsHalfTheAvailableMemory) {
    const TemporalInstance instance = makeInstance({"p"}, {makeEvent("A", 0, 10, {makeRule({}, {}, {0}, {})})}, {0});
    const std::uint64_t available = planner_detail::availableMemoryBytes();
    const std::uint64_t limit = defaultNodeLimit(instance);
    EXPECT_GT(available, 0u);
    EXPECT_GE(limit, 1u);
    EXPECT_LE(limit * 8, available / 2);
}

}  // namespace
}  // namespace tempora
