#pragma once

// The instance as the timed searches read it beside the packed plan: every chain step's
// interval in ranks among the distinct starts of all events, and the coding of time points.
//
// Times are exact, not stamped with a fixed step: a time point is an event's start plus k
// "just after"s, the pair ordered by the start, then by k. A step of event e after a step at
// (s, k) takes (start of e, 0) when e starts after s, otherwise (s, k + 1), and it holds when
// it is no later than e's end (an end equal to s only with k = 0) and before the end of every
// event still to occur (that event would have to occur first). Whatever strictly increasing
// real time points in the intervals an order of events has, these conditions hold for it, and
// conversely.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "PackedPlan.h"

namespace tempora::planner_detail {

constexpr std::uint32_t NO_RANK = std::numeric_limits<std::uint32_t>::max();

// A chain step's interval in ranks among the distinct starts of all events.
struct StepBounds {
    bool end = false;  // the entry past a chain's last event
    std::uint32_t startRank = 0;
    std::uint32_t endsAbove = 0;      // how many starts lie before the end: s < end iff rank < endsAbove
    std::uint32_t endRank = NO_RANK;  // the rank of the start equal to the end, if one is
};

// The time points as numbers: 0 before the first step, else 1 + rank * perRank + k. Numbers
// and time points are in the same order.
class TimeCode {
public:
    explicit TimeCode(std::uint64_t perRank) : perRank_(perRank) {}

    static constexpr std::uint64_t NOT_STARTED = 0;

    std::uint64_t code(std::uint64_t rank, std::uint64_t k) const { return 1 + rank * perRank_ + k; }
    std::uint64_t rankOf(std::uint64_t code) const { return (code - 1) / perRank_; }
    std::uint64_t justAftersOf(std::uint64_t code) const { return (code - 1) % perRank_; }

    // A time code taken apart, so that the steps from one node divide once.
    struct Point {
        bool started = false;
        std::uint64_t rank = 0;
        std::uint64_t k = 0;
    };
    Point point(std::uint64_t code) const {
        return code == NOT_STARTED ? Point{} : Point{true, rankOf(code), justAftersOf(code)};
    }

    // The earliest time point of a step of `bounds`' event after `previous`, if it lies in
    // the event's interval and before `bound`, the ends of the events still to occur as a
    // rank count.
    bool next(const Point& previous, const StepBounds& bounds, std::uint32_t bound, std::uint64_t& time) const {
        std::uint64_t rank = bounds.startRank;
        std::uint64_t k = 0;
        if (previous.started && previous.rank >= bounds.startRank) {
            rank = previous.rank;
            k = previous.k + 1;
        }
        const bool inInterval = rank < bounds.endsAbove || (rank == bounds.endRank && k == 0);
        if (!inInterval || rank >= bound) {
            return false;
        }
        time = code(rank, k);
        return true;
    }

private:
    std::uint64_t perRank_;
};

// The fields of a node of the timed search: the identity of the depth-first search's nodes,
// then the chain that advanced, the parent's changeable variables and the arrival.
struct TimedLayout {
    KeyLayout key;
    Field arrival;
    std::vector<std::uint64_t> identityMask;
};

struct TimedPlan {
    std::vector<StepBounds> bounds;  // one per entry of PackedPlan::steps
    std::vector<double> starts;      // the distinct starts of all events, a rank's number
    std::uint32_t never = 0;         // a rank count above every rank: no bound
    TimeCode times{1};
    std::uint64_t largestTime = 0;  // the code of the latest time point
    TimedLayout layout;
};

TimedPlan makeTimedPlan(const TemporalInstance& instance, const PackedPlan& plan);

// The two smallest ends among the chains' next events at a node, as rank counts, and the
// chain of the smallest.
using TimedEnds = TwoSmallest<std::uint32_t>;

// A successor of a node of the timed search: the time code of its step and the state after it.
struct TimedMove {
    std::uint64_t time = 0;
    std::uint16_t state = 0;
};

// The step of chain c from a node reached at `from` in `state`: the chain's next event has
// `bounds` and these rules, the event after it in the chain ends above `nextEndsAbove` ranks.
// False when the event cannot occur there. Both timed searches make their successors by it;
// they differ in how they keep the nodes, not in the steps.
inline bool timedMove(const TimeCode& times, const TimeCode::Point& from, const TimedEnds& ends, std::size_t c,
                      const StepBounds& bounds, std::uint32_t nextEndsAbove, const RuleMasks* rules,
                      std::uint32_t numOfRules, std::uint16_t state, TimedMove& move) {
    // The events still to occur once this one has: the others' next, this chain's next.
    const std::uint32_t bound = std::min(c == ends.leastAt ? ends.second : ends.least, nextEndsAbove);
    if (!times.next(from, bounds, bound, move.time)) {
        return false;
    }
    move.state = playEvent(rules, rules + numOfRules, state);
    return true;
}

}  // namespace tempora::planner_detail
