// Quiet runs, reported runs and estimates asked a property: goals reached before any avoided
// condition. Estimates are held against the sum over event orders in exact fractions
// (tests/reference), reported runs against the quiet runs on the same draws.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <type_traits>

#include "GeneratedInstances.h"
#include "PropertyReference.h"
#include "QuietRun.h"
#include "TextInstances.h"
#include "tempora/instance/Condition.h"
#include "tempora/simulation/Estimate.h"
#include "tempora/simulation/GoalCurve.h"
#include "tempora/simulation/Simulation.h"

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

// The reported run of the race says which condition it met, at which step and time, and stops
// there; a run that reaches the goal first plays every event.
TEST(PropertyRuns, TheRecordSaysWhereTheRunMetAnAvoidedCondition) {
    const TemporalInstance race = testing::loadText(RACE);
    const Property property = Property::of(race, {}, {named(race, "up"), named(race, "split")});
    const Property avoidingSplit = Property::of(race, {}, {named(race, "split")});
    int avoided = 0;
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        Xoshiro256 random(seed);
        Xoshiro256 again = random;
        const SimulationRecord record = recordSimulation(race, 100, random, avoidingSplit);
        if (record.outcome == SimulationOutcome::not_run) {
            continue;
        }
        ASSERT_EQ(record.outcome != SimulationOutcome::goal_accomplished, record.avoided.has_value());
        if (!record.avoided) {
            EXPECT_EQ(record.steps.size(), 2U);
            continue;
        }
        ++avoided;
        EXPECT_EQ(record.avoided->condition, 0U);
        EXPECT_EQ(conditionText(avoidingSplit.avoided[record.avoided->condition], race), "split");
        EXPECT_EQ(record.avoided->step, 1U);
        ASSERT_EQ(record.steps.size(), 1U);
        EXPECT_EQ(race.event(record.steps[0].event).name, "partition");
        EXPECT_EQ(record.avoided->timePoint, record.steps[0].timePoint);
        EXPECT_EQ(record.eventTimePoints.size(), 2U);
        // With "up" avoided as well, recovering first fails at the second condition's index.
        const SimulationRecord both = recordSimulation(race, 100, again, property);
        ASSERT_TRUE(both.avoided.has_value());
        EXPECT_EQ(both.avoided->condition, 1U);
    }
    EXPECT_GT(avoided, 5);

    // An initial state that meets one ends the run before its first step.
    const TemporalInstance started = testing::loadText(
        "Variables: up\nInitial State: up\nGoal: up\nEvent e happens between 0 and 1\nIf not up\nthen up\n");
    Xoshiro256 random(3);
    const SimulationRecord record =
        recordSimulation(started, 10, random, Property::of(started, {}, {named(started, "up")}));
    EXPECT_EQ(record.outcome, SimulationOutcome::goal_not_accomplished);
    ASSERT_TRUE(record.avoided.has_value());
    EXPECT_EQ(record.avoided->step, 0U);
    EXPECT_TRUE(std::isnan(record.avoided->timePoint));
    EXPECT_TRUE(record.steps.empty());
}

// The reported run against the quiet run, both asked a drawn property, on the same draws of
// generated instances of the odd intervals' family: the same verdict at the same time, the
// same use of the generator, and the record's condition the first avoided one its last state
// meets.
template <class Source>
void expectRecordsAgreeWithQuietRuns(TimePointModel model, std::uint32_t seed) {
    std::mt19937 generator(seed);
    const auto sourceOf = [](std::uint64_t key) {
        if constexpr (std::is_same_v<Source, RandomSource>) {
            return RandomSource(static_cast<std::uint32_t>(key));
        } else {
            return Xoshiro256(key);
        }
    };
    int atStart = 0;
    int later = 0;
    int reached = 0;
    for (int n = 0; n < 300; ++n) {
        testing::Draws draws(static_cast<std::uint32_t>(generator()));
        const TemporalInstance instance = testing::generateInstance(draws, testing::Family::odd_intervals);
        const int scales[] = {1, 3, 10, 100, 32768};
        const int scale = scales[draws.below(5)];
        const Property property = testing::generateProperty(draws, instance);
        QuietRunner runner(instance, scale, model);
        runner.ask(property);
        Source source = sourceOf(generator());
        for (int run = 0; run < 20; ++run) {
            Source recordSource = source;
            const QuietRun quiet = runner.run(source);
            const SimulationRecord record = recordSimulation(instance, scale, recordSource, property);
            ASSERT_TRUE(source == recordSource) << "instance " << n << " run " << run;
            ASSERT_EQ(quiet.outcome, record.outcome) << "instance " << n << " run " << run;
            if (record.outcome == SimulationOutcome::not_run) {
                continue;
            }
            ASSERT_EQ(quiet.avoided, record.avoided.has_value()) << "instance " << n << " run " << run;
            if (record.avoided) {
                const AvoidedMeeting& met = *record.avoided;
                ASSERT_EQ(record.steps.size(), met.step);
                const SystemState& last = met.step == 0 ? instance.initialState : record.steps.back().after;
                EXPECT_EQ(property.avoidedBy(stateBits(last.stateBitset)), met.condition);
                if (met.step == 0) {
                    ++atStart;
                    EXPECT_TRUE(std::isnan(met.timePoint) && std::isnan(quiet.avoidedTime));
                } else {
                    ++later;
                    EXPECT_EQ(met.timePoint, quiet.avoidedTime) << "instance " << n << " run " << run;
                    EXPECT_EQ(met.timePoint, record.steps.back().timePoint);
                }
                continue;
            }
            EXPECT_EQ(record.steps.size(), instance.vectOfEvents.size());
            if (record.outcome == SimulationOutcome::goal_accomplished) {
                ++reached;
                double goalTime = std::numeric_limits<double>::quiet_NaN();
                for (const Step& step : record.steps) {
                    if (property.verdict(stateBits(step.after.stateBitset)) == PropertyVerdict::reached) {
                        goalTime = step.timePoint;
                        break;
                    }
                }
                EXPECT_EQ(quiet.goalTime, goalTime) << "instance " << n << " run " << run;
            }
        }
    }
    EXPECT_GT(atStart, 50);
    EXPECT_GT(later, 50);
    EXPECT_GT(reached, 50);
}

TEST(PropertyRuns, RecordsGiveTheQuietRunsVerdictOnGeneratedProperties) {
    expectRecordsAgreeWithQuietRuns<RandomSource>(TimePointModel::floating_point, 20270104);
}

TEST(PropertyRuns, RecordsGiveTheQuietRunsVerdictOnExactTicks) {
    expectRecordsAgreeWithQuietRuns<Xoshiro256>(TimePointModel::exact_ticks, 20270105);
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
