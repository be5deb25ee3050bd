#include "Validate.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <fstream>
#include <optional>
#include <utility>
#include <vector>

#include "CommandSupport.h"
#include "tempora/plan/PlanJson.h"
#include "tempora/plan/Validate.h"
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
    command.add_option("INSTANCE", options.instanceFile, "the description file")->required()->type_name("");
    command.add_option("PLAN", options.planFile, "the plan: what plan --write or plan --format json wrote")
        ->required()
        ->type_name("");
    command.add_flag("--any-rule", options.anyRule,
                     "read a step's rule as plain plan chooses it: any rule of its event, one that does not hold "
                     "having no effect (default: the rule a run applies there)");
}

namespace {

// What reading the plan found, then what its replay finds, counted by severity.
report::ValidationReport validationReport(const ValidateOptions& options, const TemporalInstance& instance,
                                          PlanReading reading) {
    const ValidationReading rules = options.anyRule ? ValidationReading::any_rule : ValidationReading::run;
    report::ValidationReport report{options.instanceFile,           options.planFile,        reading.plan.steps.size(),
                                    std::move(reading.diagnostics), report::FindingCounts{}, rules};
    for (Diagnostic& finding : validate(instance, reading.plan, rules)) {
        report.findings.push_back(std::move(finding));
    }
    for (const Diagnostic& finding : report.findings) {
        switch (finding.severity) {
            case Severity::error:
                ++report.counts.errors;
                break;
            case Severity::warning:
                ++report.counts.warnings;
                break;
            case Severity::note:
                ++report.counts.notes;
                break;
        }
    }
    return report;
}

// Every finding as check prints them, then a line that sums the plan up.
void writeValidationText(const report::ValidationReport& report, std::ostream& out) {
    for (const Diagnostic& finding : report.findings) {
        printDiagnostic(finding, out);
    }
    out << report.planFile << ": " << (report.counts.errors == 0 ? "valid" : "invalid") << " plan of "
        << counted(report.steps, "step") << ": " << counted(report.counts.errors, "error") << ", "
        << counted(report.counts.warnings, "warning") << ", " << counted(report.counts.notes, "note") << '\n';
    out.flush();
}

}  // namespace

ExitCode runValidate(const ValidateOptions& options, const CommandContext& context) {
    std::ifstream in;
    if (openForReading(options.instanceFile, in)) {
        context.err << PREFIX << "cannot read the instance " << options.instanceFile << '\n';
        context.err.flush();
        return ExitCode::failure;
    }
    const std::optional<TemporalInstance> loaded =
        loadDescription(in, options.instanceFile, context.common, context.err);
    if (!loaded) {
        return ExitCode::failure;
    }
    const TemporalInstance& instance = *loaded;
    std::optional<PlanReading> reading = readPlanFile(instance, options.planFile, context.err);
    if (!reading) {
        return ExitCode::failure;
    }
    const report::ValidationReport report = validationReport(options, instance, std::move(*reading));
    if (context.json()) {
        report::writeValidationJson(report, context.out);
    } else {
        writeValidationText(report, context.out);
    }
    return report.counts.errors == 0 ? ExitCode::done : ExitCode::findings;
}

}  // namespace tempora::cli
