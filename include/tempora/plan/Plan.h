#pragma once

// A plan as plain data: the steps in time order, each an event of the instance with the index
// of the rule it applies and its time point. Every search returns one, the solution text and
// the plan's JSON read back into one, validate checks it, and the reports and pictures replay
// it through playPlan. The console's Solution converts to and from it (Solution.h).

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "tempora/instance/TemporalInstance.h"
#include "tempora/simulation/Step.h"

namespace tempora {

// A rule index that names no rule: the rule a plan's text shows is none of its event's.
inline constexpr std::size_t NO_RULE = std::numeric_limits<std::size_t>::max();
// The step applies no rule: as in a run where none of its event's rules holds, the event
// occurs and nothing changes.
inline constexpr std::size_t NO_RULE_APPLIED = NO_RULE - 1;

struct PlanStep {
    // The event's index in the instance. An id from vectOfEvents.size() on stands for an event
    // the instance does not have; `name` then says what the plan called it.
    EventId event;
    std::size_t rule = 0;  // index in the event's vectOfCausalRules, NO_RULE_APPLIED or NO_RULE
    double time = 0.0;
    // The state the plan shows after this step, when it shows one.
    std::optional<SystemState> shownState;
    int line = 0;      // the step's line in the file it was read from; 0 when unknown
    std::string name;  // the event's name as the plan gives it (may be empty)
};

struct Plan {
    std::vector<PlanStep> steps;  // in the order they occur
    // The initial state the plan shows, when it shows one, and its first line.
    std::optional<SystemState> shownInitialState;
    int initialStateLine = 0;
    // The file the plan was read from (empty when it was not read from one).
    std::string file;
    // The time points are as a text wrote them, rounded to six significant digits: two that
    // read the same may have differed, and one may lie that little outside an interval.
    bool roundedTimes = false;
};

// Every step names an event of the instance and a rule of that event, or applies none: the
// plan can be played to its end.
bool isPlayable(const TemporalInstance& instance, const Plan& plan);

// The steps of the plan played from the instance's initial state with their recorded rules
// (a rule whose pre-conditions do not hold leaves the state as it was; NO_RULE_APPLIED plays
// the step without a rule). A step naming an event or rule the instance does not have stops
// the replay: the result then holds the steps before. The one replay of a plan: the solution
// text, the short text, the JSON, the pictures and the package all show its steps.
std::vector<Step> playPlan(const TemporalInstance& instance, const Plan& plan);

}  // namespace tempora
