#pragma once

// Estimates of a probability from counted runs: confidence intervals of a proportion, the
// number of runs a precision needs, and the functions they are computed from.

#include <cstdint>
#include <optional>
#include <string_view>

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

// The Agresti-Coull interval: the Wald interval around (successes + z^2/2) / (trials + z^2)
// with trials + z^2 trials, clipped to [0, 1]. trials must be positive.
ProportionInterval agrestiCoullInterval(std::uint64_t successes, std::uint64_t trials, double z);

// The Clopper-Pearson interval at the given confidence in (0, 1): the quantiles alpha/2 of
// Beta(k, n - k + 1) and 1 - alpha/2 of Beta(k + 1, n - k), with 0 for k = 0 and 1 for
// k = n. trials must be positive.
ProportionInterval clopperPearsonInterval(std::uint64_t successes, std::uint64_t trials, double confidence);

enum class IntervalMethod { wilson, clopper_pearson, agresti_coull };

// "wilson", "clopper-pearson", "agresti-coull", and back.
std::string_view intervalMethodName(IntervalMethod method);
std::optional<IntervalMethod> intervalMethodFromName(std::string_view name);
// "Wilson", "Clopper-Pearson", "Agresti-Coull", as the summary text names them.
std::string_view intervalMethodTitle(IntervalMethod method);

// The interval of the method at the confidence; trials must be positive.
ProportionInterval proportionInterval(IntervalMethod method, std::uint64_t successes, std::uint64_t trials,
                                      double confidence);

// The normal quantile z with P(Z <= z) = p, for p in (0, 1) (Wichura's algorithm AS 241,
// about 1e-16 relative).
double normalQuantile(double p);

// The z of a two-sided interval at the confidence: the quantile 1 - alpha / 2 with alpha =
// 1 - confidence, found from the tail alpha / 2 so that no digit of alpha is lost; exactly
// Z_95 at 0.95.
double twoSidedZ(double confidence);

// The regularized incomplete beta function I_x(a, b) for a, b > 0 and x in [0, 1].
double regularizedIncompleteBeta(double a, double b, double x);

// The x in [0, 1] with I_x(a, b) = p, for a, b > 0 and p in [0, 1].
double inverseRegularizedIncompleteBeta(double a, double b, double p);

// The runs that estimate a probability to within +-epsilon with probability at least
// 1 - alpha by the Chernoff-Hoeffding bound: ceil(ln(2 / alpha) / (2 epsilon^2)), never
// below the ceiling of the exact value (and one above it only when the exact value falls
// short of a whole number by less than 2e-18 of itself). epsilon and alpha in (0, 1).
double chernoffHoeffdingRuns(double epsilon, double alpha);

}  // namespace tempora
