// The searches on instances shaped like a plant's model (tests/support/GeneratedInstances.h:
// sixteen variables, six or seven chains of eight to ten events): a node's identity fits one
// word but its trace does not, and the exploration by layers still ends the search, with the
// reference's Solution on every number of threads; so it does on many one-event chains in one
// interval; and a stop flag set from another thread ends a large search at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <sstream>
#include <thread>
#include <vector>

#include "GeneratedInstances.h"
#include "InstanceBuilders.h"
#include "LayeredSearch.h"
#include "PackedPlan.h"
#include "SearchComparison.h"
#include "SearchFrame.h"
#include "SearchStrategy.h"
#include "tempora/planner/SearchPlan.h"
#include "tempora/planner/TimedSearch.h"

namespace tempora {
namespace {

using reference::compareWithReference;

TemporalInstance chained(std::uint32_t seed, unsigned spread, bool reachable) {
    testing::Draws draws(seed);
    return testing::generateChainedInstance(draws, spread, reachable);
}

std::vector<unsigned> threadCounts() { return {1, 2, 4, planner_detail::SearchFrame::threadsFor(0)}; }

// The depth-first search alone, which stands in for the reference where its map would take
// seconds.
SearchResult depthFirstAlone(const TemporalInstance& instance, Solution& solution, std::ostream& out) {
    planner_detail::SearchStrategy alone;
    alone.depthFirstAloneNodes = NO_NODE_LIMIT;
    return planner_detail::searchPlan(instance, solution, SearchLimits{}, alone, out);
}

// The exploration by layers under `strategy`, on every number of threads, ends the search
// with no plan, having stored as many nodes as the depth-first search alone; returns those.
std::uint64_t expectWholeSpaceByLayers(const TemporalInstance& instance,
                                       const planner_detail::SearchStrategy& strategy) {
    Solution solution;
    std::ostringstream out;
    const SearchResult depthFirst = depthFirstAlone(instance, solution, out);
    EXPECT_EQ(depthFirst.outcome, SearchOutcome::not_found);
    for (const unsigned jobs : threadCounts()) {
        SearchLimits limits;
        limits.jobs = jobs;
        const SearchResult result = planner_detail::searchPlan(instance, solution, limits, strategy, out);
        EXPECT_EQ(result.outcome, SearchOutcome::not_found) << jobs << " threads";
        EXPECT_TRUE(result.endedByLayers) << jobs << " threads";
        EXPECT_EQ(result.nodesStored, depthFirst.nodesStored) << jobs << " threads";
    }
    EXPECT_EQ(out.str(), "");
    return depthFirst.nodesStored;
}

TEST(ChainedInstances, WithSevenChainsTheTraceTakesASecondWordTheIdentityNot) {
    int sevenChains = 0;
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        const planner_detail::PackedPlan plan = planner_detail::makePackedPlan(chained(seed, 50, false));
        EXPECT_EQ(plan.layout.identityWords, 1u) << "seed " << seed;
        if (plan.chains.size() == 7) {
            ++sevenChains;
            EXPECT_EQ(plan.layout.words, 2u) << "seed " << seed;
        }
    }
    EXPECT_GT(sevenChains, 4);
}

TEST(ChainedInstances, WholeSpaceExploredByLayersAsTheDepthFirstSearchDoes) {
    // Seven chains, 1,055,690 nodes, no plan: the reference would take seconds, the
    // depth-first search alone (two-word entries) stands in for it.
    const TemporalInstance instance = chained(32, 0, false);
    ASSERT_EQ(planner_detail::makePackedPlan(instance).layout.words, 2u);
    Solution solution;
    std::ostringstream out;
    const SearchResult depthFirst = depthFirstAlone(instance, solution, out);
    ASSERT_EQ(depthFirst.outcome, SearchOutcome::not_found);
    EXPECT_EQ(depthFirst.nodesStored, 1055690u);
    planner_detail::SearchStrategy inTurns;
    inTurns.layersOnOwnThread = false;
    for (const unsigned jobs : threadCounts()) {
        SearchLimits limits;
        limits.jobs = jobs;
        // In turns the exploration by layers, its passes on `jobs` threads, ends the search;
        // on a thread of its own it races the depth-first search, and either may.
        for (const bool ownThread : {false, true}) {
            const SearchResult result =
                ownThread
                    ? planner_detail::searchPlan(instance, solution, limits, planner_detail::SearchStrategy{}, out)
                    : planner_detail::searchPlan(instance, solution, limits, inTurns, out);
            EXPECT_EQ(result.outcome, SearchOutcome::not_found) << jobs << " threads";
            EXPECT_TRUE(result.endedByLayers || ownThread) << jobs << " threads";
            EXPECT_EQ(result.nodesStored, depthFirst.nodesStored) << jobs << " threads";
            EXPECT_FALSE(solution.solutionFound);
        }
    }
    EXPECT_EQ(out.str(), "");
}

// The instance with 48 events more that have no rule and span every other: each a chain of its
// own that never advances, so that the space stays the same while a node's identity takes two
// words (16 + 7 * 4 + 48 bits).
TemporalInstance widened(TemporalInstance instance) {
    for (unsigned k = 0; k < 48; ++k) {
        instance.vectOfEvents.push_back(testing::makeEvent(testing::numbered("idle", k), 0.0, 100.5));
    }
    std::stable_sort(instance.vectOfEvents.begin(), instance.vectOfEvents.end(), EventOrder());
    return instance;
}

TEST(ChainedInstances, IdentityOfTwoWordsExploredByLayersAsTheDepthFirstSearchDoes) {
    const TemporalInstance instance = widened(chained(2, 0, false));
    const planner_detail::PackedPlan plan = planner_detail::makePackedPlan(instance);
    ASSERT_EQ(plan.layout.identityWords, 2u);
    ASSERT_EQ(planner_detail::layeredWordOf(plan), planner_detail::LayeredWord::wide);
    planner_detail::SearchStrategy inTurns;
    inTurns.layersOnOwnThread = false;
    inTurns.smallestPart = 16;
    EXPECT_EQ(expectWholeSpaceByLayers(instance, inTurns), 139774u);  // as without the idle events
}

TEST(ChainedInstances, IdentityOfTwoWordsPlansFoundAsTheReferenceFindsThem) {
    for (std::uint32_t seed = 1; seed <= 10; ++seed) {
        const TemporalInstance instance = widened(chained(seed, seed * 10, true));
        ASSERT_EQ(planner_detail::makePackedPlan(instance).layout.identityWords, 2u) << "seed " << seed;
        const unsigned jobs = threadCounts()[seed % 4];
        EXPECT_EQ(compareWithReference(instance, NO_NODE_LIMIT, seed % 2 == 0 ? 0 : 2048, jobs > 4, jobs, 16), "")
            << "seed " << seed << ", " << jobs << " threads";
    }
    // A goal only the last layer reaches (twelve events in one interval, each making its own
    // variable true), so that the exploration by layers, joining at once and in turns, ends
    // the search with its path.
    std::vector<Event> shared;
    for (std::uint16_t i = 0; i < 12; ++i) {
        shared.push_back(testing::makeEvent(testing::numbered("S", i), 0, 10, {testing::makeRule({}, {}, {i}, {})}));
    }
    const TemporalInstance deep = widened(testing::makeInstance({}, shared, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    ASSERT_EQ(planner_detail::layeredWordOf(planner_detail::makePackedPlan(deep)), planner_detail::LayeredWord::wide);
    for (const unsigned jobs : threadCounts()) {
        SearchResult result;
        EXPECT_EQ(compareWithReference(deep, NO_NODE_LIMIT, 0, false, jobs, 16, &result), "") << jobs << " threads";
        EXPECT_TRUE(result.endedByLayers && result.outcome == SearchOutcome::found) << jobs << " threads";
    }
}

TEST(ChainedInstances, ManyOneEventChainsExploredByLayersAsTheDepthFirstSearchDoes) {
    // Thirteen events in one interval that pass variables around a ring of eight, and a goal
    // none makes true: layers of thousands of groups of a few dozen states, whose steps the
    // exploration sorts in slices on its threads over two digits.
    constexpr std::uint16_t RING = 8;
    std::vector<Event> shared;
    for (std::uint16_t i = 0; i < 13; ++i) {
        const std::uint16_t v = i % RING;
        shared.push_back(
            testing::makeEvent(testing::numbered("S", i), 0, 10,
                               {testing::makeRule({v}, {}, {static_cast<std::uint16_t>((v + 1) % RING)}, {v}),
                                testing::makeRule({static_cast<std::uint16_t>((v + 4) % RING)}, {v}, {v},
                                                  {static_cast<std::uint16_t>((v + 4) % RING)})}));
    }
    const TemporalInstance instance = testing::makeInstance({}, shared, {RING}, {}, {0, 3});
    planner_detail::SearchStrategy atOnce;
    atOnce.depthFirstAloneNodes = 0;
    atOnce.layersOnOwnThread = false;
    atOnce.smallestPart = 16;
    EXPECT_EQ(expectWholeSpaceByLayers(instance, atOnce), 130387u);
}

TEST(ChainedInstances, PlansFoundAsTheReferenceFindsThem) {
    for (std::uint32_t seed = 1; seed <= 10; ++seed) {
        const TemporalInstance instance = chained(seed, seed * 10, true);
        const unsigned jobs = threadCounts()[seed % 4];
        // The exploration by layers joining at once, so that it may end the search; in turns
        // but with many threads on threads of its own, so that the turns stay short.
        EXPECT_EQ(compareWithReference(instance, NO_NODE_LIMIT, seed % 2 == 0 ? 0 : 2048, jobs > 4, jobs, 16), "")
            << "seed " << seed << ", " << jobs << " threads";
    }
}

// Sets the flag after the delay, on a thread of its own.
class StopLater {
public:
    explicit StopLater(std::chrono::milliseconds delay)
        : thread_([this, delay] {
              std::this_thread::sleep_for(delay);
              setAt_ = std::chrono::steady_clock::now();
              flag_.store(true);
          }) {}
    ~StopLater() {
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    StopLater(const StopLater&) = delete;
    StopLater& operator=(const StopLater&) = delete;

    const std::atomic<bool>* flag() const { return &flag_; }
    // Seconds from the moment the flag was set (after the search has returned).
    double secondsSinceSet() {
        thread_.join();
        thread_ = std::thread();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - setAt_).count();
    }

private:
    std::atomic<bool> flag_{false};
    std::chrono::steady_clock::time_point setAt_;
    std::thread thread_;
};

TEST(StopFlag, EndsALargeSearchAtOnce) {
    // 92,008,098 nodes: a second or two on one thread, a fifth of a second on 15.
    const TemporalInstance instance = chained(39, 100, false);
    for (const unsigned jobs : {1u, 0u}) {
        StopLater stop(std::chrono::milliseconds(30));
        SearchLimits limits;
        limits.jobs = jobs;
        limits.stop = stop.flag();
        Solution solution;
        std::ostringstream out;
        const SearchResult result =
            planner_detail::searchPlan(instance, solution, limits, planner_detail::SearchStrategy{}, out);
        const double late = stop.secondsSinceSet();
        EXPECT_EQ(result.outcome, SearchOutcome::stopped) << jobs << " threads";
        EXPECT_FALSE(solution.solutionFound);
        EXPECT_EQ(solution.instance, &instance);
        EXPECT_LT(late, 1.0) << jobs << " threads";  // sanitizer builds run far slower
        EXPECT_EQ(out.str(), "");
    }
    // 30 events in one interval, each a chain of its own: 2^30 nodes for the timed search.
    std::vector<Event> events;
    for (int i = 0; i < 30; ++i) {
        events.push_back(testing::makeEvent(testing::numbered("S", i), 0, 10,
                                            {testing::makeRule({}, {}, {static_cast<std::uint16_t>(i % 16)}, {})}));
    }
    const TemporalInstance shared = testing::makeInstance({}, events, {15}, {15});
    StopLater stop(std::chrono::milliseconds(150));
    SearchLimits limits;
    limits.stop = stop.flag();
    std::ostringstream out;
    const TimedSearchResult timed = searchTimedPlan(shared, limits, out);
    EXPECT_EQ(timed.outcome, SearchOutcome::stopped);
    EXPECT_TRUE(timed.plan.steps.empty());
    EXPECT_LT(stop.secondsSinceSet(), 1.0);
}

TEST(StopFlag, SetBeforeTheSearchEndsItBeforeItBegins) {
    const TemporalInstance instance = chained(1, 30, false);
    std::atomic<bool> stop{true};
    SearchLimits limits;
    limits.stop = &stop;
    std::ostringstream out;
    EXPECT_EQ(searchPlan(instance, limits, out).outcome, SearchOutcome::stopped);
    EXPECT_EQ(searchTimedPlan(instance, limits, out).outcome, SearchOutcome::stopped);
}

}  // namespace
}  // namespace tempora
