#pragma once

// The shortest decimal that reads back as a double: what a description's bound says whenever it
// gives at most 15 significant digits, so that the samplers and the exact sweep can reckon
// with the decimals written rather than with their doubles.

#include <cstdint>
#include <optional>
#include <string>

namespace tempora {

// +-digits * 10^exponent, the shortest decimal that reads back as the double it came from.
struct ShortestDecimal {
    bool negative = false;
    std::uint64_t digits = 0;  // at most 17 significant digits
    int exponent = 0;
};

// Empty for infinities and NaN.
std::optional<ShortestDecimal> shortestDecimal(double value);

// The shortest text that reads back as the double, in plain or scientific form, whichever is
// shorter (std::to_chars without a format): 0.5, 1e-06, 4000000000.0001.
std::string shortestText(double value);

// The number of digits after the point of the decimal: 0 for whole numbers.
inline int decimalsOf(const ShortestDecimal& decimal) { return decimal.exponent < 0 ? -decimal.exponent : 0; }

}  // namespace tempora
