#pragma once

// The JSON documents of tempora-cli: one document on one line each, so that every output of
// --format json is JSON Lines. Every document carries "format": "tempora/1" and names itself
// in "document". docs/json.md describes them.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tempora/instance/TemporalInstance.h"
#include "tempora/lexer/LexScanner.h"
#include "tempora/plan/EventChains.h"
#include "tempora/planner/Planner.h"
#include "tempora/simulation/Simulation.h"
#include "tempora/simulation/Statistics.h"

namespace tempora::cli {

// The name and version of the scheme every document follows.
inline constexpr const char* JSON_FORMAT = "tempora/1";

void writeInstanceJson(const TemporalInstance& instance, std::ostream& out);

void writeLexJson(const std::vector<TokenVector>& tokenVectors, const std::vector<CategoryVector>& categoryVectors,
                  std::ostream& out);

void writeChainsJson(const TemporalInstance& instance, const std::vector<EventChain>& eventIdChains, std::ostream& out);

// How one simulation run was asked for: its number (from 1), the generator's state before it
// (a run with --seed set to it and --runs 1 plays the same history) and the scale.
struct RunHeader {
    long long run = 1;
    std::uint32_t seed = 1;
    int scale = 10;
};

void writeRunJson(const TemporalInstance& instance, const RunHeader& header, const SimulationRecord& record,
                  std::ostream& out);

// The number of runs that --epsilon asked for.
struct SampleSize {
    double epsilon = 0.0;
    double confidence = 0.95;
    long long runs = 0;
};

// The sequential test of --threshold and what it decided after how many counted runs.
struct ThresholdTest {
    double threshold = 0.0;
    double indifference = 0.0;
    double alpha = 0.0;
    double beta = 0.0;
    const char* verdict = "undecided";  // "atLeast", "below" or "undecided"
    long long runs = 0;
};

// The share of the runs that ran in which the goal was reached; runs > 0. The optional parts
// appear in the document only when their options were given.
struct RunSummary {
    long long runs = 0;
    long long notRun = 0;
    long long goalReached = 0;
    double probability = 0.0;
    ProportionInterval interval;
    const char* method = "wilson";
    double confidence = 0.95;
    std::optional<double> timeBound;
    std::optional<SampleSize> sampleSize;
    std::optional<ThresholdTest> test;
    bool perRunStreams = false;
};

void writeSummaryJson(const RunSummary& summary, std::ostream& out);

// What a search cost: its wall-clock time, and the nodes it explored when they are known.
struct SearchCost {
    double seconds = 0.0;
    bool nodesKnown = false;
    unsigned long long nodes = 0;
    bool limitReached = false;  // the search stopped at its node limit: the verdict is "limitReached"
};

void writePlanJson(const Solution& solution, const SearchCost& cost, std::ostream& out);

}  // namespace tempora::cli
