#pragma once

// tempora-cli validate INSTANCE PLAN: reads a plan (the solution text of plan --write, or the
// JSON document of plan --format json), replays it and reports every finding, as text or as
// the JSON document "validation". timeline --plan reads its plan the same way (readPlanFile).

#include <optional>
#include <ostream>
#include <string>

#include "CommandLine.h"
#include "tempora/instance/TemporalInstance.h"
#include "tempora/plan/PlanReader.h"
#include "tempora/plan/Validate.h"

namespace tempora::cli {

struct ValidateOptions {
    std::string instanceFile;
    std::string planFile;
    bool anyRule = false;  // read each step's rule as plain plan makes them, not as a run
    bool quiet = false;    // print none of the description's findings
    bool lenient = false;  // compute on a description with errors (--lenient)
};

void setUpValidate(CLI::App& command, ValidateOptions& options);

// Exit 0 valid (warnings and notes allowed), 1 invalid, 2 an unreadable instance or plan, or a
// plan file that holds no plan.
ExitCode runValidate(const ValidateOptions& options, const CommandContext& context);

// The plan in a file, in either format, with what reading it found; nothing, with the reason
// on `err`, when the file cannot be read or holds no plan.
std::optional<PlanReading> readPlanFile(const TemporalInstance& instance, const std::string& fileName,
                                        std::ostream& err);

}  // namespace tempora::cli
