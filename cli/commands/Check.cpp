/*
 * Loads the given files one after another, keeps each one's findings with their counts, and prints
 * only after the last file has been loaded. Promotion under --werror happens before counting, so
 * printed severities, the count line and the exit code agree. The exit code comes from the total
 * over all files, whichever form of output was chosen.
 */
#include "Check.h"

#include <CLI/CLI.hpp>
#include <filesystem>

#include "CommandSupport.h"
#include "TerminalSafe.h"
#include "tempora/instance/TemporalInstance.h"
#include "tempora/report/Findings.h"
#include "tempora/report/Json.h"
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
    report::FindingCounts counts;
};

// Loads into an instance that is dropped on return; only the diagnostics are kept.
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
    }
    checked.counts = report::countFindings(checked.findings);
    return checked;
}

}  // namespace

ExitCode runCheck(const CheckOptions& options, const CommandContext& context) {
    std::vector<FileFindings> checked;
    report::FindingCounts total;
    for (const std::string& file : options.files) {
        checked.push_back(checkFile(file, options, context));
        total += checked.back().counts;
    }
    std::ostream& out = context.out;
    // --quiet wins over --format json: only the total is printed, as text, and also when it is
    // zero.
    if (options.quiet) {
        out << report::countLine(total);
    } else if (context.json()) {
        for (const FileFindings& file : checked) {
            report::writeCheckJson(file.file, file.findings, file.counts, out);
        }
    } else {
        // The findings quote the file's bytes: escaped as every message is, so that no
        // description can drive the terminal.
        TerminalSafeStream safe(out);
        for (const FileFindings& file : checked) {
            for (const Diagnostic& finding : file.findings) {
                printDiagnostic(finding, safe);
            }
        }
        // Without any finding the text output stays empty, unlike that of --quiet.
        if (total.errors + total.warnings + total.notes > 0) {
            safe << report::countLine(total);
        }
        // Hands the collected text to out, which is flushed afterwards.
        safe.flush();
    }
    out.flush();
    // Two warnings and no error give findings (1); with --werror the same two were counted as
    // errors and give failure (2). Notes alone give done (0).
    if (total.errors > 0) {
        return ExitCode::failure;
    }
    return total.warnings > 0 ? ExitCode::findings : ExitCode::done;
}

}  // namespace tempora::cli
