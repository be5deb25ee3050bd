#include "Check.h"

#include <CLI/CLI.hpp>
#include <filesystem>

#include "CommandSupport.h"
#include "Json.h"
#include "tempora/instance/TemporalInstance.h"
#include "tempora/util/Diagnostic.h"

namespace tempora::cli {

void setUpCheck(CLI::App& command, CheckOptions& options) {
    command.description("report, as FILE:LINE:COLUMN, where the reader passed over, defaulted or dropped something");
    command.add_option("FILE", options.files, "the description files")->required()->type_name("...");
    command.add_flag("--werror", options.werror, "count warnings as errors");
    command.add_flag("--quiet", options.quiet, "print only the count of findings");
}

namespace {

// The findings of one file, with --werror's warnings made errors.
struct FileFindings {
    std::string file;
    std::vector<Diagnostic> findings;
    FindingCounts counts;
};

FileFindings checkFile(const std::string& file, const CheckOptions& options, const CommandContext& context) {
    FileFindings checked{file, {}, {}};
    TemporalInstance instance;
    const LoadStreams streams = context.common.verbose ? LoadStreams{context.err, context.err} : LoadStreams::quiet();
    checked.findings =
        instance.load(LoadSource::file(file), {.streams = streams, .collectDiagnostics = true}).diagnostics;
    for (Diagnostic& finding : checked.findings) {
        if (options.werror && finding.severity == Severity::warning) {
            finding.severity = Severity::error;
        }
        // Check counts every finding that is no error as a warning.
        ++(finding.severity == Severity::error ? checked.counts.errors : checked.counts.warnings);
    }
    return checked;
}

std::string countLine(std::size_t errors, std::size_t warnings) {
    return counted(errors, "error") + ", " + counted(warnings, "warning") + "\n";
}

}  // namespace

ExitCode runCheck(const CheckOptions& options, const CommandContext& context) {
    std::vector<FileFindings> checked;
    std::size_t errors = 0;
    std::size_t warnings = 0;
    for (const std::string& file : options.files) {
        checked.push_back(checkFile(file, options, context));
        errors += checked.back().counts.errors;
        warnings += checked.back().counts.warnings;
    }
    std::ostream& out = context.out;
    if (options.quiet) {
        out << countLine(errors, warnings);
    } else if (context.json()) {
        for (const FileFindings& file : checked) {
            writeCheckJson(file.file, file.findings, file.counts, out);
        }
    } else {
        for (const FileFindings& file : checked) {
            for (const Diagnostic& finding : file.findings) {
                printDiagnostic(finding, out);
            }
        }
        if (errors + warnings > 0) {
            out << countLine(errors, warnings);
        }
    }
    out.flush();
    if (errors > 0) {
        return ExitCode::failure;
    }
    return warnings > 0 ? ExitCode::findings : ExitCode::done;
}

}  // namespace tempora::cli
