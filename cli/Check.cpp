/*
 * Turns the words after the command into options, loads the named files one after another and
 * reports what the loader found. Parsing comes first and guarantees at least one file when it
 * succeeds. The run gathers the diagnostics of every file into one list, settles severities and
 * counts, and only then prints, so the report and the exit code rest on the same numbers.
 */
#include "Check.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <iterator>

#include "tempora/instance/TemporalInstance.h"
#include "tempora/util/Diagnostic.h"

namespace tempora::cli {

namespace {

// Adds an "s" for every count but one: 0 gives "0 errors", 1 gives "1 error".
std::string counted(std::size_t count, const char* what) {
    return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
}

// The ordered type keeps the keys in the order written here. An empty note becomes null, so the
// key is present in every object.
nlohmann::ordered_json toJson(const Diagnostic& diagnostic) {
    return nlohmann::ordered_json{
        {"file", diagnostic.file},
        {"line", diagnostic.line},
        {"column", diagnostic.column},
        {"severity", severityName(diagnostic.severity)},
        {"code", std::string(codeText(diagnostic.code))},
        {"message", diagnostic.message},
        {"note", diagnostic.note.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(diagnostic.note)}};
}

}  // namespace

// Stops at the first bad word, leaving in the options whatever was read before it. A repeated
// --format keeps the last value.
std::optional<std::string> parseCheckArguments(const std::vector<std::string_view>& arguments, CheckOptions& options) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view arg = arguments[i];
        if (arg == "--werror") {
            options.werror = true;
        } else if (arg == "--quiet") {
            options.quiet = true;
        } else if (arg == "--verbose") {
            options.verbose = true;
        } else if (arg == "--format") {
            if (i + 1 >= arguments.size()) {
                return "--format needs a value";
            }
            // The increment consumes the value, so the loop does not read it again as a file.
            const std::string_view format = arguments[++i];
            if (format == "text") {
                options.format = CheckOptions::Format::text;
            } else if (format == "json") {
                options.format = CheckOptions::Format::json;
            } else {
                return "--format takes text or json";
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            return "unknown option '" + std::string(arg) + "' for check";
        } else {
            // A lone "-" is too short to count as an option and lands here as a file name.
            options.files.emplace_back(arg);
        }
    }
    if (options.files.empty()) {
        return "check needs a FILE";
    }
    return std::nullopt;
}

ExitCode runCheck(const CheckOptions& options, std::ostream& out, std::ostream& err) {
    std::vector<Diagnostic> diagnostics;
    for (const std::string& file : options.files) {
        TemporalInstance instance;
        const LoadStreams streams = options.verbose ? LoadStreams{err, err} : LoadStreams::quiet();
        LoadResult loaded = instance.load(LoadSource::file(file), {.streams = streams, .collectDiagnostics = true});
        diagnostics.insert(diagnostics.end(), std::make_move_iterator(loaded.diagnostics.begin()),
                           std::make_move_iterator(loaded.diagnostics.end()));
    }
    std::size_t errors = 0;
    std::size_t warnings = 0;
    for (Diagnostic& diagnostic : diagnostics) {
        if (options.werror && diagnostic.severity == Severity::warning) {
            // Changed in the list itself, so the printed severity agrees with the count: two
            // warnings under --werror print as errors and give 2 errors, 0 warnings and the
            // failure code.
            diagnostic.severity = Severity::error;
        }
        (diagnostic.severity == Severity::error ? errors : warnings) += 1;
    }

    // Tested before the format, so --quiet prints the plain count even with --format json.
    if (options.quiet) {
        out << counted(errors, "error") << ", " << counted(warnings, "warning") << '\n';
    } else if (options.format == CheckOptions::Format::json) {
        // Made an array explicitly, so that a run without diagnostics prints [] and not null.
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const Diagnostic& diagnostic : diagnostics) {
            list.push_back(toJson(diagnostic));
        }
        out << list.dump(2) << '\n';
    } else {
        for (const Diagnostic& diagnostic : diagnostics) {
            printDiagnostic(diagnostic, out);
        }
        // Without diagnostics the text report is empty, whereas --quiet still prints "0 errors, 0
        // warnings".
        if (!diagnostics.empty()) {
            out << counted(errors, "error") << ", " << counted(warnings, "warning") << '\n';
        }
    }
    out.flush();
    if (errors > 0) {
        return ExitCode::failure;
    }
    return warnings > 0 ? ExitCode::findings : ExitCode::done;
}

}  // namespace tempora::cli
