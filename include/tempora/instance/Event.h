#pragma once

#include "instance/SystemState.h"

namespace tempora {

// Variables required (or made) true and variables required (or made) false.
class ConditionSet {
public:
    VarBitset positiveVarBitset;
    VarBitset negativeVarBitset;

    // Rebuilds both sets from the id lists; an id above 15 writes the id-check line and
    // returns false at once (a rejected positive id leaves negativeVarBitset as it was).
    bool setConditions(const std::vector<std::uint16_t>& vectOfPositiveVarIds,
                       const std::vector<std::uint16_t>& vectOfNegativeVarIds,
                       std::ostream& out = std::cout);
    bool isSatisfiedBy(const SystemState& currentState) const;

    // Items three to a line, each followed by a comma; no line end after the last line.
    void printConditions(const VarIdToNameMap& mapVarIdToVarName, std::ostream& out = std::cout) const;
};

class CausalRule {
public:
    ConditionSet preConditions;
    ConditionSet postConditions;

    bool setRule(const std::vector<std::uint16_t>& vectOfVarIdsOfPositivePreConditions,
                 const std::vector<std::uint16_t>& vectOfVarIdsOfNegativePreConditions,
                 const std::vector<std::uint16_t>& vectOfVarIdsOfPositivePostConditions,
                 const std::vector<std::uint16_t>& vectOfVarIdsOfNegativePostConditions,
                 std::ostream& out = std::cout);
    bool isApplicable(const SystemState& currentState) const { return preConditions.isSatisfiedBy(currentState); }
    // (state OR positive post) AND NOT negative post when the rule applies; else the state unchanged.
    SystemState getNextState(const SystemState& currentState) const;

    void printRule(const VarIdToNameMap& mapVarIdToVarName, std::ostream& out = std::cout) const;
};

// An event occurs once, at a point of the closed interval [earliestTimePoint, latestTimePoint].
class Event {
public:
    std::string name;
    std::vector<CausalRule> vectOfCausalRules;
    double earliestTimePoint = 0.0;
    double latestTimePoint = 0.0;

    void setName(const std::string& newName) { name = newName; }
    void setTimeInterval(double earliest, double latest) {
        earliestTimePoint = earliest;
        latestTimePoint = latest;
    }
    void addCausalRule(const CausalRule& rule) { vectOfCausalRules.push_back(rule); }

    bool occursBefore(const Event& other) const { return latestTimePoint <= other.earliestTimePoint; }
    bool occursAfter(const Event& other) const { return earliestTimePoint >= other.latestTimePoint; }
    bool overlapsWith(const Event& other) const { return !occursAfter(other) && !occursBefore(other); }

    void printEvent(const VarIdToNameMap& mapVarIdToVarName, std::ostream& out = std::cout) const;
};

// Ascending start of the interval; the end plays no part.
struct EventOrder {
    bool operator()(const Event& a, const Event& b) const { return a.earliestTimePoint < b.earliestTimePoint; }
};

}  // namespace tempora
