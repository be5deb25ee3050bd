#pragma once

// The time points of a plan: the step between two of them, the earliest time point a step
// can take after the one before it, and a plan's steps stamped with their earliest times.

#include <limits>
#include <optional>

#include "tempora/instance/Event.h"
#include "tempora/instance/TemporalInstance.h"
#include "tempora/plan/Plan.h"

namespace tempora {

// The time step between a plan's time points: the smallest positive gap between interval
// ends, divided by 10 to the number of decimal digits of the number of events; 0 without
// events or gaps.
double minimalTimeStep(const TemporalInstance& instance);

// The time "before" the first step of a plan: the first step need not follow anything.
inline constexpr double NO_EARLIER_STEP = -std::numeric_limits<double>::infinity();

// The earliest time point of a step of `event` after a step at `previous` (NO_EARLIER_STEP
// for the first step): the event's earliest time, or previous + timeStep when that is later
// (the next number after `previous` where the sum rounds back to it, as it does at a step of
// less than half its ulp). None when that time would pass the event's latest time or not lie
// after `previous`.
std::optional<double> earliestStepTime(const Event& event, double previous, double timeStep);

// The forward pass over the plan's steps as given: the first step at its event's earliest
// time, every later one at the later of its event's earliest time and the previous time point
// plus minimalTimeStep(instance). False, with the time points of the steps before set, when a
// step names no event of the instance or its time would pass its event's latest time.
bool stampEarliestTimes(const TemporalInstance& instance, Plan& plan);

}  // namespace tempora
