/*
 * Replays a plan from the instance's initial state into full steps. One check of a step's event
 * and rule serves both the test of a whole plan and the replay.
 */
#include "tempora/plan/Plan.h"

#include <algorithm>

namespace tempora {

namespace {

// The step names an event of the instance and a rule of that event, or applies none.
bool namesRule(const TemporalInstance& instance, const PlanStep& step) {
    // The event check comes first, since the rule count is read from that event.
    return instance.hasEvent(step.event) &&
           (step.rule == NO_RULE_APPLIED || step.rule < instance.event(step.event).vectOfCausalRules.size());
}

}  // namespace

bool isPlayable(const TemporalInstance& instance, const Plan& plan) {
    return std::all_of(plan.steps.begin(), plan.steps.end(),
                       [&](const PlanStep& step) { return namesRule(instance, step); });
}

std::vector<Step> playPlan(const TemporalInstance& instance, const Plan& plan) {
    std::vector<Step> steps;
    steps.reserve(plan.steps.size());
    SystemState currentState = instance.initialState;
    for (const PlanStep& step : plan.steps) {
        // The result ends before the first step that fails the check; a plan that isPlayable
        // accepts gives one result step per plan step.
        if (!namesRule(instance, step)) {
            break;
        }
        const CausalRule* rule =
            step.rule == NO_RULE_APPLIED ? nullptr : &instance.event(step.event).vectOfCausalRules[step.rule];
        steps.push_back(playStep(step.event, step.time, rule, currentState));
        currentState = steps.back().after;
    }
    return steps;
}

}  // namespace tempora
