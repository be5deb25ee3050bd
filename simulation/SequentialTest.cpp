/*
 * Runs a sequential probability ratio test: each observed run moves a log ratio by one of two
 * steps the constructor derives, until it crosses a bound and fixes the verdict.
 */
#include "tempora/simulation/SequentialTest.h"

#include <cmath>

namespace tempora {

SequentialProbabilityRatioTest::SequentialProbabilityRatioTest(const SequentialTestParameters& parameters) {
    const double p0 = parameters.threshold + parameters.indifference;
    const double p1 = parameters.threshold - parameters.indifference;
    // With threshold 0.5 and indifference 0.1 the steps are ln(0.4 / 0.6) = -0.405 and +0.405:
    // successes pull towards at_least, failures towards below.
    successStep = std::log(p1 / p0);
    failureStep = std::log((1.0 - p1) / (1.0 - p0));
    belowBound = std::log((1.0 - parameters.beta) / parameters.alpha);
    atLeastBound = std::log(parameters.beta / (1.0 - parameters.alpha));
}

TestVerdict SequentialProbabilityRatioTest::observe(bool goalReached) {
    // Once decided, further runs are not even counted.
    if (decided != TestVerdict::undecided) {
        return decided;
    }
    ++runs;
    logRatio += goalReached ? successStep : failureStep;
    if (logRatio >= belowBound) {
        decided = TestVerdict::below;
    } else if (logRatio <= atLeastBound) {
        decided = TestVerdict::at_least;
    }
    return decided;
}

std::string_view verdictName(TestVerdict verdict) {
    switch (verdict) {
        case TestVerdict::at_least:
            return "atLeast";
        case TestVerdict::below:
            return "below";
        case TestVerdict::undecided:
            break;
    }
    return "undecided";
}

}  // namespace tempora
