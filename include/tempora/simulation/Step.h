#pragma once

// One step of a history: an event occurs at a time point with one of its rules (or none),
// and the state changes accordingly. Every loop that plays events (the random runs and the
// replay of a plan) plays them through playStep and prints them through writeStep; the rule a
// run applies is lastApplicableRule's (RuleMasks.h).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string_view>

#include "tempora/instance/RuleMasks.h"
#include "tempora/instance/TemporalInstance.h"

namespace tempora {

struct Step {
    EventId event;
    double timePoint = 0.0;
    const CausalRule* rule = nullptr;  // the rule applied; null when none applies
    SystemState before;
    SystemState after;
};

// The rule that took effect in the step: its rule when the pre-conditions held before it,
// otherwise null (the step changed nothing, as a run's step where no rule holds). Reports
// other than the solution text label a step by it, "no rule" when null.
const CausalRule* appliedRule(const Step& step);

// The index of appliedRule(step) among its event's rules, as the documents number it; nothing
// when no rule took effect or the instance has no such event.
std::optional<std::size_t> appliedRuleIndex(const TemporalInstance& instance, const Step& step);

// Plays `event` at `timePoint` from `before` with `rule` (null: the event occurs without
// effect). A rule whose pre-conditions do not hold leaves the state as it was.
Step playStep(EventId event, double timePoint, const CausalRule* rule, const SystemState& before);

// How a step's report shows a step that applies no rule: a run's report (the console's) shows
// an empty rule; a plan's solution text says so in words, which its reader reads back as none
// and no rule of an event could be taken for.
enum class NoRuleShown : std::uint8_t { empty_rule, in_words };

// The line of a solution text's step that applies no rule, in place of the rule.
inline constexpr std::string_view NO_RULE_APPLIED_LINE = "with no causal rule applied";

// The step's report: the event and its time point, the rule applied (none: as `noRule` says)
// and the state reached, each block opened by a row of stars.
void writeStep(const TemporalInstance& instance, const Step& step, std::ostream& out,
               NoRuleShown noRule = NoRuleShown::empty_rule);

}  // namespace tempora
