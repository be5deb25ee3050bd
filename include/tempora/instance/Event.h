#pragma once

// Condition sets, causal rules and events: what a rule requires, what it makes true and
// false, and the interval in which an event occurs once.

#include <ostream>
#include <string>
#include <vector>

#include "tempora/instance/SystemState.h"
#include "tempora/util/Id.h"

namespace tempora {

// Variables required (or made) true and variables required (or made) false.
class ConditionSet {
public:
    VarBitset positiveVarBitset;
    VarBitset negativeVarBitset;

    // Rebuilds both sets from the id lists; an id above 15 writes the id-check line and
    // returns false at once (a rejected positive id leaves negativeVarBitset as it was).
    bool setConditions(const std::vector<VarId>& positiveIds, const std::vector<VarId>& negativeIds, std::ostream& out);
    bool isSatisfiedBy(const SystemState& currentState) const;

    // Items three to a line, each followed by a comma; no line end after the last line.
    void printConditions(const VarIdToNameMap& mapVarIdToVarName, std::ostream& out) const;
};

class CausalRule {
public:
    ConditionSet preConditions;
    ConditionSet postConditions;

    bool setRule(const std::vector<VarId>& positivePreIds, const std::vector<VarId>& negativePreIds,
                 const std::vector<VarId>& positivePostIds, const std::vector<VarId>& negativePostIds,
                 std::ostream& out);
    bool isApplicable(const SystemState& currentState) const { return preConditions.isSatisfiedBy(currentState); }
    // (state OR positive post) AND NOT negative post when the rule applies; else the state unchanged.
    SystemState getNextState(const SystemState& currentState) const;

    void printRule(const VarIdToNameMap& mapVarIdToVarName, std::ostream& out) const;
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

    void printEvent(const VarIdToNameMap& mapVarIdToVarName, std::ostream& out) const;
};

// An event's index in the instance's vectOfEvents.
using EventId = Id<struct EventIdTag>;

// Ascending start of the interval; the end plays no part.
struct EventOrder {
    bool operator()(const Event& a, const Event& b) const { return a.earliestTimePoint < b.earliestTimePoint; }
};

}  // namespace tempora
