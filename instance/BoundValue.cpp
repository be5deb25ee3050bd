// The value of a bound and whether it is the decimal its literal writes.

#include "BoundValue.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <limits>
#include <optional>
#include <string_view>
#include <system_error>

namespace tempora::detail {

namespace {

// The significant digits of a decimal and the power of ten of its last one: 0.0250 is 25 and
// -3; zero has no digits. A double's shortest decimal has at most 17 significant digits, so a
// decimal of more is none of them and is not kept.
struct Decimal {
    static constexpr std::size_t MAX_DIGITS = 17;
    std::array<char, MAX_DIGITS> digits{};
    std::size_t count = 0;
    int exponent = 0;

    bool operator==(const Decimal& other) const {
        return count == other.count && exponent == other.exponent &&
               std::equal(digits.begin(), digits.begin() + static_cast<std::ptrdiff_t>(count), other.digits.begin());
    }
};

// The decimal of the digits `digitAt(0)` to `digitAt(size - 1)`, the last of which stands for
// 10^`lastExponent`; nothing when it has more significant digits than a double's shortest.
template <typename DigitAt>
std::optional<Decimal> normalized(std::size_t size, int lastExponent, DigitAt digitAt) {
    std::size_t first = 0;
    while (first < size && digitAt(first) == '0') {
        ++first;
    }
    if (first == size) {
        return Decimal{};
    }
    std::size_t last = size - 1;
    while (digitAt(last) == '0') {
        --last;
    }
    Decimal decimal;
    decimal.count = last - first + 1;
    if (decimal.count > Decimal::MAX_DIGITS) {
        return std::nullopt;
    }
    for (std::size_t k = first; k <= last; ++k) {
        decimal.digits[k - first] = digitAt(k);
    }
    decimal.exponent = lastExponent + static_cast<int>(size - 1 - last);
    return decimal;
}

// The decimal a numerical literal writes: digits with at most one period.
std::optional<Decimal> writtenDecimal(std::string_view token) {
    const std::size_t period = token.find('.');
    if (period == std::string_view::npos) {
        return normalized(token.size(), 0, [&](std::size_t k) { return token[k]; });
    }
    const std::size_t fraction = token.size() - period - 1;
    return normalized(token.size() - 1, -static_cast<int>(fraction),
                      [&](std::size_t k) { return token[k < period ? k : k + 1]; });
}

// The shortest decimal that reads back as `value` (finite and not negative).
std::optional<Decimal> shortestDecimalOf(double value) {
    char text[40] = {};
    const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
    if (error != std::errc()) {
        return Decimal{};
    }
    // d.ddde+XX: the digits before the exponent sign, the period left out.
    const char* exponentSign = std::find(text, end, 'e');
    char digits[40] = {};
    std::size_t size = 0;
    for (const char* p = text; p != exponentSign; ++p) {
        if (*p != '.') {
            digits[size++] = *p;
        }
    }
    int exponent = 0;
    if (exponentSign != end) {
        const char* first = exponentSign + 1;
        first += (first != end && *first == '+') ? 1 : 0;
        std::from_chars(first, end, exponent);
    }
    return normalized(size, exponent - static_cast<int>(size) + 1, [&](std::size_t k) { return digits[k]; });
}

// Whether every decimal like `decimal` reads back from its double as written, so that its
// shortest decimal need not be worked out: at most 15 significant digits (DBL_DIG: two such
// decimals never share a double, so the shortest decimal of the double is this one) and well
// inside the range of normal doubles.
bool readsBackAsWritten(const std::optional<Decimal>& decimal) {
    constexpr int SAFE_EXPONENT = 290;
    return decimal && decimal->count <= std::numeric_limits<double>::digits10 && decimal->exponent >= -SAFE_EXPONENT &&
           decimal->exponent + static_cast<int>(decimal->count) <= SAFE_EXPONENT;
}

}  // namespace

BoundValue decimalValue(const std::string& token) {
    double value = 0.0;
    const char* first = token.data();
    const char* last = first + token.size();
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::fixed);
    (void)end;
    if (error == std::errc::result_out_of_range) {
        const bool atLeastOne = std::any_of(first, std::find(first, last, '.'), [](char c) { return c != '0'; });
        return atLeastOne ? BoundValue{std::numeric_limits<double>::max(), BoundFit::tooLarge}
                          : BoundValue{0.0, BoundFit::inexact};
    }
    if (error != std::errc()) {
        return BoundValue{0.0, BoundFit::exact};
    }
    const std::optional<Decimal> written = writtenDecimal(token);
    const bool exact = readsBackAsWritten(written) || written == shortestDecimalOf(value);
    return BoundValue{value, exact ? BoundFit::exact : BoundFit::inexact};
}

}  // namespace tempora::detail
