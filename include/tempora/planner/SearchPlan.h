#pragma once

// The planner's search with limits: how it ended, how far it got, its plan, and a progress
// report while it runs. The same expansion order, traces and time points as search().

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>
#include <string_view>

#include "tempora/instance/Property.h"
#include "tempora/instance/TemporalInstance.h"
#include "tempora/plan/Plan.h"
#include "tempora/planner/Planner.h"

namespace tempora {

// One word each outcome, spelt in each front end's case: the enumerator here and in Python
// (not_found), camel case in JSON ("notFound").
enum class SearchOutcome {
    found,                   // the plan holds the steps and time points
    not_found,               // every reachable node was explored; the goal holds in none
    limit_reached,           // the node limit stopped the search; no plan
    inconsistent_intervals,  // some interval does not begin before it ends; nothing was searched
    stopped                  // SearchLimits::stop read true; no plan
};

// The outcome's word as the enumerator spells it, for a front end to show.
constexpr std::string_view outcomeName(SearchOutcome outcome) {
    // In the order of SearchOutcome.
    constexpr std::string_view NAMES[] = {"found", "not_found", "limit_reached", "inconsistent_intervals", "stopped"};
    return NAMES[static_cast<std::size_t>(outcome)];
}

// What a running search tells its progress callback.
struct SearchProgress {
    std::uint64_t nodesStored = 0;
    double seconds = 0.0;  // since the search began
    double nodesPerSecond = 0.0;
    std::uint64_t bytesHeld = 0;  // what the visited set and the open stack hold now
};

inline constexpr std::uint64_t NO_NODE_LIMIT = std::numeric_limits<std::uint64_t>::max();

struct SearchLimits {
    // At most this many nodes are stored, the start node included. A search that would have
    // to store one more stops with limit_reached.
    std::uint64_t maxStoredNodes = NO_NODE_LIMIT;
    // Called from the searching thread about once per progressInterval while the search
    // runs (checked every few thousand new nodes, so a short search never calls it).
    std::function<void(const SearchProgress&)> onProgress;
    std::chrono::steady_clock::duration progressInterval = std::chrono::seconds(1);
    // Threads for the exploration by layers: 0 means one a core, 1 runs the search on the
    // calling thread alone. The plan is the same for every count.
    unsigned jobs = 0;
    // When set, the search reads it at least every tenth of a second and ends with
    // SearchOutcome::stopped once it reads true (with no plan).
    const std::atomic<bool>* stop = nullptr;
};

struct SearchResult {
    SearchOutcome outcome = SearchOutcome::not_found;
    Plan plan;  // found: the steps in time order with their rules and time points; otherwise empty
    std::uint64_t nodesStored = 0;
    double seconds = 0.0;
    // The most the process has held resident at once (its peak resident set, which the
    // system keeps), the search and what was loaded before it included; 0 when no search ran.
    std::uint64_t peakBytesHeld = 0;
    // The exploration by layers ended the search: nodesStored counts the nodes it stored.
    bool endedByLayers = false;
    // The exploration by layers ran but was given up: the space holds more nodes than
    // maxStoredNodes (or memory ran out), and the depth-first search went on alone.
    bool layersGaveUp = false;
    // Of the timed search: see TimedSearchResult::timePointsTooClose.
    bool timePointsTooClose = false;
};

// The depth-first search of search(), with limits: the same first-reached traces, time points
// and messages, its plan that of the Solution search() fills. Every reached node is kept in a
// packed key (state and progress of every chain as bit fields) with its trace in the spare
// bits of the same entry, or in the next word. Once the depth-first search has stored a couple
// of thousand nodes, and when a node's identity (state and progress) fits one 64-bit word,
// whatever its trace takes, an exploration of the whole space layer by layer races it (on a
// thread of its own, its passes on limits.jobs threads, unless jobs is 1), and whichever ends
// first ends the search with the same outcome and plan; which of the two ended it
// (endedByLayers, and so nodesStored of a found plan) may change from run to run. While the
// exploration runs, the depth-first search holds no more than a quarter of the memory the
// exploration holds (or a few tens of MB) and waits for it beyond. An exploration by layers
// that would store more than maxStoredNodes nodes is dropped (layersGaveUp) and the
// depth-first search goes on alone.
SearchResult searchPlan(const TemporalInstance& instance, const SearchLimits& limits, std::ostream& out);
// The same search asked a property in place of the instance's goal: a successor whose state
// meets an avoided condition is not entered (an initial state that meets one: no plan), and the
// search ends at the first state where one of the goals holds (the initial state included, as
// for the instance's goal: the empty plan). It runs alone, without the exploration by layers.
SearchResult searchPlan(const TemporalInstance& instance, const SearchLimits& limits, const Property& property,
                        std::ostream& out);

// A node limit for searchPlan under which the process holds at most half of the memory
// available to it (what it holds already counted as available), so that a search stops with
// limit_reached rather than exhausting it.
std::uint64_t defaultNodeLimit(const TemporalInstance& instance);

}  // namespace tempora
