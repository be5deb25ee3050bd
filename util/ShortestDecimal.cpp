/*
 * Turns a double into the shortest decimal that reads back as the same value, either as text or,
 * by parsing that text, as sign, whole-number digits and power of ten.
 */
#include "tempora/util/ShortestDecimal.h"

#include <array>
#include <charconv>
#include <iterator>
#include <system_error>

namespace tempora {

std::optional<ShortestDecimal> shortestDecimal(double value) {
    // Infinity minus itself and NaN minus itself are NaN, which equals nothing, so the negated
    // test catches both.
    if (!(value - value == 0.0)) {
        return std::nullopt;  // infinite or NaN
    }
    // The shortest round trip in scientific form: "-d.ddde+XX".
    std::array<char, 40> text{};
    const auto [end, error] =
        std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::scientific);
    if (error != std::errc()) {
        return std::nullopt;
    }
    ShortestDecimal decimal;
    const char* p = text.data();
    if (p != end && *p == '-') {
        decimal.negative = true;
        ++p;
    }
    int digitsAfterPoint = 0;
    bool afterPoint = false;
    for (; p != end && *p != 'e'; ++p) {
        if (*p == '.') {
            afterPoint = true;
            continue;
        }
        // At most 17 digits arrive here, so 64 bits cannot overflow.
        decimal.digits = decimal.digits * 10 + static_cast<std::uint64_t>(static_cast<unsigned char>(*p) - '0');
        digitsAfterPoint += afterPoint ? 1 : 0;
    }
    int exponent = 0;
    if (p != end) {
        const char* first = p + 1;
        // std::from_chars takes a minus but no plus; unskipped, the plus would leave exponent at
        // 0.
        if (first != end && *first == '+') {
            ++first;
        }
        std::from_chars(first, end, exponent);
    }
    // 123.45 prints as "1.2345e+02": digits 12345, exponent 2 - 4 = -2.
    decimal.exponent = exponent - digitsAfterPoint;
    // Trailing zeros of the digits (only "0" has any) are no decimals.
    if (decimal.digits == 0) {
        decimal.exponent = 0;
    }
    return decimal;
}

std::string shortestText(double value) {
    char text[32];
    const std::to_chars_result written = std::to_chars(std::begin(text), std::end(text), value);
    // std::to_chars writes no terminating null, so the end pointer bounds the text.
    return std::string(text, written.ptr);
}

}  // namespace tempora
