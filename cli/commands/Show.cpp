/*
 * Prints one description as it was read, as text or as JSON. runShow loads it, binds its findings
 * to a context for the JSON form and writes through a PiecewiseReport.
 */
#include "Show.h"

#include <CLI/CLI.hpp>
#include <optional>

#include "CommandSupport.h"
#include "tempora/report/Json.h"

namespace tempora::cli {

void setUpShow(CLI::App& command, ShowOptions& options) {
    command.description("print the instance report");
    addFileArgument(command, options.fileName);
}

ExitCode runShow(const ShowOptions& options, const CommandContext& context) {
    // show displays the model as it was read, whatever its findings say: they are check's.
    const std::optional<LoadedDescription> loaded =
        loadInstance(options.fileName, context.common, {.quiet = true, .lenient = true}, context.err);
    if (!loaded) {
        return ExitCode::failure;
    }
    const TemporalInstance* instance = &loaded->instance;
    // Loading was quiet, so the findings reach the reader only through this context, in the JSON
    // document.
    const CommandContext described = context.describing(loaded->findings);
    PiecewiseReport report(described.out);
    if (described.json()) {
        report::writeInstanceJson(*instance, described.findings, report);
    } else {
        instance->printInstance(report);
    }
    // Finished after either branch has written everything; findings do not change the exit code.
    report.finish();
    return ExitCode::done;
}

}  // namespace tempora::cli
