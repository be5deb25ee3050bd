#pragma once

// tempora-cli lex FILE: the lexical report of the file's lines, or its JSON document "lex".

#include <string>

#include "CommandLine.h"

namespace tempora::cli {

struct LexOptions {
    std::string fileName;
};

void setUpLex(CLI::App& command, LexOptions& options);

ExitCode runLex(const LexOptions& options, const CommandContext& context);

}  // namespace tempora::cli
