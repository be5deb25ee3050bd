/*
 * Turns the library's values into the plain Python objects that the bindings return. The functions
 * build on each other: a list of steps is made step by step, and each step carries its event's
 * name, its time and the whole state after it. Names are looked up in the instance, so it has to
 * be the one the values came from. Python objects are made throughout, so the caller must hold the
 * interpreter lock.
 */
#include "Values.h"

#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>

#include "Bindings.h"
#include "tempora/report/TimelineSvg.h"

namespace py = pybind11;

namespace tempora::python {

namespace {

// Tests every bit index in turn, so the names come in id order; a set bit 7 without a name gives
// "7".
py::tuple variableNames(const TemporalInstance& instance, const VarBitset& bits) {
    py::list names;
    for (std::size_t i = 0; i < MAX_NUM_OF_VARIABLES; ++i) {
        if (bits[i]) {
            const auto entry = instance.mapVarIdToVarName.find(static_cast<VarId>(i));
            names.append(entry != instance.mapVarIdToVarName.end() ? utf8(entry->second) : py::str(std::to_string(i)));
        }
    }
    return py::tuple(names);
}

}  // namespace

py::float_ timePoint(double value) {
    return py::float_(std::isfinite(value) ? value : std::numeric_limits<double>::quiet_NaN());
}

py::object finiteOrNone(double value) { return std::isfinite(value) ? py::object(py::float_(value)) : py::none(); }

py::dict stateOf(const TemporalInstance& instance, const SystemState& state) {
    py::dict values;
    for (const auto& [id, name] : instance.mapVarIdToVarName) {
        // An id at or above the limit has no bit in the state, so it is left out of the dict.
        if (id < MAX_NUM_OF_VARIABLES) {
            values[utf8(name)] = py::bool_(state.stateBitset[id]);
        }
    }
    return values;
}

py::tuple conditionsOf(const TemporalInstance& instance, const ConditionSet& conditions) {
    return py::make_tuple(variableNames(instance, conditions.positiveVarBitset),
                          variableNames(instance, conditions.negativeVarBitset));
}

py::str eventName(const TemporalInstance& instance, EventId event) {
    return utf8(instance.hasEvent(event) ? instance.event(event).name : std::string());
}

py::tuple stepOf(const TemporalInstance& instance, const Step& step) {
    const std::optional<std::size_t> rule = appliedRuleIndex(instance, step);
    // The last field judges the goal on this step's state alone, so it can be true for one step
    // and false for a later one.
    return py::make_tuple(eventName(instance, step.event), step.event.value(), timePoint(step.timePoint),
                          rule ? py::object(py::int_(*rule)) : py::none(), stateOf(instance, step.after),
                          instance.goal.isSatisfiedBy(step.after));
}

py::list stepsOf(const TemporalInstance& instance, const std::vector<Step>& steps) {
    py::list list;
    for (const Step& step : steps) {
        list.append(stepOf(instance, step));
    }
    return list;
}

void refuseTooTall(const Timeline& timeline, double maxHeight) {
    const double height = report::timelineHeight(timeline);
    if (height > maxHeight) {
        throw py::value_error(report::timelineTooTall(height, maxHeight) +
                              ": max_height=" + std::to_string(static_cast<long long>(height)) + " draws it");
    }
}

}  // namespace tempora::python
