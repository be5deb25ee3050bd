#include "instance/Event.h"

namespace tempora {

bool ConditionSet::setConditions(const std::vector<std::uint16_t>& vectOfPositiveVarIds,
                                 const std::vector<std::uint16_t>& vectOfNegativeVarIds, std::ostream& out) {
    positiveVarBitset.reset();
    if (!setCheckedBits(positiveVarBitset, vectOfPositiveVarIds, out)) {
        return false;
    }
    negativeVarBitset.reset();
    return setCheckedBits(negativeVarBitset, vectOfNegativeVarIds, out);
}

bool ConditionSet::isSatisfiedBy(const SystemState& currentState) const {
    VarBitset test = currentState.getBitset();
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

bool CausalRule::setRule(const std::vector<std::uint16_t>& vectOfVarIdsOfPositivePreConditions,
                         const std::vector<std::uint16_t>& vectOfVarIdsOfNegativePreConditions,
                         const std::vector<std::uint16_t>& vectOfVarIdsOfPositivePostConditions,
                         const std::vector<std::uint16_t>& vectOfVarIdsOfNegativePostConditions, std::ostream& out) {
    if (!preConditions.setConditions(vectOfVarIdsOfPositivePreConditions, vectOfVarIdsOfNegativePreConditions, out)) {
        return false;
    }
    return postConditions.setConditions(vectOfVarIdsOfPositivePostConditions, vectOfVarIdsOfNegativePostConditions,
                                        out);
}

SystemState CausalRule::getNextState(const SystemState& currentState) const {
    if (!preConditions.isSatisfiedBy(currentState)) {
        return currentState;
    }
    VarBitset nextStateBitset = currentState.getBitset() | postConditions.positiveVarBitset;
    VarBitset mask = ~postConditions.negativeVarBitset;
    nextStateBitset &= mask;
    SystemState nextState;
    nextState.setBitset(nextStateBitset);
    return nextState;
}

}  // namespace tempora
