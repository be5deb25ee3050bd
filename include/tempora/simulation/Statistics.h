#pragma once

// Estimates of a probability from counted runs.

#include <cstdint>

namespace tempora {

struct ProportionInterval {
    double low = 0.0;
    double high = 1.0;
};

// The normal quantile of a two-sided 95% interval.
inline constexpr double Z_95 = 1.959963984540054;

// The Wilson score interval of `successes` out of `trials` at normal quantile z, clipped to
// [0, 1]. trials must be positive.
ProportionInterval wilsonInterval(std::uint64_t successes, std::uint64_t trials, double z);

}  // namespace tempora
