#pragma once

// The checks of option values that several commands share. Each reads the whole text the
// way a person means it: decimal only, an optional leading '+', nothing after the number.

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "tempora/simulation/Sampling.h"

namespace tempora::cli {

// A whole number in [low, high], handed on in plain decimal: the parser's own conversion would
// read "010" as octal and "0x10" as hexadecimal.
CLI::Validator wholeNumber(long long low, long long high);

// A decimal number strictly between low and high; `range` says so in the message.
CLI::Validator realBetween(double low, double high, const std::string& range);

// Any finite decimal number.
CLI::Validator anyReal();

// --generator sound|console (default sound) of the commands that play random runs.
void addGeneratorOption(CLI::App& command, Generator& generator);

}  // namespace tempora::cli
