/*
 * Checks a plan against an instance and reports the result as text or JSON. The instance is read
 * first, because the plan is read against it; findings from reading the plan and from validating
 * it then go into one list, which is counted by severity. Failures to get that far go to `err` and
 * leave `out` empty, while findings about a readable plan go to `out`.
 */
#include "Validate.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>
#include <vector>

#include "tempora/plan/PlanJson.h"
#include "tempora/plan/Validate.h"
#include "tempora/util/Output.h"

namespace tempora::cli {

namespace {

const char* const PREFIX = "tempora-cli: ";

// Adds a plain "s" unless the count is 1: "0 errors", "1 step", "2 notes".
std::string counted(std::size_t count, const char* what) {
    return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
}

// The whole file, or nothing when it cannot be read.
}  // namespace

// An empty file gives an empty string, which callers can tell from the nothing of a failed read.
std::optional<std::string> readWholeFile(const std::string& fileName) {
    std::error_code error;
    // Folders are refused first because some platforms let a stream open them. With an error code
    // the test does not throw; a missing file passes it and fails at the opening below.
    if (std::filesystem::is_directory(fileName, error)) {
        return std::nullopt;
    }
    // Binary mode keeps line ends as they are in the file.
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

    // Only the diagnostics are moved out; reading.plan is still used below.
    std::vector<Diagnostic> findings = std::move(reading.diagnostics);
    for (Diagnostic& finding : validate(instance, reading.plan)) {
        findings.push_back(std::move(finding));
    }
    // Indexed by the severity's numeric value: 0 errors, 1 warnings, 2 notes. A further severity
    // would need a longer array.
    std::size_t counts[3] = {0, 0, 0};
    for (const Diagnostic& finding : findings) {
        ++counts[static_cast<int>(finding.severity)];
    }
    const bool valid = counts[0] == 0;
    if (options.format == Format::json) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const Diagnostic& finding : findings) {
            // An empty note is written as null, so each finding has the same keys.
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
        // An indent of -1 puts the document on one line. With `replace`, bytes that are not UTF-8,
        // as a file name may hold, become U+FFFD instead of making dump throw.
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
    // Only errors make the plan invalid; warnings and notes still end in `done`.
    return valid ? ExitCode::done : ExitCode::findings;
}

}  // namespace tempora::cli
