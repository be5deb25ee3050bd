// Fuzz target: the search and the solution report on arbitrary parsed instances. An instance
// whose search space could be large is passed over, so that every input runs in milliseconds:
// the nodes are bounded by the product of (chain length + 1) over the chains times 2 to the
// number of variables that some rule can change.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "instance/TemporalInstance.h"
#include "simulation/Solver.h"

namespace {

constexpr std::size_t MAX_EVENTS = 8;
constexpr std::uint64_t MAX_SEARCH_NODES = 4096;

std::uint64_t searchNodeBound(const tempora::TemporalInstance& instance, const std::vector<tempora::EventChain>& chains) {
    tempora::VarBitset changed;
    for (const tempora::Event& event : instance.vectOfEvents) {
        for (const tempora::CausalRule& rule : event.vectOfCausalRules) {
            changed |= rule.postConditions.positiveVarBitset | rule.postConditions.negativeVarBitset;
        }
    }
    std::uint64_t bound = std::uint64_t{1} << changed.count();
    for (const tempora::EventChain& chain : chains) {
        bound *= chain.size() + 1;
        if (bound > MAX_SEARCH_NODES) {
            break;
        }
    }
    return bound;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string description(reinterpret_cast<const char*>(data), size);
    std::ostringstream ignored;
    tempora::TemporalInstance instance;
    if (!instance.readInstanceFromString(description, tempora::LoadStreams{ignored, ignored})) {
        return 0;
    }
    if (instance.vectOfEvents.size() > MAX_EVENTS) {
        return 0;
    }
    tempora::Solver solver;
    std::vector<tempora::EventChain> chains;
    solver.buildEventChains(instance, chains);
    if (searchNodeBound(instance, chains) > MAX_SEARCH_NODES) {
        return 0;
    }

    std::ostringstream out;
    tempora::Solution solution;
    const bool found = solver.search(instance, solution, out);
    solver.printSolution(solution, out);
    if (!found) {
        return 0;
    }

    // A solution replays: its steps, from the last element back to the first, name distinct
    // events and rules that exist, and the state they lead to satisfies the goal.
    if (solution.instance != &instance || !solution.solutionFound ||
        solution.steps.size() != solution.timePoints.size() || solution.steps.size() > instance.vectOfEvents.size()) {
        __builtin_trap();
    }
    std::vector<bool> occurred(instance.vectOfEvents.size(), false);
    tempora::SystemState state = instance.initialState;
    for (std::size_t i = solution.steps.size(); i-- > 0;) {
        const tempora::TraceBack& step = solution.steps[i];
        if (step.eventId >= instance.vectOfEvents.size() || occurred[step.eventId]) {
            __builtin_trap();
        }
        occurred[step.eventId] = true;
        const std::vector<tempora::CausalRule>& rules = instance.vectOfEvents[step.eventId].vectOfCausalRules;
        if (step.ruleIndex >= rules.size()) {
            __builtin_trap();
        }
        state = rules[step.ruleIndex].getNextState(state);
    }
    if (!instance.goal.isSatisfiedBy(state)) {
        __builtin_trap();
    }
    return 0;
}
