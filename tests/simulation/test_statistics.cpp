#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "tempora/simulation/Estimate.h"
#include "tempora/simulation/SequentialTest.h"
#include "tempora/simulation/Statistics.h"

namespace tempora {
namespace {

TEST(NormalQuantile, KnownQuantiles) {
    struct Case {
        double p;
        double z;
    };
    const Case cases[] = {{0.5, 0.0},
                          {0.975, 1.959963984540054},
                          {0.995, 2.5758293035489004},
                          {0.95, 1.6448536269514722},
                          {0.025, -1.959963984540054},
                          {1e-10, -6.361340902404056}};
    for (const Case& c : cases) {
        EXPECT_NEAR(normalQuantile(c.p), c.z, 1e-12) << c.p;
    }
    EXPECT_EQ(twoSidedZ(0.95), Z_95);
    EXPECT_NEAR(twoSidedZ(0.99), 2.5758293035489004, 1e-12);
}

TEST(IncompleteBeta, ClosedForms) {
    // I_x(1, 1) = x; I_x(a, 1) = x^a; I_x(1, b) = 1 - (1 - x)^b; I_0.5(a, a) = 0.5.
    for (const double x : {0.0, 1e-9, 0.1, 0.37, 0.5, 0.9, 1.0}) {
        EXPECT_NEAR(regularizedIncompleteBeta(1, 1, x), x, 1e-14);
        EXPECT_NEAR(regularizedIncompleteBeta(3, 1, x), x * x * x, 1e-14);
        EXPECT_NEAR(regularizedIncompleteBeta(1, 4, x), 1 - std::pow(1 - x, 4), 1e-14);
    }
    for (const double a : {0.5, 2.0, 17.0, 1e4, 1e7}) {
        EXPECT_NEAR(regularizedIncompleteBeta(a, a, 0.5), 0.5, 1e-9) << a;
    }
    // The binomial tail: P(X >= 3) for X ~ Bin(10, 0.2) is I_0.2(3, 8) = 0.3222004736.
    EXPECT_NEAR(regularizedIncompleteBeta(3, 8, 0.2), 0.3222004736, 1e-10);
    for (const double p : {1e-12, 0.025, 0.5, 0.975}) {
        const double x = inverseRegularizedIncompleteBeta(3, 8, p);
        EXPECT_NEAR(regularizedIncompleteBeta(3, 8, x), p, 1e-12 + 1e-9 * p);
    }
}

// Published 95% Clopper-Pearson intervals (R's binom.test); 0 of K and K of K also follow
// from the closed forms 1 - (alpha/2)^(1/K) and (alpha/2)^(1/K).
TEST(Intervals, ClopperPearsonMatchesPublishedValues) {
    struct Case {
        std::uint64_t k;
        std::uint64_t n;
        double confidence;
        double low;
        double high;
    };
    const Case cases[] = {
        {0, 10, 0.95, 0.0, 0.3084971},
        {10, 10, 0.95, 0.6915029, 1.0},
        {1, 10, 0.95, 0.002528579, 0.4450161},
        {5, 10, 0.95, 0.1870860, 0.8129140},
        {3, 10, 0.95, 0.06673951, 0.65245285},
        {0, 1, 0.95, 0.0, 0.975},
        {1, 1, 0.95, 0.025, 1.0},
        {0, 100, 0.99, 0.0, 1.0 - std::pow(0.005, 0.01)},
        {100, 100, 0.99, std::pow(0.005, 0.01), 1.0},
    };
    for (const Case& c : cases) {
        const ProportionInterval interval = clopperPearsonInterval(c.k, c.n, c.confidence);
        EXPECT_NEAR(interval.low, c.low, 1e-6) << c.k << " of " << c.n;
        EXPECT_NEAR(interval.high, c.high, 1e-6) << c.k << " of " << c.n;
    }
    // Large counts stay finite and inside the Wilson interval's neighbourhood.
    const ProportionInterval large = clopperPearsonInterval(500000000, 1000000000, 0.95);
    const ProportionInterval wilson = wilsonInterval(500000000, 1000000000, Z_95);
    EXPECT_NEAR(large.low, wilson.low, 1e-7);
    EXPECT_NEAR(large.high, wilson.high, 1e-7);
}

TEST(Intervals, WilsonAndAgrestiCoull) {
    // Wilson 5 of 10 at 95%: 0.5 +- 0.2634...; Agresti-Coull 0 of 10: n~ = 13.8415, p~ = 0.1388.
    const ProportionInterval wilson = proportionInterval(IntervalMethod::wilson, 5, 10, 0.95);
    EXPECT_NEAR(wilson.low, 0.2365931, 1e-6);
    EXPECT_NEAR(wilson.high, 0.7634069, 1e-6);
    const ProportionInterval agresti = proportionInterval(IntervalMethod::agresti_coull, 0, 10, 0.95);
    EXPECT_EQ(agresti.low, 0.0);  // clipped
    EXPECT_NEAR(agresti.high, 0.3208873, 1e-6);
    const ProportionInterval wide = proportionInterval(IntervalMethod::wilson, 5, 10, 0.99);
    EXPECT_LT(wide.low, wilson.low);
    EXPECT_GT(wide.high, wilson.high);
    for (const std::string name : {"wilson", "clopper-pearson", "agresti-coull"}) {
        const auto method = intervalMethodFromName(name);
        ASSERT_TRUE(method.has_value());
        EXPECT_EQ(intervalMethodName(*method), name);
    }
    EXPECT_FALSE(intervalMethodFromName("wald").has_value());
}

TEST(WilsonInterval, PublishedValuesAndClipping) {
    struct Case {
        std::uint64_t successes;
        std::uint64_t trials;
        double low;
        double high;
    };
    // 95% Wilson score intervals of these counts, worked out by hand.
    for (const Case& c : {Case{0, 10, 0.0, 0.277540}, Case{5, 10, 0.236593, 0.763407}, Case{10, 10, 0.722460, 1.0},
                          Case{1, 1, 0.206543, 1.0}}) {
        const ProportionInterval interval = wilsonInterval(c.successes, c.trials, Z_95);
        EXPECT_NEAR(interval.low, c.low, 1e-5) << c.successes << " of " << c.trials;
        EXPECT_NEAR(interval.high, c.high, 1e-5) << c.successes << " of " << c.trials;
        EXPECT_GE(interval.low, 0.0);
        EXPECT_LE(interval.high, 1.0);
    }
    // No success or no failure puts the bound at 0 or 1 exactly, at any count and confidence.
    for (const std::uint64_t trials : {1ULL, 7ULL, 100ULL, 1000000ULL}) {
        for (const double z : {Z_95, 3.29, 6.0}) {
            EXPECT_EQ(wilsonInterval(0, trials, z).low, 0.0) << trials << " trials, z " << z;
            EXPECT_EQ(wilsonInterval(trials, trials, z).high, 1.0) << trials << " trials, z " << z;
        }
    }
}

TEST(SampleSize, ChernoffHoeffding) {
    EXPECT_EQ(chernoffHoeffdingRuns(0.01, 0.05), 18445);
    EXPECT_EQ(chernoffHoeffdingRuns(0.1, 0.05), 185);
    EXPECT_EQ(chernoffHoeffdingRuns(0.05, 0.01), 1060);
}

// Alphas near 2 exp(-2 epsilon^2 N), where ln(2 / alpha) / (2 epsilon^2) lies within rounding
// of the whole number N, on either side; the ceilings of the exact values come from 60-digit
// decimal arithmetic on the doubles' exact values. The count is never below the exact
// ceiling, and one above it only where the exact value falls short of a whole number by less
// than 2e-18 of itself.
TEST(SampleSize, ChernoffHoeffdingNeverRoundsDown) {
    struct Case {
        double epsilon;
        double alpha;
        double exactCeiling;
        bool withinTwoE18;
    };
    const Case cases[] = {
        {0.5, 0.7357588823428846, 3, false},          {0.5, 0.7357588823428847, 2, false},
        {0.5, 0.060394766844636995, 8, false},        {0.5, 0.060394766844637, 7, true},
        {0.5, 1.3333819965395810e-230, 1061, false},  {0.3, 0.5673080529995408, 8, false},
        {0.3, 0.5673080529995409, 7, false},          {0.1, 0.04944705294067875, 186, false},
        {0.1, 1.2296899440597996e-160, 18446, false}, {0.05, 0.7930628381499857, 185, false},
        {0.05, 0.009983187813820425, 1061, false},    {0.01, 0.009999173699620861, 26492, false},
    };
    for (const Case& c : cases) {
        const double runs = chernoffHoeffdingRuns(c.epsilon, c.alpha);
        EXPECT_GE(runs, c.exactCeiling) << c.epsilon << " " << c.alpha;
        EXPECT_LE(runs, c.exactCeiling + (c.withinTwoE18 ? 1 : 0)) << c.epsilon << " " << c.alpha;
    }
}

// At extreme confidence the intervals keep the digits of alpha: the two-sided z leaves alpha
// in both tails together, and the Clopper-Pearson bound of 0 of n is 1 - (alpha/2)^(1/n).
TEST(Intervals, ExtremeConfidencesKeepTheDigitsOfAlpha) {
    for (const double confidence : {0.9, 0.999, 0.99999999, 0.9999999999, 1 - 1e-15}) {
        const double alpha = 1.0 - confidence;
        EXPECT_NEAR(std::erfc(twoSidedZ(confidence) / std::sqrt(2.0)) / alpha, 1.0, 1e-12) << confidence;
        for (const std::uint64_t n : {1u, 10u, 1000u}) {
            EXPECT_NEAR(clopperPearsonInterval(0, n, confidence).high, -std::expm1(std::log(alpha / 2) / n), 1e-15)
                << confidence << " " << n;
            EXPECT_NEAR(clopperPearsonInterval(n, n, confidence).low, std::exp(std::log(alpha / 2) / n), 1e-15)
                << confidence << " " << n;
        }
    }
}

TEST(SequentialTest, DecidesOnTheEvidenceAndKeepsItsVerdict) {
    // p0 = 0.6, p1 = 0.4, alpha = beta = 0.05: each run moves the log ratio by ln(2/3) or
    // ln(3/2), and the bounds are -+ln(19) = -+2.944: eight runs of one kind decide.
    const SequentialTestParameters parameters{0.5, 0.1, 0.05, 0.05};
    SequentialProbabilityRatioTest allReached(parameters);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(allReached.observe(true), TestVerdict::undecided) << i;
    }
    EXPECT_EQ(allReached.observe(true), TestVerdict::at_least);
    EXPECT_EQ(allReached.observe(false), TestVerdict::at_least);
    EXPECT_EQ(allReached.observations(), 8u);

    SequentialProbabilityRatioTest noneReached(parameters);
    for (int i = 0; i < 7; ++i) {
        noneReached.observe(false);
    }
    EXPECT_EQ(noneReached.observe(false), TestVerdict::below);

    // Alternating evidence never decides.
    SequentialProbabilityRatioTest mixed(parameters);
    for (int i = 0; i < 1000; ++i) {
        mixed.observe(i % 2 == 0);
    }
    EXPECT_EQ(mixed.verdict(), TestVerdict::undecided);
}

TEST(RunSeed, SplitMixOfSeedAndIndex) {
    // SplitMix64's first output from state 0 is 0xE220A8397B1DCDAF.
    EXPECT_EQ(runSeed(0, 0), 0x7B1DCDAFu);
    EXPECT_NE(runSeed(1, 0), runSeed(1, 1));
    EXPECT_NE(runSeed(1, 0), runSeed(2, 0));
}

}  // namespace
}  // namespace tempora
