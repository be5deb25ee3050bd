#pragma once

// The JSON documents of tempora, each written on one line by writeJsonDocument (the plan
// layer's JsonWriter.h), so that every output of --format json is JSON Lines. docs/json.md
// describes them, in the order of this file; the plan's document is writePlanJson of
// tempora/plan/PlanJson.h, beside its reader.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tempora/exact/ExactProbability.h"
#include "tempora/instance/TemporalInstance.h"
#include "tempora/lexer/LexScanner.h"
#include "tempora/plan/EventChains.h"
#include "tempora/plan/Validate.h"
#include "tempora/planner/Planner.h"
#include "tempora/report/Curve.h"
#include "tempora/report/Findings.h"
#include "tempora/report/Summary.h"
#include "tempora/simulation/GoalCurve.h"
#include "tempora/simulation/Sampling.h"
#include "tempora/simulation/SequentialTest.h"
#include "tempora/simulation/Simulation.h"
#include "tempora/simulation/Statistics.h"
#include "tempora/simulation/Timeline.h"
#include "tempora/util/Diagnostic.h"

namespace tempora::report {

// Every document of a loaded description carries `findings`, the counts of its load's findings,
// as "findingCounts".

void writeInstanceJson(const TemporalInstance& instance, const FindingCounts& findings, std::ostream& out);

void writeLexJson(const std::vector<TokenVector>& tokenVectors, const std::vector<CategoryVector>& categoryVectors,
                  std::ostream& out);

void writeChainsJson(const TemporalInstance& instance, const std::vector<EventChain>& eventIdChains,
                     const FindingCounts& findings, std::ostream& out);

// How one simulation run was asked for: its number (from 1), the seed, the scale and the
// generator. With the console's generator the seed is its state before the run (--seed set to
// it and --runs 1 play the same history); with the sound one it is --seed, and run n is
// Xoshiro256::forRun(seed, n - 1) (--seed S --first-run n --runs 1 plays it alone).
struct RunHeader {
    long long run = 1;
    std::uint32_t seed = 1;
    int scale = 10;
    Generator generator = Generator::console;
};

void writeRunJson(const TemporalInstance& instance, const RunHeader& header, const SimulationRecord& record,
                  const FindingCounts& findings, std::ostream& out);

void writeSummaryJson(const RunSummary& summary, const FindingCounts& findings, std::ostream& out);

void writeCurveJson(const GoalCurve& curve, const CurveRequest& request, const FindingCounts& findings,
                    std::ostream& out);

// The exact probability, done or stopped at `stateLimit`, and the work it took.
void writeProbabilityJson(const ExactResult& result, std::optional<double> by, std::uint64_t stateLimit,
                          const FindingCounts& findings, std::ostream& out);

// The exact curve's points and the work of its sweep.
void writeExactCurveJson(const ExactCurveDrawing& drawing, const ExactWork& work, std::optional<double> by,
                         const FindingCounts& findings, std::ostream& out);

void writeValidationJson(const ValidationReport& report, const FindingCounts& loadFindings, std::ostream& out);

void writeTimelineJson(const Timeline& timeline, const FindingCounts& findings, std::ostream& out);

// The findings of check in one file, with their count of errors and of warnings.
void writeCheckJson(const std::string& file, const std::vector<Diagnostic>& findings, const FindingCounts& counts,
                    std::ostream& out);

}  // namespace tempora::report
