#include "Validate.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <system_error>
#include <vector>

#include "tempora/plan/Validate.h"
#include "tempora/util/Output.h"

namespace tempora::cli {

namespace {

using Json = nlohmann::json;

const char* const PREFIX = "tempora-cli: ";

Diagnostic readError(const std::string& fileName, const char* code, const std::string& message) {
    Diagnostic diagnostic;
    diagnostic.file = fileName;
    diagnostic.severity = Severity::error;
    diagnostic.code = code;
    diagnostic.message = message;
    return diagnostic;
}

PlanReading notAPlan(const std::string& fileName, const std::string& message) {
    PlanReading reading;
    reading.diagnostics.push_back(readError(fileName, "not-a-plan", message));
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
            Diagnostic diagnostic = readError(reading.plan.file, "state-mismatch", where + ": " + message);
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
        reading.diagnostics.push_back(readError(fileName, "no-plan", "the document says that no plan was found"));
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

namespace {

std::string counted(std::size_t count, const char* what) {
    return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
}

// The whole file, or nothing when it cannot be read.
}  // namespace

std::optional<std::string> readWholeFile(const std::string& fileName) {
    std::error_code error;
    if (std::filesystem::is_directory(fileName, error)) {
        return std::nullopt;
    }
    std::ifstream in(fileName, std::ios::binary);
    if (!in.is_open()) {
        return std::nullopt;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        return std::nullopt;
    }
    return text;
}

ExitCode runValidate(const Options& options, std::ostream& out, std::ostream& err) {
    const std::optional<std::string> description = readWholeFile(options.fileName);
    if (!description) {
        err << PREFIX << "cannot read the instance " << options.fileName << '\n';
        err.flush();
        return ExitCode::failure;
    }
    TemporalInstance instance;
    instance.readInstanceFromString(*description, LoadStreams{options.verbose ? err : discardStream(), err});

    const std::optional<std::string> planText = readWholeFile(options.planFile);
    if (!planText) {
        err << PREFIX << "cannot read the plan " << options.planFile << '\n';
        err.flush();
        return ExitCode::failure;
    }
    PlanReading reading = readPlanText(instance, *planText, options.planFile);
    if (!reading.isPlan) {
        for (const Diagnostic& diagnostic : reading.diagnostics) {
            err << PREFIX;
            printDiagnostic(diagnostic, err);
        }
        return ExitCode::failure;
    }

    std::vector<Diagnostic> findings = std::move(reading.diagnostics);
    for (Diagnostic& finding : validate(instance, reading.plan)) {
        findings.push_back(std::move(finding));
    }
    std::size_t counts[3] = {0, 0, 0};
    for (const Diagnostic& finding : findings) {
        ++counts[static_cast<int>(finding.severity)];
    }
    const bool valid = counts[0] == 0;
    if (options.format == Format::json) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const Diagnostic& finding : findings) {
            list.push_back(nlohmann::ordered_json{
                {"file", finding.file},
                {"line", finding.line},
                {"column", finding.column},
                {"severity", severityName(finding.severity)},
                {"code", finding.code},
                {"message", finding.message},
                {"note", finding.note.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(finding.note)}});
        }
        nlohmann::ordered_json document;
        document["format"] = "tempora/1";
        document["document"] = "validation";
        document["instance"] = options.fileName;
        document["plan"] = options.planFile;
        document["valid"] = valid;
        document["steps"] = reading.plan.steps.size();
        document["errors"] = counts[0];
        document["warnings"] = counts[1];
        document["notes"] = counts[2];
        document["findings"] = std::move(list);
        out << document.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
    } else {
        for (const Diagnostic& finding : findings) {
            printDiagnostic(finding, out);
        }
        out << options.planFile << ": " << (valid ? "valid" : "invalid") << " plan of "
            << counted(reading.plan.steps.size(), "step") << ": " << counted(counts[0], "error") << ", "
            << counted(counts[1], "warning") << ", " << counted(counts[2], "note") << '\n';
    }
    out.flush();
    return valid ? ExitCode::done : ExitCode::findings;
}

}  // namespace tempora::cli
