#include "tempora/simulation/Statistics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>

namespace tempora {

namespace {

struct MethodName {
    IntervalMethod method;
    std::string_view name;
    std::string_view title;
};

constexpr std::array<MethodName, 3> METHOD_NAMES = {{
    {IntervalMethod::wilson, "wilson", "Wilson"},
    {IntervalMethod::clopper_pearson, "clopper-pearson", "Clopper-Pearson"},
    {IntervalMethod::agresti_coull, "agresti-coull", "Agresti-Coull"},
}};

double evaluatePolynomial(const std::array<double, 8>& coefficients, double x) {
    double value = 0.0;
    for (std::size_t k = coefficients.size(); k-- > 0;) {
        value = value * x + coefficients[k];
    }
    return value;
}

}  // namespace

ProportionInterval wilsonInterval(std::uint64_t successes, std::uint64_t trials, double z) {
    const double n = static_cast<double>(trials);
    const double p = static_cast<double>(successes) / n;
    const double z2 = z * z;
    const double denominator = 1.0 + z2 / n;
    const double centre = (p + z2 / (2.0 * n)) / denominator;
    const double halfWidth = z * std::sqrt(p * (1.0 - p) / n + z2 / (4.0 * n * n)) / denominator;
    // With no success (or no failure) the bound is 0 (or 1) exactly; the difference of the two
    // terms above would leave a rounding error there.
    const double low = successes == 0 ? 0.0 : std::max(0.0, centre - halfWidth);
    const double high = successes == trials ? 1.0 : std::min(1.0, centre + halfWidth);
    return ProportionInterval{low, high};
}

ProportionInterval agrestiCoullInterval(std::uint64_t successes, std::uint64_t trials, double z) {
    const double z2 = z * z;
    const double n = static_cast<double>(trials) + z2;
    const double p = (static_cast<double>(successes) + z2 / 2.0) / n;
    const double halfWidth = z * std::sqrt(p * (1.0 - p) / n);
    return ProportionInterval{std::max(0.0, p - halfWidth), std::min(1.0, p + halfWidth)};
}

ProportionInterval clopperPearsonInterval(std::uint64_t successes, std::uint64_t trials, double confidence) {
    // Both tails are found from alpha / 2 itself: 1 - alpha / 2 would keep only the digits of
    // alpha that a double near 1 holds. The high bound is the quantile 1 - alpha/2 of
    // Beta(k + 1, n - k), that is 1 less the quantile alpha/2 of Beta(n - k, k + 1).
    const double alpha = 1.0 - confidence;
    const double k = static_cast<double>(successes);
    const double n = static_cast<double>(trials);
    ProportionInterval interval;
    interval.low = successes == 0 ? 0.0 : inverseRegularizedIncompleteBeta(k, n - k + 1.0, alpha / 2.0);
    interval.high = successes >= trials ? 1.0 : 1.0 - inverseRegularizedIncompleteBeta(n - k, k + 1.0, alpha / 2.0);
    return interval;
}

std::string_view intervalMethodName(IntervalMethod method) {
    for (const MethodName& entry : METHOD_NAMES) {
        if (entry.method == method) {
            return entry.name;
        }
    }
    return "wilson";
}

std::string_view intervalMethodTitle(IntervalMethod method) {
    for (const MethodName& entry : METHOD_NAMES) {
        if (entry.method == method) {
            return entry.title;
        }
    }
    return "Wilson";
}

std::optional<IntervalMethod> intervalMethodFromName(std::string_view name) {
    for (const MethodName& entry : METHOD_NAMES) {
        if (entry.name == name) {
            return entry.method;
        }
    }
    return std::nullopt;
}

ProportionInterval proportionInterval(IntervalMethod method, std::uint64_t successes, std::uint64_t trials,
                                      double confidence) {
    switch (method) {
        case IntervalMethod::clopper_pearson:
            return clopperPearsonInterval(successes, trials, confidence);
        case IntervalMethod::agresti_coull:
            return agrestiCoullInterval(successes, trials, twoSidedZ(confidence));
        case IntervalMethod::wilson:
            break;
    }
    return wilsonInterval(successes, trials, twoSidedZ(confidence));
}

double normalQuantile(double p) {
    // Wichura, "The percentage points of the normal distribution", Applied Statistics 37
    // (1988), algorithm AS 241 (PPND16).
    static constexpr std::array<double, 8> A = {
        3.3871328727963666080e0,  1.3314166789178437745e+2, 1.9715909503065514427e+3, 1.3731693765509461125e+4,
        4.5921953931549871457e+4, 6.7265770927008700853e+4, 3.3430575583588128105e+4, 2.5090809287301226727e+3};
    static constexpr std::array<double, 8> B = {1.0,
                                                4.2313330701600911252e+1,
                                                6.8718700749205790830e+2,
                                                5.3941960214247511077e+3,
                                                2.1213794301586595867e+4,
                                                3.9307895800092710610e+4,
                                                2.8729085735721942674e+4,
                                                5.2264952788528545610e+3};
    static constexpr std::array<double, 8> C = {
        1.42343711074968357734e0, 4.63033784615654529590e0,  5.76949722146069140550e0,  3.64784832476320460504e0,
        1.27045825245236838258e0, 2.41780725177450611770e-1, 2.27238449892691845833e-2, 7.74545014278341407640e-4};
    static constexpr std::array<double, 8> D = {1.0,
                                                2.05319162663775882187e0,
                                                1.67638483018380384940e0,
                                                6.89767334985100004550e-1,
                                                1.48103976427480074590e-1,
                                                1.51986665636164571966e-2,
                                                5.47593808499534494600e-4,
                                                1.05075007164441684324e-9};
    static constexpr std::array<double, 8> E = {
        6.65790464350110377720e0,  5.46378491116411436990e0,  1.78482653991729133580e0,  2.96560571828504891230e-1,
        2.65321895265761230930e-2, 1.24266094738807843860e-3, 2.71155556874348757815e-5, 2.01033439929228813265e-7};
    static constexpr std::array<double, 8> F = {1.0,
                                                5.99832206555887937690e-1,
                                                1.36929880922735805310e-1,
                                                1.48753612908506148525e-2,
                                                7.86869131145613259100e-4,
                                                1.84631831751005468180e-5,
                                                1.42151175831644588870e-7,
                                                2.04426310338993978564e-15};
    const double q = p - 0.5;
    if (std::fabs(q) <= 0.425) {
        const double r = 0.180625 - q * q;
        return q * evaluatePolynomial(A, r) / evaluatePolynomial(B, r);
    }
    double r = q < 0.0 ? p : 1.0 - p;
    if (!(r > 0.0)) {
        return q < 0.0 ? -HUGE_VAL : HUGE_VAL;
    }
    r = std::sqrt(-std::log(r));
    double value = 0.0;
    if (r <= 5.0) {
        r -= 1.6;
        value = evaluatePolynomial(C, r) / evaluatePolynomial(D, r);
    } else {
        r -= 5.0;
        value = evaluatePolynomial(E, r) / evaluatePolynomial(F, r);
    }
    return q < 0.0 ? -value : value;
}

double twoSidedZ(double confidence) {
    // The 95% level keeps its constant Z_95. Elsewhere the quantile comes from the lower tail
    // alpha / 2, which a double holds to full precision however small alpha is.
    return confidence == 0.95 ? Z_95 : -normalQuantile((1.0 - confidence) / 2.0);
}

namespace {

// The continued fraction of I_x(a, b) (modified Lentz), which converges fast for
// x < (a + 1) / (a + b + 2).
double betaContinuedFraction(double a, double b, double x) {
    constexpr double TINY = 1e-300;
    constexpr double EPSILON = 1e-16;
    constexpr int MAX_TERMS = 10000000;
    double c = 1.0;
    double d = 1.0 - (a + b) * x / (a + 1.0);
    d = std::fabs(d) < TINY ? TINY : d;
    d = 1.0 / d;
    double fraction = d;
    for (int m = 1; m <= MAX_TERMS; ++m) {
        const double dm = static_cast<double>(m);
        const double m2 = 2.0 * dm;
        double term = dm * (b - dm) * x / ((a + m2 - 1.0) * (a + m2));
        d = 1.0 + term * d;
        d = std::fabs(d) < TINY ? TINY : d;
        c = 1.0 + term / c;
        c = std::fabs(c) < TINY ? TINY : c;
        d = 1.0 / d;
        fraction *= d * c;
        term = -(a + dm) * (a + b + dm) * x / ((a + m2) * (a + m2 + 1.0));
        d = 1.0 + term * d;
        d = std::fabs(d) < TINY ? TINY : d;
        c = 1.0 + term / c;
        c = std::fabs(c) < TINY ? TINY : c;
        d = 1.0 / d;
        const double delta = d * c;
        fraction *= delta;
        if (std::fabs(delta - 1.0) < EPSILON) {
            break;
        }
    }
    return fraction;
}

// ln Gamma(x) less its Stirling approximation (x - 1/2) ln x - x + ln(2 pi) / 2, for x >= 10
// (the series' error is below 1e-12 there).
double stirlingCorrection(double x) {
    const double x2 = x * x;
    return (1.0 / 12.0 - (1.0 / 360.0 - (1.0 / 1260.0 - 1.0 / (1680.0 * x2)) / x2) / x2) / x;
}

// ln(x^a (1 - x)^b / B(a, b)), the factor in front of the continued fraction. For large a and
// b the logarithms of the gamma functions would cancel to a few digits; there the terms are
// taken relative to the mode a / (a + b) instead.
double logFrontFactor(double a, double b, double x) {
    if (std::min(a, b) < 10.0) {
        return a * std::log(x) + b * std::log1p(-x) - (std::lgamma(a) + std::lgamma(b) - std::lgamma(a + b));
    }
    const double s = a + b;
    const double shift = x - a / s;
    constexpr double HALF_LOG_TWO_PI = 0.91893853320467274178;
    return a * std::log1p(shift * s / a) + b * std::log1p(-shift * s / b) + 0.5 * std::log(a * b / s) -
           HALF_LOG_TWO_PI - stirlingCorrection(a) - stirlingCorrection(b) + stirlingCorrection(s);
}

}  // namespace

double regularizedIncompleteBeta(double a, double b, double x) {
    if (x <= 0.0) {
        return 0.0;
    }
    if (x >= 1.0) {
        return 1.0;
    }
    const double front = std::exp(logFrontFactor(a, b, x));
    if (x < (a + 1.0) / (a + b + 2.0)) {
        return front * betaContinuedFraction(a, b, x) / a;
    }
    return 1.0 - front * betaContinuedFraction(b, a, 1.0 - x) / b;
}

double inverseRegularizedIncompleteBeta(double a, double b, double p) {
    if (p <= 0.0) {
        return 0.0;
    }
    if (p >= 1.0) {
        return 1.0;
    }
    // I_x(a, b) rises with x: halve [low, high] until the halves no longer differ.
    double low = 0.0;
    double high = 1.0;
    for (int i = 0; i < 2000; ++i) {
        const double middle = low + (high - low) / 2.0;
        if (middle <= low || middle >= high) {
            break;
        }
        (regularizedIncompleteBeta(a, b, middle) < p ? low : high) = middle;
    }
    return low + (high - low) / 2.0;
}

double chernoffHoeffdingRuns(double epsilon, double alpha) {
    // ln(2 / alpha) / (2 epsilon^2) is never a whole number (the logarithm of a rational other
    // than 1 is irrational), but it may lie within rounding of one: computed in long double
    // and raised by a bound on that computation's relative error (a few roundings of the
    // quotient, the square, the logarithm and the division, and the error of 2 / alpha, which
    // is at most its rounding over ln 2 relative to the logarithm), so that its ceiling is
    // never below the exact value's. It is above only when the exact value lies within that
    // error below a whole number.
    const long double e = epsilon;
    const long double runs = std::log(2.0L / static_cast<long double>(alpha)) / (2.0L * e * e);
    constexpr long double RELATIVE_ERROR = 16 * std::numeric_limits<long double>::epsilon();
    return static_cast<double>(std::ceil(runs * (1.0L + RELATIVE_ERROR)));
}

}  // namespace tempora
