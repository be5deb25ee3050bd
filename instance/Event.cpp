/*
 * Fills the condition sets of rules and goals from variable ids, and evaluates them against a
 * state. Setting stops at the first list that is refused and returns false, so callers wanting no
 * leftovers start from a fresh object. Evaluation converts bitsets to masks on each call and
 * leaves the given state unchanged.
 */
#include "tempora/instance/Event.h"

#include "tempora/instance/RuleMasks.h"

namespace tempora {

bool ConditionSet::setConditions(const std::vector<VarId>& positiveIds, const std::vector<VarId>& negativeIds,
                                 std::ostream& out) {
    positiveVarBitset.reset();
    // A refusal here leaves the negative conditions as they were, not cleared.
    if (!setCheckedBits(positiveVarBitset, positiveIds, out)) {
        return false;
    }
    negativeVarBitset.reset();
    return setCheckedBits(negativeVarBitset, negativeIds, out);
}

bool ConditionSet::isSatisfiedBy(const SystemState& currentState) const {
    return ConditionMasks::of(*this).heldBy(stateBits(currentState.stateBitset));
}

bool CausalRule::setRule(const std::vector<VarId>& positivePreIds, const std::vector<VarId>& negativePreIds,
                         const std::vector<VarId>& positivePostIds, const std::vector<VarId>& negativePostIds,
                         std::ostream& out) {
    // When the preconditions are refused, the postconditions keep their earlier content.
    if (!preConditions.setConditions(positivePreIds, negativePreIds, out)) {
        return false;
    }
    return postConditions.setConditions(positivePostIds, negativePostIds, out);
}

SystemState CausalRule::getNextState(const SystemState& currentState) const {
    SystemState nextState;
    nextState.setBitset(VarBitset(RuleMasks::of(*this).next(stateBits(currentState.stateBitset))));
    return nextState;
}

}  // namespace tempora
