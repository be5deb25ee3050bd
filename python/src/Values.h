#pragma once

// The library's values as the plain Python values the package's records are filled from:
// states as dicts of name to bool, conditions as tuples of names, steps as tuples. Each holds
// what the same value's JSON document says, read back: a number that is no finite number is
// written there as null, which the package reads as NaN for a time point and as None
// elsewhere.

#include <pybind11/pybind11.h>

#include "tempora/instance/TemporalInstance.h"
#include "tempora/simulation/Step.h"
#include "tempora/simulation/Timeline.h"

namespace tempora::python {

// A time point: NaN for one that is no finite number.
pybind11::float_ timePoint(double value);

// A number, or None for one that is no finite number.
pybind11::object finiteOrNone(double value);

// Variable name to value, over the variables that take part in states, in id order.
pybind11::dict stateOf(const TemporalInstance& instance, const SystemState& state);

// (names required true, names required false); a set bit without a name stands as its id.
pybind11::tuple conditionsOf(const TemporalInstance& instance, const ConditionSet& conditions);

// The event's name; empty for an id the instance has no event of.
pybind11::str eventName(const TemporalInstance& instance, EventId event);

// (event name, event id, time, index of the rule applied or None, state after, goal holds).
pybind11::tuple stepOf(const TemporalInstance& instance, const Step& step);

// The steps, each as stepOf gives it.
pybind11::list stepsOf(const TemporalInstance& instance, const std::vector<Step>& steps);

// Raises ValueError, saying how tall it would be and that max_height allows it, for a timeline
// whose picture is taller than maxHeight.
void refuseTooTall(const Timeline& timeline, double maxHeight);

}  // namespace tempora::python
