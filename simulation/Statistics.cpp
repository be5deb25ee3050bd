#include "tempora/simulation/Statistics.h"

#include <algorithm>
#include <cmath>

namespace tempora {

ProportionInterval wilsonInterval(std::uint64_t successes, std::uint64_t trials, double z) {
    const double n = static_cast<double>(trials);
    const double p = static_cast<double>(successes) / n;
    const double z2 = z * z;
    const double denominator = 1.0 + z2 / n;
    const double centre = (p + z2 / (2.0 * n)) / denominator;
    const double halfWidth = z * std::sqrt(p * (1.0 - p) / n + z2 / (4.0 * n * n)) / denominator;
    return ProportionInterval{std::max(0.0, centre - halfWidth), std::min(1.0, centre + halfWidth)};
}

}  // namespace tempora
