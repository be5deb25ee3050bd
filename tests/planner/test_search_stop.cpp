// SearchLimits::stop: the depth-first search and the timed search end with
// SearchOutcome::stopped once it reads true, and a stop never set changes nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <sstream>
#include <string>
#include <thread>

#include "InstanceBuilders.h"
#include "tempora/planner/SearchPlan.h"
#include "tempora/planner/TimedSearch.h"

namespace tempora {
namespace {

// A stop is read every tenth of a second at the latest, and the exploration by layers leaves
// the pass it is in within a few thousand steps (a node pass's sort of a layer runs to its
// end) before the search returns. The bound leaves room for a machine busy with other tests, and for the tenfold
// slower passes of a build under AddressSanitizer.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::chrono::milliseconds STOP_WITHIN{2500};
#else
constexpr std::chrono::milliseconds STOP_WITHIN{250};
#endif

using testing::instanceOfText;

// `events` events over one interval, each moving a token along a ring of eight variables, and a
// goal no rule makes true: far more nodes than a search looks at between two reads of the stop.
TemporalInstance overlapping(int events) {
    std::ostringstream text;
    text << "Variables: v0, v1, v2, v3, v4, v5, v6, v7, never\nInitial State: v0, v3\nGoal: never\n";
    for (int e = 0; e < events; ++e) {
        const int a = e % 8;
        const int b = (e + 1) % 8;
        const int c = (e + 4) % 8;
        text << "Event e" << e << " happens between 0 and 10\n"
             << "If v" << a << "\nthen not v" << a << ", v" << b << "\n"
             << "If not v" << a << " and v" << c << "\nthen v" << a << ", not v" << c << "\n";
    }
    return instanceOfText(text.str());
}

TEST(SearchStop, AStopAlreadySetEndsBothSearchesAsStopped) {
    const TemporalInstance instance = overlapping(14);
    std::atomic<bool> stop{true};
    SearchLimits limits;
    limits.stop = &stop;
    std::ostringstream messages;
    const SearchResult stopped = searchPlan(instance, limits, messages);
    EXPECT_EQ(stopped.outcome, SearchOutcome::stopped);
    EXPECT_TRUE(stopped.plan.steps.empty());
    EXPECT_EQ(searchTimedPlan(instance, limits, messages).outcome, SearchOutcome::stopped);

    stop = false;
    EXPECT_EQ(searchPlan(instance, limits, messages).outcome, SearchOutcome::not_found);
    EXPECT_EQ(messages.str(), "");
}

TEST(SearchStop, AStopSetWhileSearchingEndsTheSearchAtOnce) {
    const TemporalInstance instance = overlapping(20);
    std::atomic<bool> stop{false};
    SearchLimits limits;
    limits.stop = &stop;
    limits.maxStoredNodes = 40'000'000;  // a bound on memory should the stop be missed
    std::chrono::steady_clock::time_point setAt;
    std::thread stopper([&stop, &setAt] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        setAt = std::chrono::steady_clock::now();
        stop.store(true);
    });
    std::ostringstream messages;
    const SearchResult result = searchPlan(instance, limits, messages);
    const auto ended = std::chrono::steady_clock::now();
    stopper.join();
    EXPECT_EQ(result.outcome, SearchOutcome::stopped);
    EXPECT_LT(ended - setAt, STOP_WITHIN);
}

}  // namespace
}  // namespace tempora
