// Quiet runs and estimates asked a property: goals reached before any avoided condition.
// Estimates are held against the sum over event orders in exact fractions (tests/reference).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "GeneratedInstances.h"
#include "PropertyReference.h"
#include "QuietRun.h"
#include "TextInstances.h"
#include "tempora/simulation/Estimate.h"
#include "tempora/simulation/GoalCurve.h"

namespace tempora {
namespace {

ConditionMasks named(const TemporalInstance& instance, const std::string& name) {
    return ConditionMasks{static_cast<std::uint16_t>(1U << instance.mapVarNameToVarId.at(name)), 0};
}

// Two events race in [0, 1]: recovery first reaches the goal, a partition first splits the
// brain, which the property avoids.
const char* const RACE =
    "Variables: up, split\nGoal: up\nEvent recover happens between 0 and 1\nIf not split\nthen up\n"
    "Event partition happens between 0 and 1\nIf not up\nthen split\n";

TEST(PropertyRuns, ARunEndsWhereItMeetsAnAvoidedCondition) {
    const TemporalInstance race = testing::loadText(RACE);
    for (const int scale : {CONTINUOUS_TIME, 10, 1000000}) {
        QuietRunner runner(race, scale,
                           scale == CONTINUOUS_TIME ? TimePointModel::continuous : TimePointModel::floating_point);
        runner.ask(Property::of(race, {}, {named(race, "split")}));
        int reached = 0;
        int avoided = 0;
        for (std::uint64_t i = 0; i < 2000; ++i) {
            Xoshiro256 random = Xoshiro256::forRun(7, i);
            const QuietRun run = runner.run(random);
            if (run.outcome == SimulationOutcome::not_run) {
                continue;
            }
            ASSERT_NE(run.outcome == SimulationOutcome::goal_accomplished, run.avoided) << scale;
            if (run.avoided) {
                ++avoided;
                EXPECT_GE(run.avoidedTime, 0.0);
                EXPECT_LE(run.avoidedTime, 1.0);
                EXPECT_TRUE(std::isnan(run.goalTime));
            } else {
                ++reached;
            }
        }
        EXPECT_GT(reached, 800) << scale;
        EXPECT_GT(avoided, 800) << scale;
    }

    // An initial state that meets an avoided condition fails every run at once.
    const TemporalInstance started = testing::loadText(
        "Variables: up\nInitial State: up\nGoal: up\nEvent e happens between 0 and 1\nIf not up\nthen up\n");
    QuietRunner runner(started, CONTINUOUS_TIME, TimePointModel::continuous);
    runner.ask(Property::of(started, {}, {named(started, "up")}));
    Xoshiro256 random = Xoshiro256::forRun(1, 0);
    const QuietRun run = runner.run(random);
    EXPECT_EQ(run.outcome, SimulationOutcome::goal_not_accomplished);
    EXPECT_TRUE(run.avoided);
    EXPECT_TRUE(std::isnan(run.avoidedTime));
}

// The curve of random runs counts the runs an estimate counts, for either generator.
TEST(PropertyRuns, TheGoalCurveEndsAtTheEstimate) {
    const TemporalInstance race = testing::loadText(RACE);
    const Property property = Property::of(race, {}, {named(race, "split")});
    for (const Generator generator : {Generator::sound, Generator::console}) {
        GoalCurveRequest curveRequest;
        curveRequest.property = property;
        curveRequest.runs = 5000;
        curveRequest.generator = generator;
        const GoalCurve curve = estimateGoalCurve(race, curveRequest);
        EstimateRequest request;
        request.property = property;
        request.runs = 5000;
        request.generator = generator;
        const Estimate estimate = estimateProbability(race, request);
        ASSERT_FALSE(curve.points.empty());
        EXPECT_EQ(curve.points.back().goalReached, estimate.goalReached);
        EXPECT_GT(estimate.goalReached, 2200U);
        EXPECT_LT(estimate.goalReached, 2800U);
    }
}

// Generated instances of the small family, each with a drawn property: the reference's exact
// probability lies in the estimate's interval at a confidence that no instance of these should
// miss by chance.
TEST(PropertyRuns, EstimatesCoverTheReferenceOnGeneratedProperties) {
    int compared = 0;
    int orderMatters = 0;
    for (std::uint32_t seed = 0; seed < 1000; ++seed) {
        testing::Draws draws(seed);
        const TemporalInstance instance = testing::generateInstance(draws, testing::Family::small);
        const Property property = testing::generateProperty(draws, instance);
        const std::optional<reference::Fraction> expected = reference::propertyProbability(instance, property);
        ASSERT_TRUE(expected.has_value()) << "the instance of seed " << seed;
        EstimateRequest request;
        request.property = property;
        request.runs = 3000;
        request.seed = seed;
        request.confidence = 0.999999;
        const Estimate estimate = estimateProbability(instance, request);
        ASSERT_EQ(estimate.runs, 3000U) << "the instance of seed " << seed;
        const long double value = expected->value();
        EXPECT_GE(value, static_cast<long double>(estimate.interval.low) - 1e-12L)
            << "the instance of seed " << seed << ": " << expected->text() << ", estimated " << estimate.probability;
        EXPECT_LE(value, static_cast<long double>(estimate.interval.high) + 1e-12L)
            << "the instance of seed " << seed << ": " << expected->text() << ", estimated " << estimate.probability;
        ++compared;
        orderMatters += expected->numerator() != 0 && !(*expected == reference::Fraction(1)) ? 1 : 0;
    }
    EXPECT_EQ(compared, 1000);
    EXPECT_GT(orderMatters, 30);
}

}  // namespace
}  // namespace tempora
