/*
 * Converts between a Solution, whose steps are stored last to first, and a Plan, which lists them
 * in playing order, and plays a plan from the instance's initial state. Both conversions therefore
 * walk their input backwards. namesRule checks a plan's steps before their event and rule are used
 * as indices.
 */
#include "tempora/plan/Plan.h"

namespace tempora {

namespace {

// The step names an event of the instance and a rule of that event, or applies none.
bool namesRule(const TemporalInstance& instance, const PlanStep& step) {
    // hasEvent must come first, as the event is looked up only to count its rules.
    return instance.hasEvent(step.event) &&
           (step.rule == NO_RULE_APPLIED || step.rule < instance.event(step.event).vectOfCausalRules.size());
}

}  // namespace

Plan planOf(const Solution& solution) {
    Plan plan;
    if (!isReplayable(solution)) {
        return plan;
    }
    plan.steps.reserve(solution.steps.size());
    // The index is tested before it is lowered: three steps give 2, 1, 0, and none skips the loop
    // without wrapping the unsigned index.
    for (std::size_t k = solution.steps.size(); k-- > 0;) {
        const TraceBack& record = solution.steps[k];
        PlanStep step;
        step.event = record.eventId;
        step.rule = record.noRuleApplied ? NO_RULE_APPLIED : record.ruleIndex;
        step.time = solution.timePoints[k];
        step.name = solution.instance->event(record.eventId).name;
        plan.steps.push_back(std::move(step));
    }
    return plan;
}

Solution solutionOf(const TemporalInstance& instance, const Plan& plan) {
    Solution solution;
    // Only the address is kept, so the instance must outlive the returned solution.
    solution.instance = &instance;
    solution.solutionFound = true;
    for (std::size_t k = plan.steps.size(); k-- > 0;) {
        const PlanStep& step = plan.steps[k];
        const bool noRuleApplied = step.rule == NO_RULE_APPLIED;
        // Rule indices are stored in 16 bits: 65536 would be cut to 0 and name another rule, so it
        // fails the conversion.
        if (!namesRule(instance, step) || (!noRuleApplied && step.rule > std::numeric_limits<std::uint16_t>::max())) {
            solution.solutionFound = false;
            // Drops the steps already converted, so a failed conversion returns no partial
            // solution.
            solution.steps.clear();
            solution.timePoints.clear();
            return solution;
        }
        TraceBack record;
        record.eventId = step.event;
        record.ruleIndex = noRuleApplied ? 0 : static_cast<std::uint16_t>(step.rule);
        record.noRuleApplied = noRuleApplied;
        solution.steps.push_back(record);
        solution.timePoints.push_back(step.time);
    }
    return solution;
}

std::vector<Step> playPlan(const TemporalInstance& instance, const Plan& plan) {
    std::vector<Step> steps;
    steps.reserve(plan.steps.size());
    SystemState currentState = instance.initialState;
    for (const PlanStep& step : plan.steps) {
        // Playing ends at the first step that does not fit the instance, so the result can be
        // shorter than the plan.
        if (!namesRule(instance, step)) {
            break;
        }
        const CausalRule* rule =
            step.rule == NO_RULE_APPLIED ? nullptr : &instance.event(step.event).vectOfCausalRules[step.rule];
        steps.push_back(playStep(step.event, step.time, rule, currentState));
        // The next step starts from the state this one left.
        currentState = steps.back().after;
    }
    return steps;
}

}  // namespace tempora
