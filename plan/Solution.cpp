/*
 * Converts between a search's solution, whose steps run from the last back to the first, and a
 * plan, whose steps run forward in time. Both directions walk their input from the end and check
 * each event and rule against the instance. One bad step rejects the whole conversion, so no
 * partial plan or solution comes out.
 */
#include "tempora/plan/Solution.h"

#include <cstdint>
#include <limits>
#include <utility>

namespace tempora {

namespace {

// hasEvent has to come first, because the event is looked up for its rule count. The rule index is
// ignored when no rule was applied.
bool namesRule(const TemporalInstance& instance, const TraceBack& step) {
    return instance.hasEvent(step.eventId) &&
           (step.noRuleApplied || step.ruleIndex < instance.event(step.eventId).vectOfCausalRules.size());
}

}  // namespace

std::optional<Plan> planOf(const Solution& solution) {
    // Time points are paired with steps by index, so there must be at least as many; surplus ones
    // are ignored.
    if (!solution.solutionFound || solution.instance == nullptr || solution.timePoints.size() < solution.steps.size()) {
        return std::nullopt;
    }
    const TemporalInstance& instance = *solution.instance;
    Plan plan;
    plan.steps.reserve(solution.steps.size());
    // The steps are kept from the last one back to the first: the plan runs forward in time.
    for (std::size_t k = solution.steps.size(); k-- > 0;) {
        const TraceBack& record = solution.steps[k];
        if (!namesRule(instance, record)) {
            return std::nullopt;
        }
        PlanStep step;
        step.event = record.eventId;
        step.rule = record.noRuleApplied ? NO_RULE_APPLIED : record.ruleIndex;
        step.time = solution.timePoints[k];
        step.name = instance.event(record.eventId).name;
        plan.steps.push_back(std::move(step));
    }
    return plan;
}

Solution solutionOf(const TemporalInstance& instance, const Plan& plan) {
    Solution solution;
    // Only the address is kept, so the instance must outlive the solution.
    solution.instance = &instance;
    solution.solutionFound = true;
    for (std::size_t k = plan.steps.size(); k-- > 0;) {
        const PlanStep& step = plan.steps[k];
        const bool noRuleApplied = step.rule == NO_RULE_APPLIED;
        // The record holds the rule in 16 bits: without the limit, rule 65536 would be cast to 0
        // and name another rule.
        if (!instance.hasEvent(step.event) ||
            (!noRuleApplied && (step.rule >= instance.event(step.event).vectOfCausalRules.size() ||
                                step.rule > std::numeric_limits<std::uint16_t>::max()))) {
            solution.solutionFound = false;
            solution.steps.clear();
            solution.timePoints.clear();
            return solution;
        }
        TraceBack record;
        record.eventId = step.event;
        // The 0 is a filler that has no meaning while noRuleApplied is set.
        record.ruleIndex = noRuleApplied ? 0 : static_cast<std::uint16_t>(step.rule);
        record.noRuleApplied = noRuleApplied;
        solution.steps.push_back(record);
        solution.timePoints.push_back(step.time);
    }
    return solution;
}

}  // namespace tempora
