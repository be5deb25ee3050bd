#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace tempora {

// Width of every state and condition set: variable ids 0 to 15 fit, bit i is variable id i.
inline constexpr std::size_t MAX_NUM_OF_VARIABLES = 16;

using VarBitset = std::bitset<MAX_NUM_OF_VARIABLES>;
using VarId = std::uint16_t;
using VarNameToIdMap = std::map<std::string, std::uint16_t>;
using VarIdToNameMap = std::map<std::uint32_t, std::string>;

// Every line end of the system's output: a newline, then a flush.
inline void endLine(std::ostream& out) {
    out << '\n';
    out.flush();
}

// The truth values of the 16 variables.
class SystemState {
public:
    VarBitset stateBitset;

    void clear();
    void setAll();
    // Sets the bit of each id in list order; an id above 15 writes the id-check line and
    // returns false at once, leaving the ids before it applied.
    bool setVariablesTrue(const std::vector<std::uint16_t>& vectOfVarIds, std::ostream& out = std::cout);
    // Clears the bit of each id likewise; ids below 0 are rejected too.
    bool setVariablesFalse(const std::vector<std::int32_t>& vectOfVarIds, std::ostream& out = std::cout);
    VarBitset getBitset() const { return stateBitset; }
    void setBitset(const VarBitset& bitset) { stateBitset = bitset; }

    // Sixteen lines, one per variable id, named where the map has a name.
    void printState(const VarIdToNameMap& mapVarIdToVarName, std::ostream& out = std::cout) const;
};

// The id-check line: "Wrong variable id! At most 16 variables can be used".
void writeWrongVariableId(std::ostream& out);

// Sets the bit of each id in list order; at the first id above 15 writes the id-check line
// and returns false, leaving the ids before it set.
bool setCheckedBits(VarBitset& bits, const std::vector<std::uint16_t>& vectOfVarIds, std::ostream& out);

}  // namespace tempora
