#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "GeneratedInstances.h"
#include "QuietRun.h"
#include "tempora/simulation/Simulation.h"

namespace tempora {
namespace {

// Instances of the odd intervals' family (single-point, reversed, shared and negative
// intervals over all sixteen variables, events without rules, rules with no pre-conditions), at
// scales small enough that some runs cannot give every event a point of its own (where the
// runner numbers every possible time point) and at scales of 32768 and more (where it hashes
// them).
struct Generated {
    TemporalInstance instance;
    int scale = 10;
};

Generated generate(std::uint32_t seed) {
    testing::Draws draws(seed);
    Generated generated;
    generated.instance = testing::generateInstance(draws, testing::Family::oddIntervals);
    const int scales[] = {1, 2, 3, 10, 37, 100, 32768, 40000};
    generated.scale = scales[draws.below(8)];
    return generated;
}

// The time point of the step after which the goal first held, from the reported run.
double firstGoalTime(const TemporalInstance& instance, const SimulationRecord& record) {
    for (const Step& step : record.steps) {
        if (instance.goal.isSatisfiedBy(step.after)) {
            return step.timePoint;
        }
    }
    return std::numeric_limits<double>::quiet_NaN();
}

TEST(QuietRunner, AgreesWithTheRunsItReplacesOnGeneratedInstances) {
    int notRun = 0;
    int reached = 0;
    int bounded = 0;
    for (std::uint32_t n = 0; n < 400; ++n) {
        const Generated generated = generate(n);
        const TemporalInstance& instance = generated.instance;
        QuietRunner runner(instance, generated.scale);
        RandomSource oldSource(20240611u + n);
        for (int run = 0; run < 25; ++run) {
            RandomSource newSource = oldSource;
            RandomSource recordSource = oldSource;
            const SimulationOutcome expected = simulateQuietly(instance, generated.scale, oldSource);
            const QuietRun quiet = runner.run(newSource);
            const SimulationRecord record = recordSimulation(instance, generated.scale, recordSource);
            ASSERT_EQ(quiet.outcome, expected) << "the instance of seed " << n << " run " << run;
            ASSERT_EQ(newSource.state, oldSource.state) << "the instance of seed " << n << " run " << run;
            if (expected == SimulationOutcome::NOT_RUN) {
                ++notRun;
                EXPECT_EQ(quiet.blockedEventId, record.draw.blockedEventId);
                continue;
            }
            const double goalTime = firstGoalTime(instance, record);
            if (expected == SimulationOutcome::GOAL_ACCOMPLISHED) {
                ++reached;
                EXPECT_EQ(quiet.goalTime, goalTime);
            } else {
                EXPECT_TRUE(std::isnan(quiet.goalTime));
            }
        }
        // Bounded runs from a fresh source: reached by T exactly when the first goal time <= T.
        for (const double bound : {0.0, 3.0, 10.5, 24.0}) {
            RandomSource a(7u + n);
            RandomSource b = a;
            const QuietRun quiet = runner.run(a, bound);
            const SimulationRecord record = recordSimulation(instance, generated.scale, b);
            ASSERT_EQ(a.state, b.state);
            if (record.outcome == SimulationOutcome::NOT_RUN) {
                EXPECT_EQ(quiet.outcome, SimulationOutcome::NOT_RUN);
                continue;
            }
            const double goalTime = firstGoalTime(instance, record);
            const bool expectReached = !std::isnan(goalTime) && goalTime <= bound;
            bounded += expectReached ? 1 : 0;
            EXPECT_EQ(quiet.outcome == SimulationOutcome::GOAL_ACCOMPLISHED, expectReached)
                << "the instance of seed " << n << " bound " << bound;
        }
    }
    // The generated instances reach every kind of ending.
    EXPECT_GT(notRun, 100);
    EXPECT_GT(reached, 100);
    EXPECT_GT(bounded, 10);
}

}  // namespace
}  // namespace tempora
