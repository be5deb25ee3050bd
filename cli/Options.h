#pragma once

// The command line of tempora-cli, read into plain options.

#include <optional>
#include <ostream>
#include <string>

#include "Check.h"
#include "ExitCode.h"

namespace tempora::cli {

struct Options {
    std::string command;
    std::string fileName;
    bool verbose = false;
    bool summary = false;
    bool write = false;
    std::optional<std::string> outputFile;
    std::optional<long long> scale;
    std::optional<long long> runs;
    std::optional<long long> seed;
    CheckOptions check;  // the command "check" reads its own arguments
};

// Reads the arguments into `options`. Returns the exit code to end with at once (after
// --help or --version on `out`, or a usage error on `err`), or nothing when the options are
// good.
std::optional<ExitCode> parseOptions(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                                     Options& options);

}  // namespace tempora::cli
