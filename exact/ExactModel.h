#pragma once

// The instance as the exact sweep reads it: every event's interval with its bounds in order,
// its rules as bit masks, and the time points where the sweep cuts the time axis.

#include <cstdint>
#include <optional>
#include <vector>

#include "tempora/exact/ExactProbability.h"
#include "tempora/instance/RuleMasks.h"
#include "tempora/instance/TemporalInstance.h"

namespace tempora::detail {

struct ExactEvent {
    double low = 0.0;   // the smaller bound
    double high = 0.0;  // the larger; equal to low for an interval of one point
    std::uint32_t firstRule = 0;
    std::uint32_t numOfRules = 0;
};

struct ExactModel {
    std::vector<ExactEvent> events;  // in the instance's order
    std::vector<RuleMasks> rules;    // each event's rules in the instance's order
    std::uint16_t initialState = 0;
    ConditionMasks goal;

    // The state after `event` occurs in `state`.
    std::uint16_t play(std::uint32_t event, std::uint16_t state) const {
        const ExactEvent& data = events[event];
        const RuleMasks* first = rules.data() + data.firstRule;
        return playEvent(first, first + data.numOfRules, state);
    }
    bool goalHolds(std::uint16_t state) const { return goal.heldBy(state); }
};

ExactModel makeExactModel(const TemporalInstance& instance);

// Why the model cannot be run, if it cannot: a bound that is no finite number first, then
// events sharing an interval of one point (the group whose second event comes first in the
// instance's order, the event the simulation fails to place).
std::optional<NotRunnable> findNotRunnable(const ExactModel& model);

inline constexpr std::uint32_t NO_EVENT = 0xFFFFFFFFu;

// A time point where the sweep cuts the axis, and what happens there.
struct SweepBoundary {
    double time = 0.0;
    std::vector<std::uint32_t> starting;  // events of positive length whose interval begins here
    std::vector<std::uint32_t> ending;    // ... and ends here
    std::uint32_t pointEvent = NO_EVENT;  // the event whose interval is this single point
    bool recorded = false;                // a time point whose probability is asked for
};

// The boundaries in ascending time: every bound of the model, and every finite time point of
// `recordedTimes` (marked recorded). Needs a runnable model.
std::vector<SweepBoundary> makeBoundaries(const ExactModel& model, const std::vector<double>& recordedTimes);

}  // namespace tempora::detail
