#pragma once

// What a timeline picture shows of one history (a random run or a plan), as plain data: a row
// per event with its interval and its occurrence, a lane per variable with its value over
// time, and the moment the goal first holds. Made from the steps of the history, so that any
// source of steps (a run, or a plan read from a file or found by the planner, played by
// playPlan) draws the same way.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "tempora/instance/Property.h"
#include "tempora/instance/TemporalInstance.h"
#include "tempora/simulation/Step.h"

namespace tempora {

struct TimelineRow {
    std::string eventName;
    double earliest = 0.0;
    double latest = 0.0;
    bool occurred = false;            // false: the history leaves the event out
    double timePoint = 0.0;           // when it occurred
    std::optional<std::size_t> rule;  // the index of the rule applied among the event's rules
    std::string ruleLabel;  // "rule K" (K: the index among the event's rules), "no rule applied" or "left out"
    std::string ruleText;   // the rule in full ("if power, not lamp then lamp"); empty without a rule
};

// A variable takes a new value at a time point.
struct TimelineChange {
    double timePoint = 0.0;
    bool value = false;
};

struct TimelineLane {
    std::string variableName;
    bool initialValue = false;
    std::vector<TimelineChange> changes;  // in the order played, each a change of value
    std::optional<bool> goalValue;        // the value the goal requires; none: no goal variable
};

// Where the history first met an avoided condition: the condition's index among the timeline's
// avoided ones, and the time point of the step whose state met it (none: the initial state).
struct TimelineAvoidedMet {
    std::size_t condition = 0;
    std::optional<double> timePoint;
};

struct Timeline {
    std::vector<TimelineRow> rows;    // one per event, in the instance's order
    std::vector<TimelineLane> lanes;  // one per variable that takes part (named, id below 16), in id order
    // When the goal is first reached, as a run's verdict has it: the time point of the first
    // step after which the goal holds (whatever the initial state); none when no step does.
    std::optional<double> goalFirstHolds;
    // The avoided conditions asked, each as its text ("split", "up, not down"), and where the
    // history first met one, before any goal (then the goal is not reached: goalFirstHolds is
    // none).
    std::vector<std::string> avoided;
    std::optional<TimelineAvoidedMet> avoidedMet;
    double start = 0.0;  // the time axis: from 0 (or an earlier time point) to the last end or time point
    double end = 1.0;
    // The title's parts, set by the caller: the description file, what is drawn ("seed 1",
    // "plan lamp.plan") and the granularity scale of a run (CONTINUOUS_TIME in continuous
    // time) with the name of its model.
    std::string fileName;
    std::string subject;
    std::optional<int> scale;
    std::optional<std::string> model;
    // A plan that does not hold: where it first fails, as validate says it (set by the caller).
    std::optional<std::string> notHolding;
};

// The time span of the instance: from 0 (or the earliest start, when earlier) to the latest
// end; one unit long when the instance gives no span.
struct TimeSpan {
    double start = 0.0;
    double end = 1.0;
};
TimeSpan instanceTimeSpan(const TemporalInstance& instance);

// The timeline of a history given by its steps in the order played (a step's rule points
// into the instance's rules, or is null). Events without a step are left out. The axis also
// covers every step's time point.
Timeline timelineOfSteps(const TemporalInstance& instance, const std::vector<Step>& steps);

// The same, asked a property: the goal's moment is when one of its goals is first reached
// before any avoided condition is met, the lanes mark the goal's values when there is one goal,
// and the avoided conditions with where the history met one are kept. With Property::ofGoal
// it is the timeline above.
Timeline timelineOfSteps(const TemporalInstance& instance, const std::vector<Step>& steps, const Property& property);

}  // namespace tempora
