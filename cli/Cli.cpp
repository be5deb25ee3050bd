#include "Cli.h"

#include <unistd.h>

#include <iostream>
#include <optional>

#include "Commands.h"
#include "ExitCode.h"
#include "Options.h"

namespace tempora {

int runCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    cli::Options options;
    if (const std::optional<cli::ExitCode> exitCode = cli::parseOptions(argc, argv, out, err, options)) {
        return cli::toInt(*exitCode);
    }
    // Progress goes to a person watching, not to a file or a pipe being read.
    options.errIsTerminal = &err == &std::cerr && isatty(STDERR_FILENO) == 1;
    const cli::ExitCode exitCode = cli::runCommand(options, out, err);
    if (!out) {
        // A report that did not reach its reader is no success (a full disk, a closed pipe).
        err << "tempora-cli: cannot write the output\n";
        err.flush();
        return cli::toInt(cli::ExitCode::failure);
    }
    return cli::toInt(exitCode);
}

}  // namespace tempora
