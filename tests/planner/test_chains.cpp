/*
 * Checks how events are grouped into chains of intervals that follow one another, which chains may
 * advance next, and how the chains are printed. Events are built from pairs of interval ends and
 * known by their position in the list, so the expected chains are written as plain numbers and
 * converted before comparing. Fixed tables cover the edge cases, and seeded random instances
 * compare the grouping with a direct search through the chains. The selection of next chains gets
 * its chains by hand, while the printing test takes them from the grouping.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>

#include "InstanceBuilders.h"
#include "tempora/plan/EventChains.h"

namespace tempora {
namespace {

using testing::intervalEvents;
using testing::makeInstance;
using Intervals = std::vector<std::pair<double, double>>;
using RawChains = std::vector<std::vector<std::uint32_t>>;

// Chains written as plain event numbers.
std::vector<EventChain> chainsOf(const RawChains& raw) {
    std::vector<EventChain> chains;
    for (const auto& ids : raw) {
        // The reference stays good while the ids are added, because the outer vector does not grow
        // until the next round.
        EventChain& chain = chains.emplace_back();
        for (const std::uint32_t id : ids) {
            chain.push_back(EventId{id});
        }
    }
    return chains;
}

// The order is kept, so comparing with the result also checks the order in which the chains are
// reported.
std::vector<ChainId> chainIds(const std::vector<std::uint32_t>& raw) {
    std::vector<ChainId> ids;
    for (const std::uint32_t id : raw) {
        ids.push_back(ChainId{id});
    }
    return ids;
}

struct ChainCase {
    const char* title;
    Intervals intervals;
    RawChains expected;
};

TEST(BuildEventChains, FirstFitOverSortedEvents) {
    // In the second row event 2 begins at 10, where event 0 ends, and joins it. In the third, [6,
    // 7] fits after both [0, 1] and [0, 5] and goes to the first chain, although the second would
    // leave the smaller gap.
    const std::vector<ChainCase> cases = {
        {"no events", {}, {}},
        {"touching intervals join", {{0, 10}, {5, 15}, {10, 20}, {15, 25}}, {{0, 2}, {1, 3}}},
        {"first fit, not best fit", {{0, 1}, {0, 5}, {6, 7}}, {{0, 2}, {1}}},
        {"all overlapping", {{0, 10}, {1, 11}, {2, 12}}, {{0}, {1}, {2}}},
        {"one long chain", {{0, 1}, {1, 2}, {2, 3}}, {{0, 1, 2}}},
    };
    for (const ChainCase& c : cases) {
        const TemporalInstance instance = makeInstance({}, intervalEvents(c.intervals));
        // Whatever the vector held before is replaced.
        std::vector<EventChain> chains = chainsOf({{7, 8}, {9}});
        buildEventChains(instance, chains);
        EXPECT_EQ(chains, chainsOf(c.expected)) << c.title;
    }
}

// An entry of progress is the index of that chain's next event, and equals the chain's length once
// it is finished. sizeMessage marks the rows where progress and chains differ in number.
struct NextChainsCase {
    const char* title;
    Intervals intervals;
    RawChains chains;
    std::vector<std::uint32_t> progress;
    std::vector<std::uint32_t> expected;
    bool sizeMessage;
};

TEST(BuildEventChains, AgreesWithTryingEveryChainInTurn) {
    // Whole-number ends make touching intervals frequent; events come in start order, as
    // after loading, and also unsorted.
    std::mt19937 random(7);
    // The fixed seed repeats the same 200 instances on each run; even rounds are sorted and odd
    // ones are left as drawn.
    for (int round = 0; round < 200; ++round) {
        Intervals intervals;
        const int numOfEvents = 1 + static_cast<int>(random() % 40);
        for (int i = 0; i < numOfEvents; ++i) {
            const double earliest = static_cast<double>(random() % 30);
            // Lengths run from 0 to 7, so intervals of a single point occur too.
            intervals.emplace_back(earliest, earliest + static_cast<double>(random() % 8));
        }
        if (round % 2 == 0) {
            std::sort(intervals.begin(), intervals.end());
        }
        const TemporalInstance instance = makeInstance({}, intervalEvents(intervals));
        std::vector<EventChain> expected;
        for (std::uint32_t i = 0; i < instance.vectOfEvents.size(); ++i) {
            // Looking at the last event of each chain is enough, since a new event is only ever
            // appended. back() is valid because a chain is created with its first event.
            auto chain = std::find_if(expected.begin(), expected.end(), [&](const EventChain& c) {
                return instance.vectOfEvents[i].occursAfter(instance.event(c.back()));
            });
            if (chain == expected.end()) {
                expected.push_back({EventId{i}});
            } else {
                chain->push_back(EventId{i});
            }
        }
        std::vector<EventChain> chains;
        buildEventChains(instance, chains);
        EXPECT_EQ(chains, expected) << "round " << round;
    }
}

TEST(FindPossibleNextChains, ChainsBlockedByAnEarlierNextEvent) {
    const Intervals abcd = {{0, 10}, {5, 15}, {10, 20}, {15, 25}};
    const RawChains abcdChains = {{0, 2}, {1, 3}};
    // A chain is blocked when another's next event ends no later than its own begins. One step
    // apart, the next events are [10, 20] and [5, 15]: 15 is after 10 and 20 after 5, so both may
    // advance. With [0, 2] and [2, 4] the ends touch, and chain 1 has to wait.
    const std::vector<NextChainsCase> cases = {
        {"both may advance", abcd, abcdChains, {0, 0}, {0, 1}, false},
        {"one chain finished", abcd, abcdChains, {2, 0}, {1}, false},
        {"both finished", abcd, abcdChains, {2, 2}, {}, false},
        {"one step apart", abcd, abcdChains, {1, 0}, {0, 1}, false},
        {"later next event blocked", {{0, 2}, {3, 4}}, {{0}, {1}}, {0, 0}, {0}, false},
        {"touching next events", {{0, 2}, {2, 4}}, {{0}, {1}}, {0, 0}, {0}, false},
        {"a finished chain never blocks", {{0, 2}, {3, 4}}, {{0}, {1}}, {1, 0}, {1}, false},
        {"progress one entry short", abcd, abcdChains, {0}, {}, true},
        {"progress one entry too many", abcd, abcdChains, {0, 0, 0}, {}, true},
        {"no chains", {}, {}, {}, {}, false},
    };
    for (const NextChainsCase& c : cases) {
        const TemporalInstance instance = makeInstance({}, intervalEvents(c.intervals));
        // The leftover entry has to be gone afterwards, also in the rows where the sizes differ
        // and only the message is written.
        std::vector<ChainId> possible = {ChainId{42}};
        std::ostringstream out;
        findPossibleNextChains(instance, chainsOf(c.chains), c.progress, possible, out);
        EXPECT_EQ(possible, chainIds(c.expected)) << c.title;
        EXPECT_EQ(out.str(), c.sizeMessage ? "eventIdChains.size() != progressInChains.size()!!\n" : "") << c.title;
    }
}

struct ChainReportCase {
    const char* title;
    std::vector<Event> events;
    std::string expected;
};

TEST(PrintEventChains, ChainsFourEventsToALine) {
    std::vector<Event> nine;
    for (int i = 0; i < 9; ++i) {
        // Each event begins where the one before ends, so all nine fall into one chain, two full
        // lines of four and one event over.
        nine.push_back(testing::makeEvent(std::string("E") + std::to_string(i), i, i + 1));
    }
    // The line break and tab come right after a fourth event, whether or not another follows. That
    // is why the chain of exactly four ends with a line holding only a tab. There Z overlaps A and
    // opens chain 1, while B, C and D carry on chain 0.
    const std::vector<ChainReportCase> cases = {
        {"no events", {}, "******* 0 event chains *********\n"},
        {"two chains", intervalEvents({{0, 10}, {5, 15}, {10, 20}, {15, 25}}),
         "******* 2 event chains *********\n"
         "\nChain 0\n\t[Event A] [Event C] "
         "\nChain 1\n\t[Event B] [Event D] "},
        {"nine events in one chain", nine,
         "******* 1 event chains *********\n"
         "\nChain 0\n"
         "\t[Event E0] [Event E1] [Event E2] [Event E3] \n"
         "\t[Event E4] [Event E5] [Event E6] [Event E7] \n"
         "\t[Event E8] "},
        {"a chain of exactly four events",
         {testing::makeEvent("A", 0, 1), testing::makeEvent("Z", 0.5, 5), testing::makeEvent("B", 1, 2),
          testing::makeEvent("C", 2, 3), testing::makeEvent("D", 3, 4)},
         "******* 2 event chains *********\n"
         "\nChain 0\n\t[Event A] [Event B] [Event C] [Event D] \n\t"
         "\nChain 1\n\t[Event Z] "},
    };
    for (const ChainReportCase& c : cases) {
        const TemporalInstance instance = makeInstance({}, c.events);
        std::vector<EventChain> chains;
        buildEventChains(instance, chains);
        std::ostringstream out;
        printEventChains(instance, chains, out);
        EXPECT_EQ(out.str(), c.expected) << c.title;
    }
}

}  // namespace
}  // namespace tempora
