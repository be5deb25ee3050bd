/*
 * Replays a plan against an instance and reports what does not hold, as text or JSON. runValidate
 * loads the instance first, because the plan can only be read against it, then hands both to the
 * report library and derives the exit code from the errors counted there. Reading the plan is a
 * function of its own, so that the timeline command accepts the same files with the same messages.
 */
#include "Validate.h"

#include <CLI/CLI.hpp>
#include <fstream>
#include <optional>
#include <utility>

#include "CommandSupport.h"
#include "tempora/plan/PlanJson.h"
#include "tempora/plan/Validate.h"
#include "tempora/report/Findings.h"
#include "tempora/report/Json.h"
#include "tempora/util/FileText.h"

namespace tempora::cli {

std::optional<PlanReading> readPlanFile(const TemporalInstance& instance, const std::string& fileName,
                                        std::ostream& err) {
    const std::optional<std::string> text = readWholeFile(fileName);
    if (!text) {
        err << PREFIX << "cannot read the plan " << fileName << '\n';
        err.flush();
        return std::nullopt;
    }
    // The format is recognised from the text, not chosen by the caller. Diagnostics can accompany
    // a plan that was read; they are then not printed here but stay in the result for the caller.
    PlanReading reading = readPlanText(instance, *text, fileName);
    if (!reading.isPlan) {
        for (const Diagnostic& diagnostic : reading.diagnostics) {
            err << PREFIX;
            printDiagnostic(diagnostic, err);
        }
        return std::nullopt;
    }
    return reading;
}

void setUpValidate(CLI::App& command, ValidateOptions& options) {
    command.description("replay a plan and report, step by step, what does not hold in it");
    // Positional arguments are filled in the order they are added, so INSTANCE has to be added
    // before PLAN.
    command.add_option("INSTANCE", options.instanceFile, "the description file")->required()->type_name("");
    command.add_option("PLAN", options.planFile, "the plan: what plan --write or plan --format json wrote")
        ->required()
        ->type_name("");
    command.add_flag("--any-rule", options.anyRule,
                     "read a step's rule as plan --any-rule chooses it: any rule of its event, one that does not "
                     "hold having no effect (default: the rule a run applies there, as plan's plans have it)");
    addQuietOption(command, options.quiet);
    addLenientOption(command, options.lenient);
}

ExitCode runValidate(const ValidateOptions& options, const CommandContext& context) {
    std::ifstream in;
    // openForReading returns true when it fails, hence the error branch.
    if (openForReading(options.instanceFile, in)) {
        context.err << PREFIX << "cannot read the instance " << options.instanceFile << '\n';
        context.err.flush();
        return ExitCode::failure;
    }
    const std::optional<LoadedDescription> loaded =
        loadDescription(in, options.instanceFile, context.common, {options.quiet, options.lenient}, context.err);
    if (!loaded) {
        return ExitCode::failure;
    }
    const TemporalInstance& instance = loaded->instance;
    const CommandContext described = context.describing(loaded->findings);
    std::optional<PlanReading> reading = readPlanFile(instance, options.planFile, described.err);
    if (!reading) {
        return ExitCode::failure;
    }
    // The reading is moved into the report and must not be used after this call. The last argument
    // decides which rule each step is taken to name.
    const report::ValidationReport report =
        report::validationReport(options.instanceFile, options.planFile, instance, std::move(*reading),
                                 options.anyRule ? ValidationReading::any_rule : ValidationReading::run);
    if (described.json()) {
        report::writeValidationJson(report, described.findings, described.out);
    } else {
        report::writeValidationText(report, described.out);
    }
    // A plan with errors ends as findings, so a script can tell it from failure, which means that
    // the instance or the plan could not be read.
    return report.counts.errors == 0 ? ExitCode::done : ExitCode::findings;
}

}  // namespace tempora::cli
