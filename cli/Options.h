#pragma once

// The command line of tempora-cli, read into plain options.

#include <optional>
#include <ostream>
#include <string>

#include "Check.h"
#include "ExitCode.h"
#include "Summary.h"

namespace tempora::cli {

// What the report looks like on standard output.
enum class Format {
    text,  // the layout of the library's reports
    json,  // one JSON document (simulate: one a run, JSON Lines)
    csv,   // simulate --curve: the curve's points
};

struct Options {
    std::string command;
    std::string fileName;
    std::string planFile;  // validate: the plan to check against fileName's instance
    bool verbose = false;
    Format format = Format::text;
    bool compact = false;  // simulate, plan: the text with only the variables in use and what changed
    bool summary = false;
    bool write = false;
    std::optional<std::string> outputFile;  // plan: the solution file; simulate --curve, timeline: the picture
    bool curve = false;                     // simulate: the goal's probability over time
    long long scale = 10;
    long long runs = 1;
    long long seed = 1;
    std::optional<long long> maxNodes;        // plan: at most this many stored nodes (default: from memory)
    bool progress = false;                    // plan: report progress on standard error even when it is no terminal
    bool quiet = false;                       // plan: no progress report at all
    bool timed = false;                       // plan, timeline: the timed search, whose time points hold
    std::optional<std::string> timelinePlan;  // timeline: draw the plan of this file, not a run
    bool errIsTerminal = false;               // set by runCli: standard error is a terminal
    CheckOptions check;                       // check: its files and options
    SummaryOptions statistics;                // simulate: the options of the summary
};

// Reads the arguments into `options`. Returns the exit code to end with at once (after
// --help or --version on `out`, or a usage error on `err`), or nothing when the options are
// good. Never throws: the parser's errors are reported here.
std::optional<ExitCode> parseOptions(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                                     Options& options);

}  // namespace tempora::cli
