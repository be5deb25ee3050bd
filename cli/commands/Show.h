#pragma once

// tempora-cli show FILE: the instance report, or its JSON document "instance".

#include <string>

#include "CommandLine.h"

namespace tempora::cli {

struct ShowOptions {
    std::string fileName;
};

void setUpShow(CLI::App& command, ShowOptions& options);

ExitCode runShow(const ShowOptions& options, const CommandContext& context);

}  // namespace tempora::cli
