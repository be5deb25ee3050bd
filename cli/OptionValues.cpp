/*
 * Checks the text of option values before the parser converts it. The two parse functions read the
 * text with std::from_chars and give nothing for a bad one; the validators wrap them and answer as
 * CLI11 expects, with an empty string to accept and a message to refuse. addGeneratorOption pairs
 * such a check with the callback that stores the value.
 */
#include "OptionValues.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

namespace tempora::cli {

namespace {

// Reads a whole decimal number in [low, high]; an optional '+' may lead, nothing may follow.
std::optional<long long> parseNumber(std::string_view text, long long low, long long high) {
    long long value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // std::from_chars takes no leading plus itself, so it is skipped here.
    if (first != last && *first == '+') {
        ++first;
    }
    auto [end, error] = std::from_chars(first, last, value);
    // The error covers overflow and text without digits, end != last a leftover. "010" gives 10,
    // but "0x10" reads 0, stops at the x and is refused.
    if (error != std::errc() || end != last || first == last || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

// Reads a decimal number (no hexadecimal, no infinity); between low and high, each end
// included or not.
std::optional<double> parseReal(std::string_view text, double low, double high, bool lowIncluded, bool highIncluded) {
    double value = 0.0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+') {
        ++first;
    }
    auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    // std::from_chars accepts inf and nan, so isfinite must refuse them here: nan would pass every
    // comparison of the range test below.
    if (error != std::errc() || end != last || first == last || !std::isfinite(value)) {
        return std::nullopt;
    }
    if (value < low || (value == low && !lowIncluded) || value > high || (value == high && !highIncluded)) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

CLI::Validator wholeNumber(long long low, long long high) {
    const std::string range = "a whole number from " + std::to_string(low) + " to " + std::to_string(high);
    return CLI::Validator(
        [low, high, range](std::string& text) -> std::string {
            const std::optional<long long> value = parseNumber(text, low, high);
            if (!value) {
                return "takes " + range + ", not '" + text + "'";
            }
            // Hands on the plain form, so "+010" becomes "10". CLI11 keeps such a change under
            // transform but not under check.
            text = std::to_string(*value);
            return std::string();
        },
        "");
}

// The parser reads the text itself after the check.
CLI::Validator realBetween(double low, double high, const std::string& range) {
    return CLI::Validator(
        [low, high, range](std::string& text) -> std::string {
            // Both ends are excluded: with 0 and 1, "0" and "1.0" are refused and "0.5" passes.
            if (!parseReal(text, low, high, false, false)) {
                return "takes " + range + ", not '" + text + "'";
            }
            return std::string();
        },
        "");
}

CLI::Validator anyReal() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            const double huge = std::numeric_limits<double>::max();
            // With the largest finite doubles as included ends, the range refuses no finite
            // number.
            if (!parseReal(text, -huge, huge, true, true)) {
                return "takes a decimal number, not '" + text + "'";
            }
            return std::string();
        },
        "");
}

// The callback dereferences without a test because CLI11 runs the check first. It holds generator
// by reference, so generator must outlive the parsing.
void addGeneratorOption(CLI::App& command, Generator& generator) {
    command
        .add_option_function<std::string>(
            "--generator", [&generator](const std::string& name) { generator = *generatorFromName(name); },
            "sound (default: xoshiro256**, a stream per run, exact time points) or console (the console's "
            "sequence on the grid, draw for draw)")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                return generatorFromName(text) ? std::string() : "takes sound or console, not '" + text + "'";
            },
            ""))
        ->type_name("NAME");
}

}  // namespace tempora::cli
