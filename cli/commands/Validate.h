#pragma once

// tempora-cli validate INSTANCE PLAN: reads a plan (the solution text of plan --write, or the
// JSON document of plan --format json), replays it and reports every finding, as text or as
// the JSON document "validation". timeline --plan reads its plan the same way (readPlanFile).

#include <optional>
#include <ostream>
#include <string>

#include "CommandLine.h"
#include "tempora/instance/TemporalInstance.h"
#include "tempora/planner/PlanReader.h"

namespace tempora::cli {

struct ValidateOptions {
    std::string instanceFile;
    std::string planFile;
};

void setUpValidate(CLI::App& command, ValidateOptions& options);

// Exit 0 valid (warnings and notes allowed), 1 invalid, 2 an unreadable instance or plan, or a
// plan file that holds no plan.
ExitCode runValidate(const ValidateOptions& options, const CommandContext& context);

// The plan of a "plan" document of plan --format json (the first document of the text): the
// events by id (checked against their names), the rules by index, the time points exactly and
// the states shown. isPlan is false, with a record saying why, for anything else.
PlanReading readPlanJson(const TemporalInstance& instance, const std::string& text, const std::string& fileName);

// Either format, told apart by the first character that is no white space ('{': JSON).
PlanReading readPlanText(const TemporalInstance& instance, const std::string& text, const std::string& fileName);

// The plan in a file, in either format, with what reading it found; nothing, with the reason
// on `err`, when the file cannot be read or holds no plan.
std::optional<PlanReading> readPlanFile(const TemporalInstance& instance, const std::string& fileName,
                                        std::ostream& err);

}  // namespace tempora::cli
