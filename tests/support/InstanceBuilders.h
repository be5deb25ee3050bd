#pragma once

// Instances for the tests and benchmarks: built member by member without the description
// parser, or loaded from a text; and the state report written out by hand. A builder given a variable id that no state
// has stops the program: that is a mistake in the test, not a case it checks.

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tempora/instance/TemporalInstance.h"

namespace tempora::testing {

using Ids = std::vector<std::uint16_t>;

// Stops the program when a builder's call wrote a message (a rejected id).
inline void requireNoMessage(const std::ostringstream& messages) {
    if (!messages.str().empty()) {
        std::cerr << "a test builder was given a variable id no state has: " << messages.str();
        std::abort();
    }
}

// A prefix and a number; appended rather than added, which GCC 12 misreads (-Wrestrict) in
// optimized builds.
inline std::string numbered(const char* prefix, long number) {
    std::string text(prefix);
    text += std::to_string(number);
    return text;
}

// The ids of the set bits of a mask, lowest first.
inline Ids idsOf(std::uint16_t bits) {
    Ids ids;
    for (std::uint16_t id = 0; id < 16; ++id) {
        if ((bits >> id) & 1u) {
            ids.push_back(id);
        }
    }
    return ids;
}

// The state in which exactly the given variables are true.
inline SystemState stateOf(const Ids& trueIds) {
    SystemState state;
    std::ostringstream messages;
    state.setVariablesTrue(trueIds, messages);
    requireNoMessage(messages);
    return state;
}

inline CausalRule makeRule(const Ids& prePositive, const Ids& preNegative, const Ids& postPositive,
                           const Ids& postNegative) {
    CausalRule rule;
    std::ostringstream messages;
    rule.setRule(prePositive, preNegative, postPositive, postNegative, messages);
    requireNoMessage(messages);
    return rule;
}

inline Event makeEvent(const std::string& name, double earliest, double latest,
                       const std::vector<CausalRule>& rules = {}) {
    Event event;
    event.setName(name);
    event.setTimeInterval(earliest, latest);
    for (const CausalRule& rule : rules) {
        event.addCausalRule(rule);
    }
    return event;
}

// Names the variables 0, 1, ... in the order given.
inline void nameVariables(TemporalInstance& instance, const std::vector<std::string>& names) {
    for (std::size_t id = 0; id < names.size(); ++id) {
        instance.mapVarNameToVarId[names[id]] = static_cast<std::uint16_t>(id);
        instance.mapVarIdToVarName[static_cast<std::uint32_t>(id)] = names[id];
    }
}

// The variables 0 to count - 1 named v0, v1, ...
inline void nameVariablesByNumber(TemporalInstance& instance, std::size_t count) {
    std::vector<std::string> names;
    for (std::size_t id = 0; id < count; ++id) {
        names.push_back(numbered("v", static_cast<long>(id)));
    }
    nameVariables(instance, names);
}

inline TemporalInstance makeInstance(const std::vector<std::string>& names, const std::vector<Event>& events,
                                     const Ids& goalPositive = {}, const Ids& goalNegative = {},
                                     const Ids& initiallyTrue = {}) {
    TemporalInstance instance;
    nameVariables(instance, names);
    instance.vectOfEvents = events;
    std::ostringstream messages;
    instance.goal.setConditions(goalPositive, goalNegative, messages);
    instance.initialState.setVariablesTrue(initiallyTrue, messages);
    requireNoMessage(messages);
    return instance;
}

// Events with the given intervals, named A, B, C, ... and each with one rule that does nothing.
inline std::vector<Event> intervalEvents(const std::vector<std::pair<double, double>>& intervals) {
    std::vector<Event> events;
    for (std::size_t i = 0; i < intervals.size(); ++i) {
        events.push_back(makeEvent(std::string(1, static_cast<char>('A' + i)), intervals[i].first, intervals[i].second,
                                   {CausalRule{}}));
    }
    return events;
}

// The state report written out by hand: a tab, the name (or "Unused variable #" and the id),
// "\t= " and the bit, for every id 0 to 15.
inline std::string stateText(const std::vector<std::string>& names, const std::string& bits) {
    std::string text;
    for (std::size_t id = 0; id < 16; ++id) {
        const char bit = id < bits.size() ? bits[id] : '0';
        text += '\t';
        text += id < names.size() ? names[id] : "Unused variable #" + std::to_string(id);
        text += "\t= ";
        text += bit;
        text += '\n';
    }
    return text;
}

// The instance a description text gives, loaded without echo or messages.
inline TemporalInstance instanceOfText(const std::string& description) {
    TemporalInstance instance;
    instance.load(LoadSource::text(description));
    return instance;
}

}  // namespace tempora::testing
