#pragma once

// The timed search: whether some run reaches the goal, and when each event happens in it. A
// plan it returns is the beginning of a run: each step applies the rule a run applies there
// (the last whose pre-conditions hold, or none: NO_RULE_APPLIED), the time points strictly
// increase inside their intervals, every event whose interval closes at or before a step's
// time point has occurred before it, and the goal holds after the last step. It passes
// validate() read as a run.

#include <cstdint>
#include <optional>
#include <ostream>

#include "tempora/instance/Property.h"
#include "tempora/instance/TemporalInstance.h"
#include "tempora/plan/Plan.h"
#include "tempora/planner/SearchPlan.h"

namespace tempora {

// A time point as the timed search reasons with it: a number (an event's start), then how
// many steps just after it.
struct TimedPoint {
    double start = 0.0;
    std::uint64_t justAfter = 0;
};

// What the timed search is asked, beside its limits.
struct TimedSearchRequest {
    // The plan's states never meet an avoided condition (an initial state that meets one: no
    // plan), and a goal is reached after its last step (Property::verdict). Unset: the
    // instance's goal, nothing avoided.
    std::optional<Property> property;
    // Among the plans, one whose goal time is the earliest (a time point, then the number of
    // steps just after it), rather than one with the fewest steps.
    bool fastest = false;
};

struct TimedSearchResult {
    SearchOutcome outcome = SearchOutcome::not_found;
    Plan plan;                      // found: the steps in time order with their time points
    std::uint64_t nodesStored = 0;  // distinct nodes reached, the start node included
    std::uint64_t expansions = 0;   // nodes expanded, each once
    double seconds = 0.0;
    // The most the process has held resident at once, as for searchPlan.
    std::uint64_t peakBytesHeld = 0;
    // The search reasons with exact time points; the order of events it found needs time
    // points closer together than numbers of double precision hold (intervals a few units of
    // the last place wide). No run can be written for it, so the outcome is limit_reached
    // (undecided: another order might fit) and the plan is empty.
    bool timePointsTooClose = false;
    // found: when the plan reaches the goal, exactly (its last step's time point).
    std::optional<TimedPoint> goalTime;
};

// Checks the intervals as search() does (the same lines and "No solution found!" on `out`,
// outcome inconsistent_intervals), but only for intervals that end before they begin: a
// one-point interval is an event at a fixed time, as in a run. Then explores the packed nodes of searchPlan (state and
// progress in every chain) layer by layer, the nodes at which L events occurred together,
// successors chain by chain. A node keeps the earliest time at which it can be reached (a
// later arrival can do nothing an earlier one cannot), reasoned with exactly: an event's start
// plus a number of "just after"s. So not_found means that no run reaches the goal. The plan
// found has the fewest steps, stamped with their earliest time points (stampEarliestTimes).
// limits.maxStoredNodes bounds the distinct nodes; onProgress is called as by searchPlan.
TimedSearchResult searchTimedPlan(const TemporalInstance& instance, const SearchLimits& limits, std::ostream& out);
// The same with a request: a property in place of the instance's goal, and the plan with the
// earliest goal time in place of the fewest steps (the whole space is then explored, but for
// the nodes reached no earlier than a goal already found).
TimedSearchResult searchTimedPlan(const TemporalInstance& instance, const SearchLimits& limits,
                                  const TimedSearchRequest& request, std::ostream& out);

// A node limit under which the process running the timed search of this instance holds at
// most half of the memory available to it, as for defaultNodeLimit (its nodes cost more than
// those of searchPlan).
std::uint64_t defaultTimedNodeLimit(const TemporalInstance& instance);

}  // namespace tempora
