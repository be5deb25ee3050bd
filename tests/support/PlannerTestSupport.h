#pragma once

// Builders for the planner's tests: instances are filled member by member, without the
// description parser.

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tempora/instance/TemporalInstance.h"

namespace tempora::testing {

using Ids = std::vector<std::uint16_t>;

inline CausalRule makeRule(const Ids& prePositive, const Ids& preNegative, const Ids& postPositive,
                           const Ids& postNegative) {
    CausalRule rule;
    rule.setRule(prePositive, preNegative, postPositive, postNegative, std::cout);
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

inline TemporalInstance makeInstance(const std::vector<std::string>& names, const std::vector<Event>& events,
                                     const Ids& goalPositive = {}, const Ids& goalNegative = {},
                                     const Ids& initiallyTrue = {}) {
    TemporalInstance instance;
    nameVariables(instance, names);
    instance.vectOfEvents = events;
    instance.goal.setConditions(goalPositive, goalNegative, std::cout);
    instance.initialState.setVariablesTrue(initiallyTrue, std::cout);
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

// A fresh, empty folder under the system's temporary folder, removed again on destruction.
class TemporaryFolder {
public:
    TemporaryFolder() {
        std::random_device device;
        std::mt19937_64 generator(device());
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        for (int attempt = 0; attempt < 100; ++attempt) {
            path = base / ("tempora_planner_" + std::to_string(generator()));
            std::error_code error;
            if (std::filesystem::create_directory(path, error)) {
                return;
            }
        }
        path.clear();  // no folder could be made; the tests that need one will fail
    }
    ~TemporaryFolder() {
        if (path.empty()) {
            return;
        }
        std::error_code error;
        std::filesystem::remove_all(path, error);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    std::filesystem::path path;
};

}  // namespace tempora::testing
