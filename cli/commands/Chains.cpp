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
}

ExitCode runChains(const ChainsOptions& options, const CommandContext& context) {
    const std::optional<TemporalInstance> instance = loadInstance(options.fileName, context.common, context.err);
    if (!instance) {
        return ExitCode::failure;
    }
    std::vector<EventChain> eventIdChains;
    buildEventChains(*instance, eventIdChains);
    PiecewiseReport report(context.out);
    if (context.json()) {
        report::writeChainsJson(*instance, eventIdChains, report);
    } else {
        printEventChains(*instance, eventIdChains, report);
        endLine(report);
    }
    report.finish();
    return ExitCode::done;
}

}  // namespace tempora::cli
