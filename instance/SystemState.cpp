/*
 * Sets and clears the bits of a state by variable id; an id out of range ends the call with a
 * message and false.
 */
#include "tempora/instance/SystemState.h"

namespace tempora {

void writeWrongVariableId(std::ostream& out) {
    out << "Wrong variable id! At most " << MAX_NUM_OF_VARIABLES << " variables can be used";
    endLine(out);
}

void SystemState::clear() { stateBitset.reset(); }

void SystemState::setAll() { stateBitset.set(); }

bool setCheckedBits(VarBitset& bits, const std::vector<VarId>& ids, std::ostream& out) {
    for (VarId id : ids) {
        if (id >= MAX_NUM_OF_VARIABLES) {
            // Ids before the bad one stay set, as nothing is rolled back.
            writeWrongVariableId(out);
            return false;
        }
        bits.set(id);
    }
    return true;
}

bool SystemState::setVariablesTrue(const std::vector<VarId>& ids, std::ostream& out) {
    return setCheckedBits(stateBitset, ids, out);
}

bool SystemState::setVariablesFalse(const std::vector<std::int32_t>& ids, std::ostream& out) {
    for (std::int32_t id : ids) {
        // These ids are signed: a negative one must be refused before the cast to size_t, which
        // would turn it into a huge index.
        if (id < 0 || id >= static_cast<std::int32_t>(MAX_NUM_OF_VARIABLES)) {
            writeWrongVariableId(out);
            return false;
        }
        stateBitset.reset(static_cast<std::size_t>(id));
    }
    return true;
}

}  // namespace tempora
