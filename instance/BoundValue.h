#pragma once

// The value of a bound as an Event line writes it, and whether that value is the decimal
// written: the sampler takes a bound only when it is.

#include <string>

namespace tempora::detail {

// Whether a bound's double is the decimal its literal writes: a literal beyond the largest
// finite double, or with digits its double does not keep, is no bound the sampler can take.
enum class BoundFit { exact, tooLarge, inexact };

struct BoundValue {
    double value = 0.0;
    BoundFit fit = BoundFit::exact;
};

// The value of a numerical literal: digits with at most one period. A value too large for a
// double is taken as the largest finite one, one too small as 0; either, and a literal whose
// digits its double does not keep, is not exact.
BoundValue decimalValue(const std::string& token);

}  // namespace tempora::detail
