// The value of a bound and whether it is the decimal its literal writes.

#include "BoundValue.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <system_error>

#include "tempora/util/ShortestDecimal.h"

namespace tempora::detail {

namespace {

// The decimal a literal writes, in the form of util's shortest decimal (0.0250 is 25 and -3;
// zero is 0 and 0), and its number of significant digits. A double's shortest decimal has at
// most 17 significant digits, so a literal of more is none of them and is not kept.
struct WrittenDecimal {
    static constexpr std::size_t MAX_DIGITS = 17;
    ShortestDecimal decimal;
    std::size_t count = 0;
};

// The decimal of the digits `digitAt(0)` to `digitAt(size - 1)`, the last of which stands for
// 10^`lastExponent`; nothing when it has more significant digits than a double's shortest.
template <typename DigitAt>
std::optional<WrittenDecimal> normalized(std::size_t size, int lastExponent, DigitAt digitAt) {
    std::size_t first = 0;
    while (first < size && digitAt(first) == '0') {
        ++first;
    }
    if (first == size) {
        return WrittenDecimal{};
    }
    std::size_t last = size - 1;
    while (digitAt(last) == '0') {
        --last;
    }
    WrittenDecimal written;
    written.count = last - first + 1;
    if (written.count > WrittenDecimal::MAX_DIGITS) {
        return std::nullopt;
    }
    for (std::size_t k = first; k <= last; ++k) {
        written.decimal.digits = written.decimal.digits * 10 + static_cast<std::uint64_t>(digitAt(k) - '0');
    }
    written.decimal.exponent = lastExponent + static_cast<int>(size - 1 - last);
    return written;
}

// The decimal a numerical literal writes: digits with at most one period.
std::optional<WrittenDecimal> writtenDecimal(std::string_view token) {
    const std::size_t period = token.find('.');
    if (period == std::string_view::npos) {
        return normalized(token.size(), 0, [&](std::size_t k) { return token[k]; });
    }
    const std::size_t fraction = token.size() - period - 1;
    return normalized(token.size() - 1, -static_cast<int>(fraction),
                      [&](std::size_t k) { return token[k < period ? k : k + 1]; });
}

// Whether the written decimal is the shortest decimal of `value` (finite and not negative).
bool isShortestDecimalOf(const std::optional<WrittenDecimal>& written, double value) {
    const std::optional<ShortestDecimal> shortest = shortestDecimal(value);
    return written && shortest && !shortest->negative && shortest->digits == written->decimal.digits &&
           shortest->exponent == written->decimal.exponent;
}

// Whether every decimal like `written` reads back from its double as written, so that its
// shortest decimal need not be worked out: at most 15 significant digits (DBL_DIG: two such
// decimals never share a double, so the shortest decimal of the double is this one) and well
// inside the range of normal doubles.
bool readsBackAsWritten(const std::optional<WrittenDecimal>& written) {
    constexpr int SAFE_EXPONENT = 290;
    return written && written->count <= std::numeric_limits<double>::digits10 &&
           written->decimal.exponent >= -SAFE_EXPONENT &&
           written->decimal.exponent + static_cast<int>(written->count) <= SAFE_EXPONENT;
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
    const std::optional<WrittenDecimal> written = writtenDecimal(token);
    const bool exact = readsBackAsWritten(written) || isShortestDecimalOf(written, value);
    return BoundValue{value, exact ? BoundFit::exact : BoundFit::inexact};
}

}  // namespace tempora::detail
