// Runs in continuous time, the default of every estimate: every event at a time uniform on its
// interval, the times compared exactly as the decimals of the bounds order them.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "ExactTicks.h"
#include "TextInstances.h"
#include "tempora/simulation/Estimate.h"
#include "tempora/simulation/Simulation.h"

namespace tempora {
namespace {

Estimate estimateOf(const TemporalInstance& instance, double timeBound = INFINITY) {
    EstimateRequest request;  // the defaults: continuous time, the sound generator
    request.runs = 1000000;
    request.confidence = 0.999;
    request.threads = 6;
    request.timeBound = timeBound;
    return estimateProbability(instance, request);
}

void expectHolds(const Estimate& estimate, double exact) {
    ASSERT_EQ(estimate.notRun, 0u);
    EXPECT_LE(estimate.interval.low, exact);
    EXPECT_GE(estimate.interval.high, exact);
}

TEST(ContinuousTime, IsTheDefaultOfAnEstimate) {
    const EstimateRequest request;
    EXPECT_EQ(request.granularityScale, CONTINUOUS_TIME);
    EXPECT_EQ(request.generator, Generator::sound);
    EXPECT_EQ(modelName(request.generator, request.granularityScale), "continuous time");
    EXPECT_EQ(modelName(Generator::sound, 100), "grid of scale 100");
    EXPECT_EQ(modelName(Generator::console, CONTINUOUS_TIME), "grid of scale 10");
}

// Each case's probability in continuous time, exactly: the grid of scale 10 gives another.
TEST(ContinuousTime, EstimatesTheProbabilityOfTheModel) {
    struct Case {
        std::string first;
        std::string second;
        double exact;
    };
    const std::vector<Case> cases = {
        {"0 and 1", "0.5 and 1.5", 7.0 / 8.0},
        {"0.3 and 0.9", "0.5 and 0.7", 0.5},
        // Far from 0, where a double resolves the interval in only some hundred steps.
        {"4000000000.0001 and 4000000000.0002", "4000000000.00015 and 4000000000.00025", 7.0 / 8.0},
        {"1735689600.000 and 1735689600.001", "1735689600.0005 and 1735689600.0015", 7.0 / 8.0},
        // A one-point event inside the other's interval.
        {"0 and 1", "0.25 and 0.25", 0.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first + " / " + c.second);
        expectHolds(estimateOf(testing::loadText(testing::twoStepsDescription(c.first, c.second))), c.exact);
    }
}

TEST(ContinuousTime, ReadsTheTimeBoundAsItsDecimal) {
    const TemporalInstance deadline = testing::loadText(testing::twoStepsDescription("0 and 1", "0.1 and 0.1"));
    // The goal comes at 0.1 exactly, when the first event came before it: in a tenth of the runs.
    expectHolds(estimateOf(deadline, 0.1), 0.1);
    EXPECT_EQ(estimateOf(deadline, std::nextafter(0.1, 0.0)).goalReached, 0u);
    // A bound with more decimals than any event's: the first event alone by 0.25.
    const TemporalInstance alone =
        testing::loadText("Variables: g\nGoal: g\nEvent first happens between 0 and 1\nthen g\n");
    expectHolds(estimateOf(alone, 0.255), 0.255);
}

TEST(ContinuousTime, TwoOnePointEventsAtOneTimeCannotRun) {
    const TemporalInstance crowded = testing::loadText(testing::twoStepsDescription("2 and 2", "1 and 3") +
                                                       "Event third happens between 2.0 and 2.0\nthen x\n");
    EstimateRequest request;
    request.runs = 5;
    const Estimate estimate = estimateProbability(crowded, request);
    EXPECT_EQ(estimate.runs, 0u);
    EXPECT_EQ(estimate.notRun, 5u);
    ASSERT_TRUE(estimate.firstNotRun.has_value());
    EXPECT_EQ(crowded.event(estimate.firstNotRun->blockedEventId).name, "third");
    std::ostringstream line;
    writeNotRun(crowded, TimePointDraw{false, estimate.firstNotRun->blockedEventId}, CONTINUOUS_TIME, line);
    EXPECT_EQ(line.str(),
              "Simulation not run: event third cannot get a time point of its own in continuous time: it and another "
              "event both occur exactly at 2\n");
    // One-point events at different times run.
    expectHolds(estimateOf(testing::loadText(testing::twoStepsDescription("2 and 2", "2.5 and 2.5"))), 1.0);
}

TEST(ContinuousTime, RefusesBoundsWhoseTicksDoNotFit) {
    const TemporalInstance wide = testing::loadText(
        testing::twoStepsDescription("0.0000000000000000000001 and 1", "10000000000000 and 10000000000001"));
    EstimateRequest request;
    request.runs = 3;
    const Estimate estimate = estimateProbability(wide, request);
    EXPECT_EQ(estimate.notRun, 3u);
    ASSERT_TRUE(estimate.firstNotRun.has_value());
    EXPECT_EQ(estimate.firstNotRun->reason, NotRunReason::no_exact_ticks);
    std::ostringstream line;
    writeNotRun(wide, TimePointDraw{false, estimate.firstNotRun->blockedEventId, NotRunReason::no_exact_ticks},
                CONTINUOUS_TIME, line);
    EXPECT_NE(line.str().find("has no exact time points in continuous time"), std::string::npos) << line.str();
}

TEST(ContinuousTime, ARecordedRunLiesInsideItsIntervalsInTimeOrder) {
    const TemporalInstance instance =
        testing::loadText(testing::twoStepsDescription("4000000000.0001 and 4000000000.0002", "1 and 4000000000.0003"));
    for (std::uint64_t run = 0; run < 200; ++run) {
        Xoshiro256 random = Xoshiro256::forRun(3, run);
        const SimulationRecord record = recordSimulation(instance, CONTINUOUS_TIME, random);
        ASSERT_TRUE(record.draw.complete);
        for (std::size_t i = 0; i < instance.vectOfEvents.size(); ++i) {
            EXPECT_GE(record.eventTimePoints[i], instance.vectOfEvents[i].earliestTimePoint);
            EXPECT_LE(record.eventTimePoints[i], instance.vectOfEvents[i].latestTimePoint);
        }
        for (std::size_t k = 1; k < record.steps.size(); ++k) {
            EXPECT_LE(record.steps[k - 1].timePoint, record.steps[k].timePoint);
        }
    }
}

TEST(ContinuousTime, TicksAtOrBelowABoundAreItsDecimalsFloor) {
    using detail::continuousTicksAtOrBelow;
    using detail::WideTick;
    const WideTick unit = static_cast<WideTick>(1) << 64;
    EXPECT_TRUE(continuousTicksAtOrBelow(0.1, 10) == unit);  // 0.1 is one tick of a tenth
    EXPECT_TRUE(continuousTicksAtOrBelow(0.25, 10) == 2 * unit + unit / 2);
    EXPECT_TRUE(continuousTicksAtOrBelow(-0.25, 10) == -3 * unit + unit / 2);
    EXPECT_TRUE(continuousTicksAtOrBelow(std::nextafter(0.1, 0.0), 10) < unit);
}

}  // namespace
}  // namespace tempora
