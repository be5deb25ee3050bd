#pragma once

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <map>
#include <vector>

#include "instance/TemporalInstance.h"
#include "planner/SearchNode.h"
#include "simulation/RandomSource.h"

namespace tempora {

// The result of a search: the steps in reverse order of occurrence (element 0 reached the
// goal) and one time point per step at the same index.
struct Solution {
    const TemporalInstance* instance = nullptr;
    bool solutionFound = false;
    std::vector<TraceBack> steps;
    std::vector<double> timePoints;
};

enum class SimulationOutcome {
    GOAL_ACCOMPLISHED,
    GOAL_NOT_ACCOMPLISHED,
    NOT_RUN  // some event could not get a time point of its own
};

// Outcome of drawing the time points of one run.
struct TimePointDraw {
    bool complete = true;            // every event got a time point of its own
    std::uint32_t blockedEventId = 0;  // when not complete: the event that could not
};

class Solver {
public:
    Solution solution;

    Solver() = default;
    Solver(const Solver&) = delete;
    Solver& operator=(const Solver&) = delete;

    // ---- simulation ----
    // Gives every event a distinct time point: the midpoint of one of granularityScale equal
    // slices of its interval, the slice being the next draw modulo the scale. Gives up (and
    // says which event) when every time point an event can take is already taken.
    TimePointDraw drawEventTimePoints(const TemporalInstance& instance, int granularityScale,
                                      std::vector<double>& randomEventTimePoints,
                                      std::map<double, std::uint32_t>& mapTimePointToEvent,
                                      RandomSource& random = globalRandomSource()) const;

    // Plays one random history and writes its report.
    SimulationOutcome runSimulation(const TemporalInstance& instance, int granularityScale,
                                    std::ostream& out = std::cout,
                                    RandomSource& random = globalRandomSource()) const;

    // The same history, same draws, with no report at all.
    SimulationOutcome simulateQuietly(const TemporalInstance& instance, int granularityScale,
                                      RandomSource& random = globalRandomSource()) const;

    // ---- event chains ----
    void buildEventChains(const TemporalInstance& instance, std::vector<EventChain>& eventIdChains) const;
    void findPossibleNextChains(const TemporalInstance& instance, const std::vector<EventChain>& eventIdChains,
                                const std::vector<std::uint32_t>& progressInChains,
                                std::vector<std::uint32_t>& possibleNextChainsToProgress,
                                std::ostream& out = std::cout) const;
    void printEventChains(const TemporalInstance& instance, const std::vector<EventChain>& eventIdChains,
                          std::ostream& out = std::cout) const;

    // ---- search ----
    // False when the time intervals are inconsistent (solution untouched); otherwise the
    // search completes and the result is solution.solutionFound.
    bool search(const TemporalInstance& instance, Solution& solution, std::ostream& out = std::cout) const;
    double minimalTimeStep(const TemporalInstance& instance) const;
    void printSearchNode(const TemporalInstance& instance, const SearchNode& node,
                         std::ostream& out = std::cout) const;

    // ---- solution report and file ----
    void printSolution(const Solution& solution, std::ostream& out = std::cout) const;
    // False, with the complaint line on `out`, when the file cannot be opened for writing.
    bool writeSolution(const Solution& solution, const char* fileName, std::ostream& out = std::cout) const;
};

// Derives the solution file name: "_Solution" before every '.', or "_SOLUTION" at the end
// when there is none. At most sourceLength characters of instanceFileName are read. A result
// that would not fit bufferSize characters (with its zero byte) is refused: the buffer holds
// an empty string and the result is false.
bool makeSolutionFileName(char* solutionFileName, std::size_t bufferSize, const char* instanceFileName,
                          int sourceLength);

}  // namespace tempora
