#pragma once

// Variables and states: at most 16 variables take part in states, each a bit of a 16-bit set.
// Every operation that can refuse an id writes the id-check line to the stream it is given.

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tempora/util/Output.h"

namespace tempora {

// Width of every state and condition set: variable ids 0 to 15 fit, bit i is variable id i.
inline constexpr std::size_t MAX_NUM_OF_VARIABLES = 16;

// A variable's id: dense, given in order of first appearance of its name. Ids from 16 on
// name variables that no state or condition set accepts.
using VarId = std::uint16_t;
using VarBitset = std::bitset<MAX_NUM_OF_VARIABLES>;
using VarNameToIdMap = std::map<std::string, VarId>;
using VarIdToNameMap = std::map<VarId, std::string>;

// The truth values of the 16 variables.
class SystemState {
public:
    VarBitset stateBitset;

    void clear();
    void setAll();
    // Sets the bit of each id in list order; an id above 15 writes the id-check line and
    // returns false at once, leaving the ids before it applied.
    bool setVariablesTrue(const std::vector<VarId>& ids, std::ostream& out);
    // Clears the bit of each id likewise; the ids are signed, and ids below 0 are rejected too.
    bool setVariablesFalse(const std::vector<std::int32_t>& ids, std::ostream& out);
    VarBitset getBitset() const { return stateBitset; }
    void setBitset(const VarBitset& bitset) { stateBitset = bitset; }

    // Sixteen lines, one per variable id, named where the map has a name.
    void printState(const VarIdToNameMap& mapVarIdToVarName, std::ostream& out) const;
};

// The id-check line: "Wrong variable id! At most 16 variables can be used".
void writeWrongVariableId(std::ostream& out);

// Sets the bit of each id in list order; at the first id above 15 writes the id-check line
// and returns false, leaving the ids before it set.
bool setCheckedBits(VarBitset& bits, const std::vector<VarId>& ids, std::ostream& out);

}  // namespace tempora
