#pragma once

// Wald's sequential probability ratio test of "the probability is at least the threshold",
// fed one run at a time, deciding as soon as the evidence allows.

#include <cstdint>
#include <string_view>

namespace tempora {

enum class TestVerdict {
    undecided,
    at_least,  // the probability is at least the threshold
    below,     // the probability is below the threshold
};

// "atLeast", "below" or "undecided": the verdict as the documents and the package name it.
std::string_view verdictName(TestVerdict verdict);

// Tests H0: p >= threshold + indifference against H1: p <= threshold - indifference; inside
// the indifference region either answer is right. alpha bounds the chance of answering
// "below" when H0 holds, beta that of answering "at least" when H1 holds. The region must lie
// inside (0, 1), and alpha and beta in (0, 1).
struct SequentialTestParameters {
    double threshold = 0.5;
    double indifference = 0.01;
    double alpha = 0.05;
    double beta = 0.05;
};

class SequentialProbabilityRatioTest {
public:
    explicit SequentialProbabilityRatioTest(const SequentialTestParameters& parameters);

    // Adds one run and says what the test decides after it; once decided, the verdict stays.
    TestVerdict observe(bool goalReached);

    TestVerdict verdict() const { return decided; }
    std::uint64_t observations() const { return runs; }

private:
    double logRatio = 0.0;      // ln of the likelihood of H1 over that of H0
    double successStep = 0.0;   // ln(p1 / p0)
    double failureStep = 0.0;   // ln((1 - p1) / (1 - p0))
    double belowBound = 0.0;    // ln((1 - beta) / alpha): at or above it, answer "below"
    double atLeastBound = 0.0;  // ln(beta / (1 - alpha)): at or below it, answer "at least"
    std::uint64_t runs = 0;
    TestVerdict decided = TestVerdict::undecided;
};

}  // namespace tempora
