/*
 * Gives the simulation, chain, planner and report functions a single object to be called through,
 * with one result slot beside them. Data travels through the arguments: chains filled by
 * buildEventChains are kept by the caller and handed on to findPossibleNextChains and
 * printEventChains, and a Solution filled by search goes on to printSolution or writeSolution. The
 * methods are const and leave no state behind in the object between calls.
 */
#pragma once

// The Solver: the object the console dialogue is defined around. The dialogue holds one,
// `mySolver`, and reaches the simulation and the planner through it. It holds a Solution and
// forwards every operation to the free functions of the simulation, plan and planner layers,
// which neither read nor change it; everything else in the library, and tempora-cli, calls
// those free functions.

#include <cstddef>
#include <filesystem>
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
    // Filled only when the caller passes it as `result` to search; no method picks it up by
    // itself.
    Solution solution;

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
        // The tempora:: qualifier matters in every forwarder: the unqualified name would find the
        // member first and call itself without end.
        return tempora::drawEventTimePoints(instance, granularityScale, randomEventTimePoints, mapTimePointToEvent,
                                            random);
    }
    // The default argument is evaluated at each call that omits `random`; pass a source of your
    // own to control the draws.
    SimulationOutcome runSimulation(const TemporalInstance& instance, int granularityScale, std::ostream& out,
                                    RandomSource& random = globalRandomSource()) const {
        return tempora::runSimulation(instance, granularityScale, out, random);
    }
    SimulationOutcome simulateQuietly(const TemporalInstance& instance, int granularityScale,
                                      RandomSource& random = globalRandomSource()) const {
        return tempora::simulateQuietly(instance, granularityScale, random);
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
    // A string literal picks this overload, while a std::string or a path takes the one below.
    bool writeSolution(const Solution& result, const char* fileName, std::ostream& out) const {
        return tempora::writeSolution(result, fileName, out);
    }
    bool writeSolution(const Solution& result, const std::filesystem::path& fileName, std::ostream& out) const {
        return tempora::writeSolution(result, fileName, out);
    }
};

}  // namespace tempora
