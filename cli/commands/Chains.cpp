/*
 * Loads one description, has the planner's event chains built from it, and writes them as text or
 * as a JSON document. The loaded description owns the instance, and its findings travel in a
 * second context so that the JSON writer can add them.
 */
#include "Chains.h"

#include <CLI/CLI.hpp>
#include <optional>
#include <vector>

#include "CommandSupport.h"
#include "tempora/plan/EventChains.h"
#include "tempora/report/Json.h"
#include "tempora/util/Output.h"

namespace tempora::cli {

void setUpChains(CLI::App& command, ChainsOptions& options) {
    command.description("print the event chains of the planner");
    addFileArgument(command, options.fileName);
    addQuietOption(command, options.quiet);
    addLenientOption(command, options.lenient);
}

ExitCode runChains(const ChainsOptions& options, const CommandContext& context) {
    const std::optional<LoadedDescription> loaded =
        loadInstance(options.fileName, context.common, {options.quiet, options.lenient}, context.err);
    if (!loaded) {
        return ExitCode::failure;
    }
    // Points into loaded, which therefore has to stay alive until the report is finished.
    const TemporalInstance* instance = &loaded->instance;
    const CommandContext described = context.describing(loaded->findings);
    std::vector<EventChain> eventIdChains;
    buildEventChains(*instance, eventIdChains);
    // Both formats go through this one report, and finish comes after the last piece of either.
    PiecewiseReport report(described.out);
    if (described.json()) {
        report::writeChainsJson(*instance, eventIdChains, described.findings, report);
    } else {
        printEventChains(*instance, eventIdChains, report);
        endLine(report);
    }
    report.finish();
    return ExitCode::done;
}

}  // namespace tempora::cli
