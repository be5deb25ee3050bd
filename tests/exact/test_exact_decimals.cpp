// The exact probability is that of the bounds' decimals as written, not of their doubles: far
// from 0 a double keeps an interval's width only to a few digits, and near 0 the doubles of
// 0.3 and 0.9 are not three tenths and nine.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tempora/exact/ExactProbability.h"

namespace tempora {
namespace {

TemporalInstance load(const std::string& description) {
    TemporalInstance instance;
    EXPECT_TRUE(instance.load(LoadSource::text(description)).loaded);
    return instance;
}

// x is set by the first event, the goal by the second only after it.
std::string twoSteps(const std::string& first, const std::string& second) {
    return "Variables: x, g\nGoal: g\nEvent first happens between " + first +
           "\nthen x\nEvent second happens between " + second + "\nIf x\nthen g\n";
}

ExactResult exact(const TemporalInstance& instance, std::optional<double> by = std::nullopt) {
    ExactRequest request;
    request.threads = 1;
    request.by = by;
    return exactGoalProbability(instance, request);
}

// Within the bound it states, and the nearest double when the bound is below half an ulp.
void expectExact(const ExactResult& result, double value) {
    ASSERT_EQ(result.status, ExactStatus::done);
    EXPECT_LE(std::fabs(result.probability - value), result.errorBound);
    const double halfUlp = (std::nextafter(value, 2.0) - value) / 2;
    if (result.errorBound < halfUlp) {
        EXPECT_EQ(result.probability, value);
    }
}

TEST(ExactDecimals, TheProbabilityIsThatOfTheDecimalsWritten) {
    struct Case {
        std::string first;
        std::string second;
        double value;  // of the decimals, exactly
    };
    const std::vector<Case> cases = {
        {"4000000000.0001 and 4000000000.0002", "4000000000.00015 and 4000000000.00025", 7.0 / 8.0},
        {"1735689600.123 and 1735689600.124", "1735689600.1235 and 1735689600.1245", 7.0 / 8.0},
        {"1700000000.001 and 1700000000.002", "1700000000.0015 and 1700000000.0025", 7.0 / 8.0},
        {"0.3 and 0.9", "0.5 and 0.7", 0.5},
        {"0.1 and 0.7", "0.3 and 0.3", 1.0 / 3.0},
        {"0.1 and 0.4", "0.2 and 0.3", 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first + " / " + c.second);
        expectExact(exact(load(twoSteps(c.first, c.second))), c.value);
    }
}

TEST(ExactDecimals, ATimeBoundIsReadOnTheSameAxis) {
    const TemporalInstance instance =
        load(twoSteps("4000000000.0001 and 4000000000.0002", "4000000000.0003 and 4000000000.0004"));
    // The second event comes after the first: the goal by a time of the second's interval is
    // as likely as the second by then.
    expectExact(exact(instance, 4000000000.00035), 0.5);
    expectExact(exact(instance, 4000000000.0003), 0.0);
    expectExact(exact(instance), 1.0);
    // The sweep's progress is on the description's axis.
    EXPECT_EQ(exact(instance).work.timeReached, 4000000000.0004);
}

}  // namespace
}  // namespace tempora
