// Whether a bound is the decimal its literal writes rests on the shortest decimal of its double.
// The loader's check read that decimal with a reading of its own; util's is held against it
// here, on generated doubles, before the check takes util's.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "BoundValue.h"
#include "tempora/util/ShortestDecimal.h"

namespace tempora::detail {
namespace {

// The loader's own reading: the significant digits of the shortest decimal and the power of
// ten of the last one (zero has none).
struct OldDecimal {
    std::string digits;
    int exponent = 0;
};

OldDecimal oldShortestDecimalOf(double value) {
    char text[40] = {};
    const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
    if (error != std::errc()) {
        return OldDecimal{};
    }
    const char* exponentSign = std::find(text, end, 'e');
    std::string digits;
    for (const char* p = text; p != exponentSign; ++p) {
        if (*p != '.') {
            digits += *p;
        }
    }
    int exponent = 0;
    if (exponentSign != end) {
        const char* first = exponentSign + 1;
        first += (first != end && *first == '+') ? 1 : 0;
        std::from_chars(first, end, exponent);
    }
    const int lastExponent = exponent - static_cast<int>(digits.size()) + 1;
    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) {
        return OldDecimal{};
    }
    const std::size_t last = digits.find_last_not_of('0');
    return OldDecimal{digits.substr(first, last - first + 1),
                      lastExponent + static_cast<int>(digits.size() - 1 - last)};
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

TEST(BoundValue, UtilsShortestDecimalAgreesWithTheLoadersOwn) {
    for (const double value : generatedDoubles()) {
        const OldDecimal old = oldShortestDecimalOf(value);
        const std::optional<ShortestDecimal> decimal = shortestDecimal(value);
        ASSERT_TRUE(decimal);
        EXPECT_FALSE(decimal->negative);
        EXPECT_EQ(decimal->digits == 0 ? std::string() : std::to_string(decimal->digits), old.digits) << value;
        EXPECT_EQ(decimal->exponent, old.exponent) << value;
    }
}

}  // namespace
}  // namespace tempora::detail
