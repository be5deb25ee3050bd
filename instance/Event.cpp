/*
 * Tests sets of variables required true and required false against a state, and computes a rule's
 * effect with bit masks. A rule holds two such sets: the first decides whether it applies, the
 * second is written over the state.
 */
#include "tempora/instance/Event.h"

namespace tempora {

// When the positive ids fail, this returns before the negative set is reset, so that set keeps its
// earlier bits.
bool ConditionSet::setConditions(const std::vector<VarId>& positiveIds, const std::vector<VarId>& negativeIds,
                                 std::ostream& out) {
    positiveVarBitset.reset();
    if (!setCheckedBits(positiveVarBitset, positiveIds, out)) {
        return false;
    }
    negativeVarBitset.reset();
    return setCheckedBits(negativeVarBitset, negativeIds, out);
}

bool ConditionSet::isSatisfiedBy(const SystemState& currentState) const {
    VarBitset test = currentState.getBitset();
    // AND then XOR leaves the required bits the state lacks: required 0110, state 0011 gives 0010,
    // then 0100, so the test fails.
    test &= positiveVarBitset;
    test ^= positiveVarBitset;
    if (test.any()) {
        return false;  // some variable required true is false
    }
    test = currentState.getBitset();
    test.flip();
    test &= negativeVarBitset;
    test ^= negativeVarBitset;
    return test.none();  // otherwise some variable required false is true
}

bool CausalRule::setRule(const std::vector<VarId>& positivePreIds, const std::vector<VarId>& negativePreIds,
                         const std::vector<VarId>& positivePostIds, const std::vector<VarId>& negativePostIds,
                         std::ostream& out) {
    if (!preConditions.setConditions(positivePreIds, negativePreIds, out)) {
        return false;
    }
    return postConditions.setConditions(positivePostIds, negativePostIds, out);
}

SystemState CausalRule::getNextState(const SystemState& currentState) const {
    if (!preConditions.isSatisfiedBy(currentState)) {
        return currentState;
    }
    VarBitset nextStateBitset = currentState.getBitset() | postConditions.positiveVarBitset;
    VarBitset mask = ~postConditions.negativeVarBitset;
    // Clearing comes after setting, so a variable in both postcondition lists ends false.
    nextStateBitset &= mask;
    SystemState nextState;
    nextState.setBitset(nextStateBitset);
    return nextState;
}

}  // namespace tempora
