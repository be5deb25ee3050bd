#pragma once

// The Solver: the object the console dialogue is defined around. The dialogue holds one,
// `mySolver`, and reaches the simulation and the planner through it. It holds nothing (no
// operation ever read the Solution it once carried) and forwards each of its operations to the
// free function of the simulation, plan or planner layer; everything else in the library,
// tempora-cli, the package, the tests and the benchmarks call those free functions.

#include <cstddef>
#include <map>
#include <ostream>
#include <vector>

#include "tempora/plan/EventChains.h"
#include "tempora/plan/Solution.h"
#include "tempora/plan/SolutionReport.h"
#include "tempora/plan/TimeStamps.h"
#include "tempora/planner/Planner.h"
#include "tempora/simulation/RandomSource.h"
#include "tempora/simulation/Simulation.h"

namespace tempora {

class Solver {
public:
    // Has to be declared, since the copy constructor below, even deleted, suppresses the implicit
    // default constructor.
    Solver() = default;
    // Deleting the copies also leaves the class without moves, so a Solver is handed around by
    // reference.
    Solver(const Solver&) = delete;
    Solver& operator=(const Solver&) = delete;

    TimePointDraw drawEventTimePoints(const TemporalInstance& instance, int granularityScale,
                                      std::vector<double>& randomEventTimePoints,
                                      std::map<double, EventId>& mapTimePointToEvent,
                                      RandomSource& random = globalRandomSource()) const {
        return tempora::drawEventTimePoints(instance, granularityScale, randomEventTimePoints, mapTimePointToEvent,
                                            random);
    }
    SimulationOutcome runSimulation(const TemporalInstance& instance, int granularityScale, std::ostream& out,
                                    RandomSource& random = globalRandomSource()) const {
        return tempora::runSimulation(instance, granularityScale, out, random);
    }

    void buildEventChains(const TemporalInstance& instance, std::vector<EventChain>& eventIdChains) const {
        tempora::buildEventChains(instance, eventIdChains);
    }
    void findPossibleNextChains(const TemporalInstance& instance, const std::vector<EventChain>& eventIdChains,
                                const std::vector<std::uint32_t>& progressInChains,
                                std::vector<ChainId>& possibleNextChainsToProgress, std::ostream& out) const {
        tempora::findPossibleNextChains(instance, eventIdChains, progressInChains, possibleNextChainsToProgress, out);
    }
    void printEventChains(const TemporalInstance& instance, const std::vector<EventChain>& eventIdChains,
                          std::ostream& out) const {
        tempora::printEventChains(instance, eventIdChains, out);
    }

    // After false, `result` still holds whatever an earlier search put there, so read
    // solutionFound only after true.
    bool search(const TemporalInstance& instance, Solution& result, std::ostream& out) const {
        return tempora::search(instance, result, out);
    }
    double minimalTimeStep(const TemporalInstance& instance) const { return tempora::minimalTimeStep(instance); }
    void printSearchNode(const TemporalInstance& instance, const SearchNode& node, std::ostream& out) const {
        tempora::printSearchNode(instance, node, out);
    }

    void printSolution(const Solution& result, std::ostream& out) const { tempora::printSolution(result, out); }
    bool writeSolution(const Solution& result, const char* fileName, std::ostream& out) const {
        return tempora::writeSolution(result, fileName, out);
    }
};

}  // namespace tempora
