/*
 * Writes an instance as a report for people to read. printInstance sets out the variables, the
 * initial state, the goal and the events in turn; each event prints its rules, and each rule its
 * two condition sets. The stream and the id-to-name map are handed down the whole way, since
 * states and conditions hold bits and not names. Nothing in the instance is changed.
 */
#include "tempora/instance/TemporalInstance.h"

#include <charconv>
#include <ios>
#include <locale>
#include <system_error>

namespace tempora {

namespace {

// Every item of a condition report is followed by a comma; three items stand on a line.
void writeConditionItem(const VarIdToNameMap& mapVarIdToVarName, std::size_t id, bool negated, int& itemCount,
                        std::ostream& out) {
    if (negated) {
        out << "not ";
    }
    // A lookup by find adds no entry for an id without a name.
    auto entry = mapVarIdToVarName.find(static_cast<VarId>(id));
    if (entry != mapVarIdToVarName.end()) {
        out << entry->second;
    } else {
        out << id;  // a set bit without a name: the id stands in for it
    }
    out << ",";
    ++itemCount;
    // The count is raised first, so the break comes after the third, sixth and ninth item. A set
    // of exactly three items therefore ends with a line that holds only the two tabs.
    if (itemCount % 3 == 0) {
        endLine(out);
        out << "\t\t";
    }
}

// A time point as `out << value` writes it. A stream in its default format (six significant
// digits in general notation, no width, the classic locale) writes what std::to_chars gives
// for that format, printf's %.6g, at a fraction of the cost of the stream's own formatting;
// a stream in any other format formats the value itself.
void writeTimePoint(double value, std::ostream& out) {
    // The flags are compared as a whole, so one extra flag, such as fixed or showpos, sends the
    // value to the stream's own formatting.
    constexpr std::ios_base::fmtflags DEFAULT_FLAGS = std::ios_base::skipws | std::ios_base::dec;
    // The width must be 0 because out.write neither pads to it nor resets it, as `<<` does.
    if (out.flags() == DEFAULT_FLAGS && out.precision() == 6 && out.width() == 0 &&
        out.getloc() == std::locale::classic()) {
        // Ample room: with six digits the longest form is like -1.23457e-308, 13 characters.
        // to_chars writes no ending zero, so the length is taken from the pointer it returns.
        char text[32];
        const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
        if (written.ec == std::errc()) {
            out.write(text, written.ptr - text);
            return;
        }
    }
    // Also reached when to_chars reports an error, with nothing written so far.
    out << value;
}

}  // namespace

// Prints a line for every bit, named or not, so the length of this part doesn't depend on how many
// variables are in use.
void SystemState::printState(const VarIdToNameMap& mapVarIdToVarName, std::ostream& out) const {
    for (std::size_t i = 0; i < MAX_NUM_OF_VARIABLES; ++i) {
        auto entry = mapVarIdToVarName.find(static_cast<VarId>(i));
        if (entry != mapVarIdToVarName.end()) {
            out << "\t" << entry->second << "\t= " << stateBitset[i];
        } else {
            out << "\tUnused variable #" << i << "\t= " << stateBitset[i];
        }
        endLine(out);
    }
}

// Positive conditions come first, then negated ones, each in order of id. One itemCount runs
// through both loops, so the breaks after three items carry on across them. The last line is left
// open for the caller to end; an empty set gives just the tabs.
void ConditionSet::printConditions(const VarIdToNameMap& mapVarIdToVarName, std::ostream& out) const {
    int itemCount = 0;
    out << "\t\t";
    for (std::size_t i = 0; i < MAX_NUM_OF_VARIABLES; ++i) {
        if (positiveVarBitset[i]) {
            writeConditionItem(mapVarIdToVarName, i, false, itemCount, out);
        }
    }
    for (std::size_t i = 0; i < MAX_NUM_OF_VARIABLES; ++i) {
        if (negativeVarBitset[i]) {
            writeConditionItem(mapVarIdToVarName, i, true, itemCount, out);
        }
    }
}

void CausalRule::printRule(const VarIdToNameMap& mapVarIdToVarName, std::ostream& out) const {
    out << "\tIf before the event we have";
    endLine(out);
    preConditions.printConditions(mapVarIdToVarName, out);
    endLine(out);
    out << "\tthen after the event we might have";
    endLine(out);
    postConditions.printConditions(mapVarIdToVarName, out);
    endLine(out);
}

// Rules are numbered from 0 in the order of the vector; an event without rules prints only its
// heading lines.
void Event::printEvent(const VarIdToNameMap& mapVarIdToVarName, std::ostream& out) const {
    endLine(out);
    endLine(out);
    out << "***************  Event " << name << " ****************";
    endLine(out);
    out << "Event " << name << " shall occur at a point of time in the time interval [";
    // With default formatting, six digits are kept: 1234567 appears as 1.23457e+06.
    writeTimePoint(earliestTimePoint, out);
    out << ", ";
    writeTimePoint(latestTimePoint, out);
    out << "].";
    endLine(out);
    out << "Event " << name << " has " << vectOfCausalRules.size() << " causal rule(s):";
    endLine(out);
    for (std::size_t k = 0; k < vectOfCausalRules.size(); ++k) {
        endLine(out);
        out << "\t******* Rule " << k << " *******";
        endLine(out);
        vectOfCausalRules[k].printRule(mapVarIdToVarName, out);
    }
}

void TemporalInstance::printInstance(std::ostream& out) const {
    // Counted from the name-to-id map, while the parts below look names up in the id-to-name map:
    // the two must agree for the report to make sense.
    const std::size_t numOfVariables = mapVarNameToVarId.size();

    endLine(out);
    endLine(out);
    out << "*************  Variables  ***************";
    endLine(out);
    out << "List of all " << numOfVariables << " variables in order: ";
    endLine(out);
    std::size_t entryCount = 0;
    // The walk takes the map's own order, and the id is printed beside each name.
    for (const auto& [varName, varId] : mapVarNameToVarId) {
        out << "\tVariable#" << varId << ": " << varName;
        ++entryCount;
        if (entryCount % 3 == 0) {
            endLine(out);
        }
    }
    // The test also keeps the unsigned subtraction below from wrapping. The first endLine inside
    // closes a row of fewer than three variables.
    if (numOfVariables < MAX_NUM_OF_VARIABLES) {
        endLine(out);
        endLine(out);
        out << "This program can handle up to MAX_NUM_OF_VARIABLES=" << MAX_NUM_OF_VARIABLES << " variables.";
        endLine(out);
        out << "So there are " << MAX_NUM_OF_VARIABLES - numOfVariables << " extra unused variables.";
        endLine(out);
    }

    endLine(out);
    endLine(out);
    out << "*************  Initial state  ***************";
    endLine(out);
    initialState.printState(mapVarIdToVarName, out);
    endLine(out);
    endLine(out);

    endLine(out);
    endLine(out);
    out << "*****************************************************";
    endLine(out);
    out << "Goal: ";
    endLine(out);
    goal.printConditions(mapVarIdToVarName, out);
    endLine(out);
    endLine(out);

    out << "*****************************************************";
    endLine(out);
    out << "List of all " << vectOfEvents.size() << " events and their associated causal rules ";
    endLine(out);
    for (const Event& event : vectOfEvents) {
        event.printEvent(mapVarIdToVarName, out);
    }

    endLine(out);
    out << "*****************************************************";
    endLine(out);
    endLine(out);
    endLine(out);
}

}  // namespace tempora
