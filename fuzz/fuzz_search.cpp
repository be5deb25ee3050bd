// Fuzz target: the search and the solution report on arbitrary parsed instances. An instance
// whose search space could be large is passed over, so that every input runs in milliseconds:
// the nodes are bounded by the product of (chain length + 1) over the chains times 2 to the
// number of variables that some rule can change.
//
// On the way, the input's first line is taken as an instance file name for the solution file
// name, and instances of a few dozen events are simulated, with and without the report, which
// must come to the same verdict from the same draws.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "tempora/instance/TemporalInstance.h"
#include "tempora/plan/EventChains.h"
#include "tempora/plan/SolutionReport.h"
#include "tempora/planner/Planner.h"
#include "tempora/simulation/Simulation.h"

namespace {

constexpr std::size_t MAX_EVENTS = 8;
constexpr std::size_t MAX_SIMULATED_EVENTS = 64;
constexpr std::uint64_t MAX_SEARCH_NODES = 4096;

std::uint64_t searchNodeBound(const tempora::TemporalInstance& instance,
                              const std::vector<tempora::EventChain>& chains) {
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

// The derived name fits the buffer it was given, or the buffer holds an empty string.
void checkSolutionFileName(const std::string& description) {
    const std::string instanceFileName = description.substr(0, description.find('\n'));
    const std::size_t bufferSize = instanceFileName.size() % 97;
    std::vector<char> buffer(bufferSize == 0 ? 1 : bufferSize, 'x');
    const int sourceLength = static_cast<int>(instanceFileName.size() % 61) - 2;
    const bool made = tempora::makeSolutionFileName(buffer.data(), bufferSize, instanceFileName.c_str(), sourceLength);
    if (bufferSize == 0) {
        return;
    }
    const auto zero = std::find(buffer.begin(), buffer.end(), '\0');
    if (zero == buffer.end() || (!made && zero != buffer.begin())) {
        __builtin_trap();
    }
}

void checkSimulation(const tempora::TemporalInstance& instance, int granularityScale) {
    std::ostringstream report;
    tempora::RandomSource reported(7);
    tempora::RandomSource quiet(7);
    const tempora::SimulationOutcome withReport = tempora::runSimulation(instance, granularityScale, report, reported);
    const tempora::SimulationOutcome withoutReport = tempora::simulateQuietly(instance, granularityScale, quiet);
    if (withReport != withoutReport) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string description(reinterpret_cast<const char*>(data), size);
    checkSolutionFileName(description);
    std::ostringstream ignored;
    tempora::TemporalInstance instance;
    if (!instance.load(tempora::LoadSource::text(description), {.streams = tempora::LoadStreams{ignored, ignored}})
             .loaded) {
        return 0;
    }
    if (instance.vectOfEvents.size() > MAX_SIMULATED_EVENTS) {
        return 0;
    }
    checkSimulation(instance, 10);
    checkSimulation(instance, 1 + static_cast<int>(size % 100));
    if (instance.vectOfEvents.size() > MAX_EVENTS) {
        return 0;
    }
    std::vector<tempora::EventChain> chains;
    tempora::buildEventChains(instance, chains);
    if (searchNodeBound(instance, chains) > MAX_SEARCH_NODES) {
        return 0;
    }

    std::ostringstream out;
    tempora::Solution solution;
    const bool found = tempora::search(instance, solution, out);
    tempora::printSolution(solution, out);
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
        if (!instance.hasEvent(step.eventId) || occurred[step.eventId.index()]) {
            __builtin_trap();
        }
        occurred[step.eventId.index()] = true;
        const std::vector<tempora::CausalRule>& rules = instance.event(step.eventId).vectOfCausalRules;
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
