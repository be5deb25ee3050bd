/*
 * Turns the steps of a run into a timeline to draw: its time span, a row for each event, a lane
 * for each named variable the state can hold, and the verdict on the history. The two-argument
 * timelineOfSteps takes the property from the instance's goal and hands over to the three-argument
 * one, which does the work. Rows begin as those of events left out and are overwritten by the
 * steps. Lane changes and the verdict are read off the states after the steps, so the steps must
 * come in the order in which they happened.
 */
#include "tempora/simulation/Timeline.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "tempora/instance/Condition.h"
#include "tempora/instance/RuleMasks.h"

namespace tempora {

namespace {

// "power, not lamp": a condition set's variables, the true ones first; ids without a name
// stand as their number.
std::string conditionText(const TemporalInstance& instance, const ConditionSet& conditions) {
    std::string text;
    // One pass for each sign, so that a variable held in both bitsets is named twice, first plain
    // and then after "not".
    for (int negated = 0; negated < 2; ++negated) {
        const VarBitset& bits = negated != 0 ? conditions.negativeVarBitset : conditions.positiveVarBitset;
        for (std::size_t i = 0; i < MAX_NUM_OF_VARIABLES; ++i) {
            if (!bits[i]) {
                continue;
            }
            // The text is empty only before the first name, of either pass, so no comma leads the
            // list.
            text += text.empty() ? "" : ", ";
            text += negated != 0 ? "not " : "";
            const auto entry = instance.mapVarIdToVarName.find(static_cast<VarId>(i));
            text += entry != instance.mapVarIdToVarName.end() ? entry->second : std::to_string(i);
        }
    }
    return text;
}

std::string ruleText(const TemporalInstance& instance, const CausalRule& rule) {
    const std::string pre = conditionText(instance, rule.preConditions);
    const std::string post = conditionText(instance, rule.postConditions);
    // Without pre-conditions and with b as its effect a rule reads "always then b"; with a as
    // pre-condition, "if a then b".
    return (pre.empty() ? std::string("always") : "if " + pre) + " then " + (post.empty() ? "nothing" : post);
}

}  // namespace

// The span starts as 0 to 0 and only widens, so it always contains zero: bounds 5 and 9 give 0 to
// 9, not 5 to 9. Infinite and NaN bounds are passed over.
TimeSpan instanceTimeSpan(const TemporalInstance& instance) {
    TimeSpan span{0.0, 0.0};
    for (const Event& event : instance.vectOfEvents) {
        for (const double bound : {event.earliestTimePoint, event.latestTimePoint}) {
            if (std::isfinite(bound)) {
                span.start = std::min(span.start, bound);
                span.end = std::max(span.end, bound);
            }
        }
    }
    // Without events, or with no finite bound other than zero, the span would have no width; it
    // becomes 0 to 1.
    if (!(span.end > span.start)) {
        span.end = span.start + 1.0;
    }
    return span;
}

namespace {

// The run's verdict on the history: the goal's moment, or the avoided condition met first.
void settleVerdict(const TemporalInstance& instance, const std::vector<Step>& steps, const Property& property,
                   Timeline& timeline) {
    // Filled in before any return below, so the texts are there whatever the verdict.
    for (const ConditionMasks& avoided : property.avoided) {
        timeline.avoided.push_back(tempora::conditionText(avoided, instance));
    }
    // No step led to the initial state, so the avoided condition is met without a time point, and
    // no later step is looked at.
    if (const std::optional<std::size_t> met = property.avoidedBy(stateBits(instance.initialState.stateBitset))) {
        timeline.avoidedMet = TimelineAvoidedMet{*met, std::nullopt};
        return;
    }
    // A run's verdict: the goal is reached after a step, never by the initial state alone.
    for (const Step& step : steps) {
        const std::uint16_t bits = stateBits(step.after.stateBitset);
        // Asked before the goal: a state that meets an avoided condition and the goal too counts
        // as avoided.
        if (const std::optional<std::size_t> met = property.avoidedBy(bits)) {
            timeline.avoidedMet = TimelineAvoidedMet{*met, step.timePoint};
            return;
        }
        if (property.verdict(bits) == PropertyVerdict::reached) {
            timeline.goalFirstHolds = step.timePoint;
            return;
        }
    }
}

}  // namespace

Timeline timelineOfSteps(const TemporalInstance& instance, const std::vector<Step>& steps) {
    return timelineOfSteps(instance, steps, Property::ofGoal(instance));
}

Timeline timelineOfSteps(const TemporalInstance& instance, const std::vector<Step>& steps, const Property& property) {
    Timeline timeline;
    const TimeSpan span = instanceTimeSpan(instance);
    timeline.start = span.start;
    timeline.end = span.end;
    // A step may lie outside the events' finite bounds: with a span of 0 to 9, a step at 12 moves
    // the end to 12.
    for (const Step& step : steps) {
        if (std::isfinite(step.timePoint)) {
            timeline.start = std::min(timeline.start, step.timePoint);
            timeline.end = std::max(timeline.end, step.timePoint);
        }
    }

    // Rows stand in the order of vectOfEvents, which lets a step find its row by the event's
    // index.
    for (const Event& event : instance.vectOfEvents) {
        TimelineRow row;
        row.eventName = event.name;
        row.earliest = event.earliestTimePoint;
        row.latest = event.latestTimePoint;
        row.ruleLabel = "left out";
        timeline.rows.push_back(std::move(row));
    }
    for (const Step& step : steps) {
        // Such a step gets no row, but it still counts for the span, the lanes and the verdict.
        if (!instance.hasEvent(step.event)) {
            continue;
        }
        TimelineRow& row = timeline.rows[step.event.index()];
        row.occurred = true;
        row.timePoint = step.timePoint;
        // Clears what an earlier step of the same event may have left; the last step of an event
        // decides its row.
        row.rule.reset();
        row.ruleLabel = "no rule applied";
        row.ruleText.clear();
        if (const std::optional<std::size_t> k = appliedRuleIndex(instance, step)) {
            row.rule = k;
            row.ruleLabel = "rule " + std::to_string(*k);
            row.ruleText = ruleText(instance, instance.event(step.event).vectOfCausalRules[*k]);
        }
    }

    for (const auto& [id, name] : instance.mapVarIdToVarName) {
        // Keeps the bitset index and the shift below within range.
        if (id >= MAX_NUM_OF_VARIABLES) {
            continue;
        }
        TimelineLane lane;
        lane.variableName = name;
        lane.initialValue = instance.initialState.stateBitset[id];
        const std::uint16_t bit = static_cast<std::uint16_t>(1U << id);
        // A lane has one goal value at most, so it is set only when the property has a single
        // goal; with several, they could ask for different values.
        if (property.goals.size() == 1 && (property.goals[0].positive & bit) != 0) {
            lane.goalValue = true;
        } else if (property.goals.size() == 1 && (property.goals[0].negative & bit) != 0) {
            lane.goalValue = false;
        }
        bool value = lane.initialValue;
        // Only flips are kept: from false, states true, true, false give two changes, at the first
        // and the third step.
        for (const Step& step : steps) {
            if (step.after.stateBitset[id] != value) {
                value = step.after.stateBitset[id];
                lane.changes.push_back(TimelineChange{step.timePoint, value});
            }
        }
        timeline.lanes.push_back(std::move(lane));
    }

    settleVerdict(instance, steps, property, timeline);
    return timeline;
}

}  // namespace tempora
