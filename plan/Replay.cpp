/*
 * Checks that the event ids and rule indexes of a found solution exist in its instance, then plays
 * its steps forward from the initial state.
 */
#include "tempora/plan/Solution.h"

#include <vector>

namespace tempora {

bool isReplayable(const Solution& solution) {
    if (!solution.solutionFound || solution.instance == nullptr) {
        return false;
    }
    // Step k takes its time from timePoints[k], so there may be more times than steps but not
    // fewer.
    if (solution.timePoints.size() < solution.steps.size()) {
        return false;
    }
    const TemporalInstance& instance = *solution.instance;
    for (const TraceBack& step : solution.steps) {
        if (!instance.hasEvent(step.eventId) ||
            (!step.noRuleApplied && step.ruleIndex >= instance.event(step.eventId).vectOfCausalRules.size())) {
            return false;
        }
    }
    return true;
}

std::vector<Step> stepsInTimeOrder(const Solution& solution) {
    std::vector<Step> steps;
    // Without this check the indexing below could go out of range; an empty result may also mean a
    // solution without steps.
    if (!isReplayable(solution)) {
        return steps;
    }
    const TemporalInstance& instance = *solution.instance;
    steps.reserve(solution.steps.size());
    SystemState currentState = instance.initialState;
    // The steps are kept from the last one back to the first: replay them forward in time.
    for (std::size_t k = solution.steps.size(); k-- > 0;) {
        const TraceBack& record = solution.steps[k];
        const CausalRule* rule =
            record.noRuleApplied ? nullptr : &instance.event(record.eventId).vectOfCausalRules[record.ruleIndex];
        steps.push_back(playStep(record.eventId, solution.timePoints[k], rule, currentState));
        // The next step is played on the state this one left.
        currentState = steps.back().after;
    }
    return steps;
}

}  // namespace tempora
