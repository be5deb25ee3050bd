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
    const std::optional<TemporalInstance> instance = loadInstance(options.fileName, context.common, context.err);
    if (!instance) {
        return ExitCode::failure;
    }
    PiecewiseReport report(context.out);
    if (context.json()) {
        report::writeInstanceJson(*instance, report);
    } else {
        instance->printInstance(report);
    }
    report.finish();
    return ExitCode::done;
}

}  // namespace tempora::cli
