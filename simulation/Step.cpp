/*
 * Builds, inspects and prints the single steps of a run, where a step keeps the state before and
 * after an event together with the rule chosen for it.
 */
#include "tempora/simulation/Step.h"

#include "tempora/util/Output.h"

namespace tempora {

namespace {

const char* const STEP_ROW = "***************************************";

}  // namespace

const CausalRule* appliedRule(const Step& step) {
    // A step may carry a rule that did not hold in its earlier state; such a rule counts as not
    // applied.
    return step.rule != nullptr && step.rule->isApplicable(step.before) ? step.rule : nullptr;
}

std::optional<std::size_t> appliedRuleIndex(const TemporalInstance& instance, const Step& step) {
    const CausalRule* applied = appliedRule(step);
    if (applied == nullptr || !instance.hasEvent(step.event)) {
        return std::nullopt;
    }
    const std::vector<CausalRule>& rules = instance.event(step.event).vectOfCausalRules;
    for (std::size_t k = 0; k < rules.size(); ++k) {
        // Compared by address, so the step must point into this very instance: an equal rule in a
        // copy is not found.
        if (&rules[k] == applied) {
            return k;
        }
    }
    return std::nullopt;
}

Step playStep(EventId event, double timePoint, const CausalRule* rule, const SystemState& before) {
    Step step{event, timePoint, rule, before, before};
    if (rule != nullptr) {
        // Applicability is not checked here. Without a rule the state stays as it was.
        step.after = rule->getNextState(before);
    }
    return step;
}

void writeStep(const TemporalInstance& instance, const Step& step, std::ostream& out, NoRuleShown noRule) {
    static const CausalRule emptyRule;
    out << STEP_ROW;
    endLine(out);
    out << "Event " << instance.event(step.event).name << " occurs at the time point " << step.timePoint;
    endLine(out);
    // Unless words are asked for, a missing rule is printed as an empty one.
    if (step.rule == nullptr && noRule == NoRuleShown::in_words) {
        out << NO_RULE_APPLIED_LINE;
        endLine(out);
    } else {
        out << "with the following causal rule applied:";
        endLine(out);
        (step.rule != nullptr ? *step.rule : emptyRule).printRule(instance.mapVarIdToVarName, out);
    }
    out << STEP_ROW;
    endLine(out);
    out << "New state reached:";
    endLine(out);
    step.after.printState(instance.mapVarIdToVarName, out);
}

}  // namespace tempora
