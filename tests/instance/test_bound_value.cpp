// Whether a bound is the decimal its literal writes rests on util's shortest decimal of its
// double, held here against the plain definition on generated doubles and literals.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "BoundValue.h"
#include "tempora/util/ShortestDecimal.h"

namespace tempora::detail {
namespace {

// The plain definition: the fewest significant digits whose nearest decimal reads back as the
// same double (printf rounds to the nearest, so no other decimal of as many digits is nearer),
// as its digits without trailing zeros and the power of ten of the last (zero has none).
struct PlainDecimal {
    std::string digits;
    int exponent = 0;
    bool operator==(const PlainDecimal&) const = default;
};

PlainDecimal normalizedDecimal(std::string digits, int lastExponent) {
    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) {
        return PlainDecimal{};
    }
    const std::size_t last = digits.find_last_not_of('0');
    return PlainDecimal{digits.substr(first, last - first + 1),
                        lastExponent + static_cast<int>(digits.size() - 1 - last)};
}

PlainDecimal plainShortestDecimal(double value) {
    for (int count = 1;; ++count) {
        char text[64];
        std::snprintf(text, sizeof text, "%.*e", count - 1, value);
        if (std::strtod(text, nullptr) == value || count == 17) {
            const std::string written(text);
            const std::size_t e = written.find('e');
            std::string digits = written.substr(0, e);
            digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
            return normalizedDecimal(digits, std::stoi(written.substr(e + 1)) - count + 1);
        }
    }
}

// Finite doubles of every kind: random bit patterns (subnormal to huge), decimals of up to 17
// digits at every scale, and their neighbours.
std::vector<double> generatedDoubles() {
    std::mt19937_64 random(36);
    std::vector<double> values{0.0, 0.1, 0.3, 1e-6, 1e10, 4000000000.0001, 5e-324, 1.7976931348623157e308};
    for (int i = 0; i < 100000; ++i) {
        const double bits = std::bit_cast<double>(random());
        if (std::isfinite(bits)) {
            values.push_back(std::fabs(bits));
        }
        const auto digits = static_cast<double>(random() % 100000000000000000ull);
        const double decimal = digits / std::pow(10.0, static_cast<double>(random() % 40)) *
                               std::pow(10.0, static_cast<double>(random() % 20));
        values.push_back(decimal);
        values.push_back(std::nextafter(decimal, 2 * decimal + 1));
    }
    return values;
}

TEST(BoundValue, TheShortestDecimalIsTheFewestDigitsThatReadBack) {
    for (const double value : generatedDoubles()) {
        const PlainDecimal plain = plainShortestDecimal(value);
        const std::optional<ShortestDecimal> decimal = shortestDecimal(value);
        ASSERT_TRUE(decimal);
        EXPECT_FALSE(decimal->negative);
        EXPECT_EQ(decimal->digits == 0 ? std::string() : std::to_string(decimal->digits), plain.digits) << value;
        EXPECT_EQ(decimal->exponent, plain.exponent) << value;
    }
}

// A literal is exact when its decimal is the shortest decimal of its double: generated literals
// of 1 to 20 digits, the period anywhere or nowhere, at the scales of every double.
TEST(BoundValue, ALiteralIsExactWhenItIsTheShortestDecimalOfItsDouble) {
    std::mt19937_64 random(17);
    int exact = 0;
    int inexact = 0;
    for (int i = 0; i < 50000; ++i) {
        std::string digits;
        const auto size = 1 + random() % 20;
        for (std::size_t k = 0; k < size; ++k) {
            digits += static_cast<char>('0' + random() % 10);
        }
        // Zeros before or after, so that the literal lies anywhere in the range of doubles.
        const std::size_t padding = random() % 4 == 0 ? random() % 330 : random() % 5;
        const bool leading = random() % 2 == 0;
        const std::string unpointed =
            leading ? std::string(padding, '0').append(digits) : std::string(digits).append(padding, '0');
        const auto period = static_cast<std::size_t>(random() % (unpointed.size() + 1));
        std::string token;
        for (std::size_t k = 0; k < unpointed.size(); ++k) {
            token.push_back(k == period ? '.' : unpointed[k]);
            if (k == period) {
                token.push_back(unpointed[k]);
            }
        }
        const BoundValue bound = decimalValue(token);
        const double value = std::strtod(token.c_str(), nullptr);
        if (!std::isfinite(value) || bound.fit == BoundFit::tooLarge ||
            (value == 0.0 && digits.find_first_not_of('0') != std::string::npos)) {
            continue;  // beyond the range of doubles, or below it
        }
        EXPECT_EQ(bound.value, value) << token;
        std::string written = token;
        const std::size_t point = written.find('.');
        const int fraction = point == std::string::npos ? 0 : static_cast<int>(written.size() - point - 1);
        if (point != std::string::npos) {
            written.erase(point, 1);
        }
        const bool expected = normalizedDecimal(written, -fraction) == plainShortestDecimal(value);
        EXPECT_EQ(bound.fit == BoundFit::exact, expected) << token;
        (expected ? exact : inexact) += 1;
    }
    // Both verdicts are met often.
    EXPECT_GT(exact, 5000);
    EXPECT_GT(inexact, 5000);
}

}  // namespace
}  // namespace tempora::detail
