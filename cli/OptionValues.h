#pragma once

// The checks of option values that several commands share. Each reads the whole text the
// way a person means it: decimal only, an optional leading '+', nothing after the number.

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "tempora/simulation/Sampling.h"
#include "tempora/util/ThreadCount.h"
#include "tempora/util/WholeRange.h"

namespace tempora::cli {

// A whole number in [low, high], handed on in plain decimal: the parser's own conversion would
// read "010" as octal and "0x10" as hexadecimal.
CLI::Validator wholeNumber(long long low, long long high);
inline CLI::Validator wholeNumber(WholeRange range) { return wholeNumber(range.low, range.high); }

// "1 to 32768", as the help of an option gives its range.
inline std::string rangeText(WholeRange range) {
    return std::to_string(range.low) + " to " + std::to_string(range.high);
}

// A decimal number strictly between low and high; `range` says so in the message.
CLI::Validator realBetween(double low, double high, const std::string& range);

// Any finite decimal number.
CLI::Validator anyReal();

// --generator sound|console (default sound) of the commands that play random runs.
void addGeneratorOption(CLI::App& command, Generator& generator);

// --scale N of the commands that play random runs: the grid model (default: continuous time).
template <class Scale>
CLI::Option* addScaleOption(CLI::App& command, Scale& scale) {
    return command
        .add_option("--scale", scale,
                    "draw on the grid of N slices of every event's interval, " + rangeText(SCALE_RANGE) +
                        " (default: continuous time; --generator console: 10)")
        ->transform(wholeNumber(SCALE_RANGE))
        ->type_name("N");
}

// --seed S of the commands that play random runs; its help is `what`, the range and `more`.
template <class Seed>
CLI::Option* addSeedOption(CLI::App& command, Seed& seed, const std::string& what, const std::string& more) {
    return command.add_option("--seed", seed, what + ", " + rangeText(SEED_RANGE) + " " + more)
        ->transform(wholeNumber(SEED_RANGE))
        ->type_name("S");
}

// --jobs N, the threads of a command that spreads its work over them.
template <class Jobs>
CLI::Option* addJobsOption(CLI::App& command, Jobs& jobs, const std::string& help) {
    return command.add_option("--jobs", jobs, help)->transform(wholeNumber(JOBS_RANGE))->type_name("N");
}

}  // namespace tempora::cli
