#pragma once

// The short text report of simulate --compact and plan --compact: only the variables that take
// part in states (named, id below 16), and per step only the variables it changed, one line a
// step.
//
//   Run 1 (seed 1, scale 10)
//   Initial state: power=1 lamp=0
//   at 2.66 switchOn (rule 0): lamp=1; goal holds
//   at 7.2 powerBack (no rule): no change
//   Goal accomplished

#include <ostream>

#include "tempora/planner/Planner.h"
#include "tempora/report/Json.h"
#include "tempora/simulation/Simulation.h"

namespace tempora::report {

// One run; a run that could not be run prints the line of the full report.
void writeShortRun(const TemporalInstance& instance, const RunHeader& header, const SimulationRecord& record,
                   std::ostream& out);

// A plan found (null: none); a plan naming an event or rule the instance does not have reads as
// none.
void writeShortPlan(const TemporalInstance& instance, const Plan* plan, std::ostream& out);

}  // namespace tempora::report
