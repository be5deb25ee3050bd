#include "Validate.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include "CommandSupport.h"
#include "Json.h"
#include "tempora/planner/Validate.h"
#include "tempora/util/FileText.h"

namespace tempora::cli {

namespace {

using Json = nlohmann::json;

Diagnostic readError(const std::string& fileName, DiagnosticCode code, const std::string& message) {
    Diagnostic diagnostic;
    diagnostic.file = fileName;
    diagnostic.severity = Severity::error;
    diagnostic.code = code;
    diagnostic.message = message;
    return diagnostic;
}

PlanReading notAPlan(const std::string& fileName, const std::string& message) {
    PlanReading reading;
    reading.diagnostics.push_back(readError(fileName, DiagnosticCode::not_a_plan, message));
    return reading;
}

// A state object of the JSON (variable name to true/false) over the instance's variables.
// A name the instance does not have, or one of its variables left out, is said once.
SystemState stateOf(const TemporalInstance& instance, const Json& object, const std::string& where,
                    PlanReading& reading, bool& reported) {
    SystemState state;
    auto mismatch = [&](const std::string& message) {
        if (!reported) {
            reported = true;
            Diagnostic diagnostic =
                readError(reading.plan.file, DiagnosticCode::state_mismatch, where + ": " + message);
            diagnostic.note = "is the plan one of another instance?";
            reading.diagnostics.push_back(std::move(diagnostic));
        }
    };
    for (const auto& [name, value] : object.items()) {
        auto entry = instance.mapVarNameToVarId.find(name);
        if (entry == instance.mapVarNameToVarId.end() || entry->second >= MAX_NUM_OF_VARIABLES || !value.is_boolean()) {
            mismatch("the state shows " + name + ", which is no variable of the instance's states");
            continue;
        }
        state.stateBitset[entry->second] = value.get<bool>();
    }
    for (const auto& [id, name] : instance.mapVarIdToVarName) {
        if (id < MAX_NUM_OF_VARIABLES && !object.contains(name)) {
            mismatch("the state leaves out the variable " + name);
        }
    }
    return state;
}

bool isIndex(const Json& value) { return value.is_number_unsigned() || (value.is_number_integer() && value >= 0); }

}  // namespace

PlanReading readPlanJson(const TemporalInstance& instance, const std::string& text, const std::string& fileName) {
    Json document = Json::parse(text, nullptr, false);
    if (document.is_discarded()) {
        // JSON Lines: the first document alone.
        const std::size_t end = text.find('\n', text.find_first_not_of(" \t\r\n"));
        document = Json::parse(text.substr(0, end), nullptr, false);
    }
    if (document.is_discarded() || !document.is_object()) {
        return notAPlan(fileName, "the file is no JSON document");
    }
    if (document.value("document", Json()) != "plan") {
        return notAPlan(fileName, "the JSON document is no plan (its \"document\" is not \"plan\")");
    }
    if (document.value("verdict", Json()) != "found") {
        PlanReading reading;
        reading.diagnostics.push_back(
            readError(fileName, DiagnosticCode::no_plan, "the document says that no plan was found"));
        return reading;
    }
    if (!document.contains("steps") || !document["steps"].is_array()) {
        return notAPlan(fileName, "the plan has no \"steps\" array");
    }

    PlanReading reading;
    reading.plan.file = fileName;
    bool reported = false;
    if (document.contains("initialState") && document["initialState"].is_object()) {
        reading.plan.shownInitialState =
            stateOf(instance, document["initialState"], "initial state", reading, reported);
    }
    std::size_t number = 0;
    for (const Json& item : document["steps"]) {
        ++number;
        const std::string where = "step " + std::to_string(number);
        if (!item.is_object() || !item.contains("event") || !item["event"].is_object() ||
            !isIndex(item["event"].value("id", Json())) || !item.contains("time") || !item["time"].is_number()) {
            return notAPlan(fileName, where + " needs an \"event\" with an \"id\" and a \"time\"");
        }
        const Json& event = item["event"];
        PlanStep step;
        const std::uint64_t id = event["id"].get<std::uint64_t>();
        const std::string name =
            event.contains("name") && event["name"].is_string() ? event["name"].get<std::string>() : std::string();
        const bool known = id < instance.vectOfEvents.size() &&
                           (name.empty() || instance.vectOfEvents[static_cast<std::size_t>(id)].name == name);
        step.event =
            EventId{known ? static_cast<std::uint32_t>(id) : static_cast<std::uint32_t>(instance.vectOfEvents.size())};
        step.name = known ? name : (name.empty() ? "#" : name + " #") + std::to_string(id);
        step.time = item["time"].get<double>();
        const Json rule = item.value("rule", Json());
        step.rule = isIndex(rule) && rule.get<std::uint64_t>() < NO_RULE
                        ? static_cast<std::size_t>(rule.get<std::uint64_t>())
                        : NO_RULE;
        if (item.contains("state") && item["state"].is_object()) {
            step.shownState = stateOf(instance, item["state"], where, reading, reported);
        }
        reading.plan.steps.push_back(std::move(step));
    }
    reading.isPlan = true;
    return reading;
}

PlanReading readPlanText(const TemporalInstance& instance, const std::string& text, const std::string& fileName) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first != std::string::npos && text[first] == '{') {
        return readPlanJson(instance, text, fileName);
    }
    std::istringstream in(text);
    return readSolutionText(instance, in, fileName);
}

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
}

namespace {

// What reading the plan found, then what its replay finds, counted by severity.
ValidationReport validationReport(const ValidateOptions& options, const TemporalInstance& instance,
                                  PlanReading reading) {
    ValidationReport report{options.instanceFile, options.planFile, reading.plan.steps.size(),
                            std::move(reading.diagnostics), FindingCounts{}};
    for (Diagnostic& finding : validate(instance, reading.plan)) {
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
void writeValidationText(const ValidationReport& report, std::ostream& out) {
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
    const TemporalInstance instance = loadDescription(in, context.common, context.err);
    std::optional<PlanReading> reading = readPlanFile(instance, options.planFile, context.err);
    if (!reading) {
        return ExitCode::failure;
    }
    const ValidationReport report = validationReport(options, instance, std::move(*reading));
    if (context.json()) {
        writeValidationJson(report, context.out);
    } else {
        writeValidationText(report, context.out);
    }
    return report.counts.errors == 0 ? ExitCode::done : ExitCode::findings;
}

}  // namespace tempora::cli
