// Writes an instance of the chained family (tests/support/GeneratedInstances.h:
// generateChainedInstance, goal out of reach) as a description, so that scripts can time
// whole programs on it:  tempora_write_chained SEED SPREAD FILE

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "GeneratedInstances.h"

namespace {

using tempora::ConditionSet;
using tempora::TemporalInstance;

// The literals of a condition set: the true variables, then "not" and the false ones.
std::string literals(const TemporalInstance& instance, const ConditionSet& conditions) {
    std::string text;
    for (std::uint16_t id = 0; id < 16; ++id) {
        if (conditions.positiveVarBitset.test(id)) {
            text += (text.empty() ? "" : ", ") + instance.mapVarIdToVarName.at(id);
        }
    }
    for (std::uint16_t id = 0; id < 16; ++id) {
        if (conditions.negativeVarBitset.test(id)) {
            text += (text.empty() ? "not " : ", not ") + instance.mapVarIdToVarName.at(id);
        }
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: tempora_write_chained SEED SPREAD FILE\n";
        return 2;
    }
    tempora::testing::Draws draws(static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10)));
    const TemporalInstance instance = tempora::testing::generateChainedInstance(
        draws, static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)), false);
    std::ofstream out(argv[3]);
    out << "Variables:";
    for (const auto& [id, name] : instance.mapVarIdToVarName) {
        out << (id == 0 ? " " : ", ") << name;
    }
    out << "\nInitial State:\nGoal: " << literals(instance, instance.goal) << "\n";
    for (const tempora::Event& event : instance.vectOfEvents) {
        out << "\nEvent " << event.name << " happens between " << event.earliestTimePoint << " and "
            << event.latestTimePoint << "\n";
        for (const tempora::CausalRule& rule : event.vectOfCausalRules) {
            const std::string pre = literals(instance, rule.preConditions);
            if (!pre.empty()) {
                out << "If " << pre << "\n";
            }
            out << "then " << literals(instance, rule.postConditions) << "\n";
        }
    }
    return out ? 0 : 1;
}
