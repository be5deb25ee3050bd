#include "tempora/simulation/SequentialTest.h"

#include <cmath>

namespace tempora {

SequentialProbabilityRatioTest::SequentialProbabilityRatioTest(const SequentialTestSpec& spec) {
    const double p0 = spec.threshold + spec.indifference;
    const double p1 = spec.threshold - spec.indifference;
    successStep = std::log(p1 / p0);
    failureStep = std::log((1.0 - p1) / (1.0 - p0));
    belowBound = std::log((1.0 - spec.beta) / spec.alpha);
    atLeastBound = std::log(spec.beta / (1.0 - spec.alpha));
}

TestVerdict SequentialProbabilityRatioTest::observe(bool goalReached) {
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

}  // namespace tempora
