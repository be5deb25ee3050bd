#include <algorithm>
#include <charconv>
#include <limits>
#include <sstream>
#include <system_error>
#include <utility>

#include "tempora/instance/TemporalInstance.h"
#include "tempora/lexer/LexScanner.h"

namespace tempora {

namespace {

// Ids are 16-bit: 65536 names at most can hold one.
constexpr std::size_t MAX_NUM_OF_VARIABLE_NAMES = std::size_t{std::numeric_limits<VarId>::max()} + 1;

// The parse state of one load; nothing of it outlives the load.
class DescriptionParser {
public:
    DescriptionParser(VarNameToIdMap& mapVarNameToVarId, std::ostream& out)
        : mapVarNameToVarId(mapVarNameToVarId), out(out) {}

    // The id of a name, given the next id on its first appearance. Once all ids are taken a
    // new name gets none and stands for an id that no state or condition set accepts.
    VarId idOfName(const std::string& name) {
        auto entry = mapVarNameToVarId.lower_bound(name);
        if (entry != mapVarNameToVarId.end() && entry->first == name) {
            return entry->second;
        }
        if (mapVarNameToVarId.size() < MAX_NUM_OF_VARIABLE_NAMES) {
            const auto newId = static_cast<VarId>(mapVarNameToVarId.size());
            mapVarNameToVarId.emplace_hint(entry, name, newId);
            return newId;
        }
        if (!namesRefused) {
            namesRefused = true;
            out << "Too many variable names! At most " << MAX_NUM_OF_VARIABLE_NAMES << " names can be given ids; "
                << name << " and later new names are left out";
            endLine(out);
        }
        return static_cast<VarId>(MAX_NUM_OF_VARIABLES);
    }

    // Plain and negated variable names from token `start` to the end of the line. "not" or
    // "Not" negates the next variable name however far it stands; other tokens are passed over.
    void readConditionList(const TokenVector& tokens, const CategoryVector& categories, std::size_t start,
                           std::vector<VarId>& positiveIds, std::vector<VarId>& negativeIds) {
        bool negated = false;
        for (std::size_t i = start; i < tokens.size(); ++i) {
            const std::string& token = tokens[i];
            if (token == "not" || token == "Not") {
                negated = true;
            } else if (categories[i] == ID_NAME) {
                const VarId id = idOfName(token);
                (negated ? negativeIds : positiveIds).push_back(id);
                negated = false;
            }
        }
    }

private:
    VarNameToIdMap& mapVarNameToVarId;
    std::ostream& out;
    bool namesRefused = false;
};

// The value of a numerical literal: digits with at most one period. A value too large for a
// double is taken as the largest finite one, one too small as 0.
double decimalValue(const std::string& token) {
    double value = 0.0;
    const char* first = token.data();
    const char* last = first + token.size();
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::fixed);
    (void)end;
    if (error == std::errc::result_out_of_range) {
        const bool atLeastOne = std::any_of(first, std::find(first, last, '.'), [](char c) { return c != '0'; });
        return atLeastOne ? std::numeric_limits<double>::max() : 0.0;
    }
    if (error != std::errc()) {
        return 0.0;
    }
    return value;
}

// Index of the first numerical literal at or after `start`, or the token count.
std::size_t findNumber(const CategoryVector& categories, std::size_t start) {
    for (std::size_t i = start; i < categories.size(); ++i) {
        if (categories[i] == NUMERICAL_LITERAL) {
            return i;
        }
    }
    return categories.size();
}

}  // namespace

bool TemporalInstance::readInstance(const char* instanceFileName, std::ostream& out) {
    std::vector<std::string> linesOfDescription;
    if (!readDescriptionFile(instanceFileName, linesOfDescription, out)) {
        return false;
    }
    return parseDescription(linesOfDescription, out);
}

bool TemporalInstance::readInstance(const std::filesystem::path& instanceFileName, const LoadStreams& streams) {
    std::vector<std::string> linesOfDescription;
    if (!readDescriptionFile(instanceFileName, linesOfDescription, streams)) {
        return false;
    }
    return parseDescription(linesOfDescription, streams.diagnostics);
}

bool TemporalInstance::readInstanceFromStream(std::istream& in, const LoadStreams& streams) {
    std::vector<std::string> linesOfDescription;
    readDescriptionStream(in, linesOfDescription, streams.echo);
    return parseDescription(linesOfDescription, streams.diagnostics);
}

bool TemporalInstance::readInstanceFromString(std::string_view description, const LoadStreams& streams) {
    std::istringstream in{std::string(description)};
    return readInstanceFromStream(in, streams);
}

bool TemporalInstance::parseDescription(const std::vector<std::string>& linesOfDescription, std::ostream& out) {
    initialState.clear();
    goal = ConditionSet();
    mapVarNameToVarId.clear();
    mapVarIdToVarName.clear();
    vectOfEvents.clear();

    LexScanner scanner;
    std::vector<TokenVector> tokenVectors;
    std::vector<CategoryVector> categoryVectors;
    scanner.scanLines(linesOfDescription, tokenVectors, categoryVectors, out);

    DescriptionParser parser(mapVarNameToVarId, out);
    Event thisEvent;
    CausalRule thisRule;
    std::vector<VarId> positivePreIds;
    std::vector<VarId> negativePreIds;
    std::vector<VarId> positivePostIds;
    std::vector<VarId> negativePostIds;
    auto clearPendingConditions = [&] {
        positivePreIds.clear();
        negativePreIds.clear();
        positivePostIds.clear();
        negativePostIds.clear();
    };

    const std::size_t numOfLines = std::min(tokenVectors.size(), categoryVectors.size());
    for (std::size_t line = 0; line < numOfLines; ++line) {
        const TokenVector& tokenVect = tokenVectors[line];
        const CategoryVector& categoryVect = categoryVectors[line];
        if (tokenVect.size() != categoryVect.size()) {
            out << "Error in the lexical module.";
            endLine(out);
            return false;
        }
        const std::size_t numOfTokens = tokenVect.size();
        if (numOfTokens < 2) {
            continue;  // a section word alone, or nothing: no kind of line
        }
        const std::string& first = tokenVect[0];

        if (first == "Variables" || first == "variables") {
            for (std::size_t i = 1; i < numOfTokens; ++i) {
                if (categoryVect[i] == ID_NAME) {
                    parser.idOfName(tokenVect[i]);
                }
            }
        } else if ((first == "Initial" || first == "initial") && numOfTokens >= 3 &&
                   (tokenVect[1] == "State" || tokenVect[1] == "state")) {
            std::vector<VarId> positiveIds;
            std::vector<VarId> negativeIds;
            parser.readConditionList(tokenVect, categoryVect, 2, positiveIds, negativeIds);
            initialState.clear();
            initialState.setVariablesTrue(positiveIds, out);
        } else if (first == "Goal" || first == "goal") {
            // Token 1 is the colon of "Goal:" and never read.
            std::vector<VarId> positiveIds;
            std::vector<VarId> negativeIds;
            parser.readConditionList(tokenVect, categoryVect, 2, positiveIds, negativeIds);
            // A fresh goal, so that a rejected id never leaves an earlier Goal line's conditions.
            goal = ConditionSet{};
            goal.setConditions(positiveIds, negativeIds, out);
        } else if (first == "Event" || first == "event") {
            // A bound the line does not give keeps the value of the previous Event line.
            Event nextEvent;
            nextEvent.setTimeInterval(thisEvent.earliestTimePoint, thisEvent.latestTimePoint);
            if (!thisEvent.vectOfCausalRules.empty()) {
                vectOfEvents.push_back(std::move(thisEvent));
            }
            thisEvent = std::move(nextEvent);
            thisEvent.name = tokenVect[1];
            const std::size_t firstBound = findNumber(categoryVect, 1);
            if (firstBound == numOfTokens) {
                out << "Event " << tokenVect[1] << " missing the first time interval information!!";
                endLine(out);
            } else {
                thisEvent.earliestTimePoint = decimalValue(tokenVect[firstBound]);
            }
            const std::size_t secondBound =
                firstBound == numOfTokens ? numOfTokens : findNumber(categoryVect, firstBound + 1);
            if (secondBound == numOfTokens) {
                out << "Event " << tokenVect[1] << " missing the second time interval information!!";
                endLine(out);
            } else {
                thisEvent.latestTimePoint = decimalValue(tokenVect[secondBound]);
            }
        } else if (first == "If" || first == "if") {
            clearPendingConditions();
            parser.readConditionList(tokenVect, categoryVect, 1, positivePreIds, negativePreIds);
        } else if (first == "then" || first == "Then") {
            parser.readConditionList(tokenVect, categoryVect, 1, positivePostIds, negativePostIds);
            if (!positivePreIds.empty() || !negativePreIds.empty() || !positivePostIds.empty() ||
                !negativePostIds.empty()) {
                // A fresh rule, so that a rejected id never leaves the previous rule's conditions.
                thisRule = CausalRule{};
                thisRule.setRule(positivePreIds, negativePreIds, positivePostIds, negativePostIds, out);
                thisEvent.addCausalRule(thisRule);
            }
            clearPendingConditions();
        }
    }
    if (tokenVectors.size() != categoryVectors.size()) {
        out << "Error in the lexical module.";
        endLine(out);
        return false;
    }

    if (!thisEvent.vectOfCausalRules.empty()) {
        vectOfEvents.push_back(std::move(thisEvent));
    }
    // Events that start together keep the order of the file.
    std::stable_sort(vectOfEvents.begin(), vectOfEvents.end(), EventOrder());
    for (const auto& [varName, varId] : mapVarNameToVarId) {
        mapVarIdToVarName[varId] = varName;
    }
    return true;
}

}  // namespace tempora
