#pragma once

// The whole space of the timed search, explored by layers as the exploration of the untimed
// search does: one word per node, the successors of a layer told apart by a radix sort and a
// merge, and the steps that a swap of two neighbouring steps makes redundant passed over. It
// keeps no path: it tells whether a node where the goal holds is reached, and otherwise how
// many nodes there are, which is all a search that reaches no goal needs to know.
//
// A node (state, progress) keeps the earliest arrival A of all paths to it; a step is
// feasible from a node at its arrival or not (TimedPlan.h), and an earlier arrival allows
// everything a later one does, since the step's time only grows with the arrival and every
// condition on it is an upper bound.
//
// Passing over. Every event has a priority: its rank in the order of (start, end, chain).
// A node z keeps, besides A(z), the highest priority among the steps into z that reach it at
// A(z) (its tag). Let y be reached from x by step a at A(y), a the tag of y, and b the next
// event of another chain at y, of lower priority (so b starts no later than a). When
//  - a and b touch variables so that their rules, in either order, end in the same state, and
//  - b ends no later than a,
// then y need not take b. Write t = A(x), S and E for the starts and ends, t+ for "just after
// t". Then a, b from x ends at max(S_b, S_a+, t++) and b, a at max(S_a, S_b+, t++): equal when
// S_a = S_b, and the second is the earlier when S_a > S_b (S_b+ < S_a). And b, a is feasible
// whenever a, b is: b at x takes max(S_b, t+), strictly before the time of b in a, b, so it
// is before the end of b, before the ends of all events still to occur then (those of a, b
// are still to occur at that later time, and the next events of the chains of a and b end
// later), and before the end of a, since the time of b in a, b is no later than E_b <= E_a;
// a then occurs no later than b did in a, b, so within E_a and every bound of that step. So
// z is reached from x' = x + b by a no later than from y by b.
// Every node is still reached at its earliest arrival, layer by layer: of the steps into z
// that reach it at A(z), take the one of the highest priority, e from y. Were it passed over,
// y's tag step c would have a higher priority and, by the above, the step c from x + e would
// reach z at A(z) too, a step of higher priority than e. So e is taken, and the tags are
// right as well.
//
// A node is a word: its key (state and progress), the tag above it, and above both the
// latest time code less the arrival, so that of two entries of one node the larger is the one
// to keep.

#include <chrono>
#include <cstdint>

#include "PackedPlan.h"
#include "SearchFrame.h"
#include "TimedPlan.h"
#include "tempora/planner/SearchPlan.h"

namespace tempora::planner_detail {

enum class TimedLayersOutcome {
    goal_reached,   // some reached node satisfies the goal
    not_found,      // every reachable node was counted; the goal holds in none
    limit_reached,  // more than limits.maxStoredNodes nodes are reachable
    too_wide,       // a node with its tag and arrival does not fit one word: not explored
    stopped,        // SearchLimits::stop read true
};

struct TimedLayersResult {
    TimedLayersOutcome outcome = TimedLayersOutcome::too_wide;
    std::uint64_t nodesStored = 0;  // distinct nodes reached, the start node included
    std::uint64_t expansions = 0;
};

// Explores from the initial state until a node where the goal holds is reached (a run tests
// the goal after every event, never in the initial state), every node was reached, or more
// than the node limit are. The frame's limits hold, as in searchPlan.
TimedLayersResult exploreTimedLayers(const PackedPlan& plan, const TimedPlan& timed, SearchFrame& frame);

}  // namespace tempora::planner_detail
