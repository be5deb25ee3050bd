// The exact probability is that of the bounds' decimals as written, not of their doubles: far
// from 0 a double keeps an interval's width only to a few digits, and near 0 the doubles of
// 0.3 and 0.9 are not three tenths and nine.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "TextInstances.h"
#include "tempora/exact/ExactProbability.h"

namespace tempora {
namespace {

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
        expectExact(exact(testing::loadText(testing::twoStepsDescription(c.first, c.second))), c.value);
    }
}

TEST(ExactDecimals, ATimeBoundIsReadOnTheSameAxis) {
    const TemporalInstance instance = testing::loadText(
        testing::twoStepsDescription("4000000000.0001 and 4000000000.0002", "4000000000.0003 and 4000000000.0004"));
    // The second event comes after the first: the goal by a time of the second's interval is
    // as likely as the second by then.
    expectExact(exact(instance, 4000000000.00035), 0.5);
    expectExact(exact(instance, 4000000000.0003), 0.0);
    expectExact(exact(instance), 1.0);
    // The sweep's progress is on the description's axis.
    EXPECT_EQ(exact(instance).work.timeReached, 4000000000.0004);
}

// Where the decimals as written cannot all be held exactly, the sweep would compute with their
// rounding, which its error bound leaves out: such bounds are refused, with the bounds named.
TEST(ExactDecimals, BoundsNoExactAxisHoldsAreRefused) {
    struct Case {
        std::string first;
        std::string second;
        std::string why;  // what follows "Probability not computed: "
    };
    const std::string cover =
        ", more than a double holds exactly: the sweep would compute with their rounding, "
        "which its error bound does not cover\n";
    const std::vector<Case> cases = {
        {"0.000001 and 1", "2 and 10000000000",
         "bounds 1e-06 of event first and 1e+10 of event second lie more than 2^53 steps of 1e-6 apart"},
        {"0 and 1", "2 and 9007199254740994",
         "bounds 0 of event first and 9007199254740994 of event second lie more "
         "than 2^53 steps of 1 apart"},
        {"0.0000000000000000001 and 1", "2 and 3", "bound 1e-19 of event first has 19 decimals, more than 18"},
        {"0.5 and 1", "2 and 20000000000000000000000000000000000000000",
         "bound 2e+40 of event second is more than 2^100 steps of 1e-1 from 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first + " / " + c.second);
        const TemporalInstance instance = testing::loadText(testing::twoStepsDescription(c.first, c.second));
        const ExactResult result = exact(instance);
        ASSERT_EQ(result.status, ExactStatus::not_runnable);
        ASSERT_TRUE(result.notRunnable);
        EXPECT_EQ(result.notRunnable->reason, NotRunnableReason::bounds_not_exact);
        std::ostringstream text;
        writeNotRunnable(instance, *result.notRunnable, text);
        EXPECT_EQ(text.str(), "Probability not computed: " + c.why + cover);
        EXPECT_EQ(exactGoalCurve(instance, {1.5, 3.0}, ExactRequest{}).status, ExactStatus::not_runnable);
    }
    // At the edge every bound is still exact: 2^53 steps apart, and 18 decimals.
    expectExact(exact(testing::loadText(testing::twoStepsDescription("0 and 1", "2 and 9007199254740992"))), 1.0);
    expectExact(exact(testing::loadText(testing::twoStepsDescription("0.000000000000000001 and 0.000000000000000003",
                                                                     "0.000000000000000002 and 0.000000000000000004"))),
                7.0 / 8.0);
}

}  // namespace
}  // namespace tempora
