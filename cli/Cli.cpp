#include "Cli.h"

#include <unistd.h>

#include <iostream>
#include <vector>

#include "Chains.h"
#include "Check.h"
#include "CommandLine.h"
#include "ExitCode.h"
#include "Lex.h"
#include "Plan.h"
#include "Probability.h"
#include "Show.h"
#include "Simulate.h"
#include "TerminalSafe.h"
#include "Timeline.h"
#include "Validate.h"

namespace tempora {

namespace {

using namespace cli;

// Every command's options, filled by the parser.
struct CommandOptions {
    ShowOptions show;
    LexOptions lex;
    ChainsOptions chains;
    SimulateOptions simulate;
    PlanOptions plan;
    ProbabilityOptions probability;
    TimelineOptions timeline;
    CheckOptions check;
    ValidateOptions validate;
};

// One command: its name, what --format takes after it, the set-up of its options and its run.
struct Command {
    const char* name;
    Formats formats;
    void (*setUp)(CLI::App& command, CommandOptions& options);
    ExitCode (*run)(const CommandOptions& options, const CommandContext& context);
};

// A command whose options are the member `options` of CommandOptions.
template <auto options, auto setUp, auto run>
constexpr Command command(const char* name, Formats formats = Formats::text_or_json) {
    return Command{name, formats, [](CLI::App& app, CommandOptions& all) { setUp(app, all.*options); },
                   [](const CommandOptions& all, const CommandContext& context) { return run(all.*options, context); }};
}

// The commands in the order of the help.
const Command COMMANDS[] = {
    command<&CommandOptions::show, setUpShow, runShow>("show"),
    command<&CommandOptions::lex, setUpLex, runLex>("lex"),
    command<&CommandOptions::chains, setUpChains, runChains>("chains"),
    command<&CommandOptions::simulate, setUpSimulate, runSimulate>("simulate", Formats::text_json_or_csv),
    command<&CommandOptions::plan, setUpPlan, runPlan>("plan"),
    command<&CommandOptions::probability, setUpProbability, runProbability>("probability", Formats::text_json_or_csv),
    command<&CommandOptions::timeline, setUpTimeline, runTimeline>("timeline"),
    command<&CommandOptions::check, setUpCheck, runCheck>("check"),
    command<&CommandOptions::validate, setUpValidate, runValidate>("validate"),
};

}  // namespace

int runCli(int argc, const char* const* argv, std::ostream& out, std::ostream& rawErr, const std::atomic<bool>* stop) {
    // Every message passes through the escaping of control bytes and bytes that are not UTF-8.
    TerminalSafeStream err(rawErr);
    CommandOptions options;
    std::vector<CommandSetUp> setUps;
    for (const Command& entry : COMMANDS) {
        setUps.push_back(
            CommandSetUp{entry.name, entry.formats, [&entry, &options](CLI::App& app) { entry.setUp(app, options); }});
    }
    CommonOptions common;
    const ParsedCommandLine parsed = parseCommandLine(argc, argv, setUps, common, out, err);
    if (!parsed.command) {
        return toInt(parsed.exitCode);
    }
    const Command& chosen = COMMANDS[*parsed.command];
    // Progress goes to a person watching, not to a file or a pipe being read.
    const bool errIsTerminal = &rawErr == &std::cerr && isatty(STDERR_FILENO) == 1;
    const ExitCode exitCode =
        chosen.run(options, CommandContext{chosen.name, common, out, err, errIsTerminal, FindingCounts{}, stop});
    if (!out) {
        // A report that did not reach its reader is no success (a full disk, a closed pipe).
        err << PROGRAM << ": cannot write the output\n";
        err.flush();
        return toInt(ExitCode::failure);
    }
    return toInt(exitCode);
}

}  // namespace tempora
