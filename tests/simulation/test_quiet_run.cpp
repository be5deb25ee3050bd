#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "GeneratedInstances.h"
#include "QuietRun.h"
#include "tempora/simulation/Simulation.h"
#include "tempora/simulation/Xoshiro256.h"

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
    generated.instance = testing::generateInstance(draws, testing::Family::odd_intervals);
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

// The counting runner (which numbers every time point on a grid where they are few) against
// the reported run and a runner for one run (which hash them), on the same draws: the same
// outcome, the same use of the generator, the same first goal time and blocked event, and a
// time bound that counts the goal exactly when it first holds by then.
template <class Source>
void expectRunnersAgree(TimePointModel model, std::uint32_t seed) {
    std::mt19937 generator(seed);  // the seeds of the instances and of their runs
    int notRun = 0;
    int reached = 0;
    int bounded = 0;
    const auto sourceOf = [](std::uint64_t key) {
        if constexpr (std::is_same_v<Source, RandomSource>) {
            return RandomSource(static_cast<std::uint32_t>(key));
        } else {
            return Xoshiro256(key);
        }
    };
    for (int n = 0; n < 400; ++n) {
        const Generated generated = generate(static_cast<std::uint32_t>(generator()));
        const TemporalInstance& instance = generated.instance;
        QuietRunner runner(instance, generated.scale, model);
        QuietRunner single(instance, generated.scale, model, RunnerUse::one_run);
        Source source = sourceOf(generator());
        for (int run = 0; run < 25; ++run) {
            Source singleSource = source;
            Source recordSource = source;
            const QuietRun quiet = runner.run(source);
            const QuietRun alone = single.run(singleSource);
            const SimulationRecord record = recordSimulation(instance, generated.scale, recordSource);
            ASSERT_EQ(quiet.outcome, record.outcome) << "instance " << n << " run " << run;
            ASSERT_EQ(alone.outcome, record.outcome) << "instance " << n << " run " << run;
            ASSERT_TRUE(source == singleSource) << "instance " << n << " run " << run;
            ASSERT_TRUE(source == recordSource) << "instance " << n << " run " << run;
            if (quiet.outcome == SimulationOutcome::not_run) {
                ++notRun;
                EXPECT_EQ(quiet.blockedEventId, record.draw.blockedEventId);
                EXPECT_EQ(quiet.reason, record.draw.reason);
                continue;
            }
            const double goalTime = firstGoalTime(instance, record);
            if (quiet.outcome == SimulationOutcome::goal_accomplished) {
                ++reached;
                EXPECT_EQ(quiet.goalTime, goalTime);
                EXPECT_EQ(alone.goalTime, goalTime);
            } else {
                EXPECT_TRUE(std::isnan(quiet.goalTime));
            }
        }
        // Bounded runs from a fresh source: reached by T exactly when the first goal time <= T.
        for (const double bound : {0.0, 3.0, 10.5, 24.0}) {
            Source a = sourceOf(7u + static_cast<std::uint32_t>(n));
            Source b = a;
            const QuietRun quiet = runner.run(a, bound);
            const SimulationRecord record = recordSimulation(instance, generated.scale, b);
            ASSERT_TRUE(a == b);
            if (record.outcome == SimulationOutcome::not_run) {
                EXPECT_EQ(quiet.outcome, SimulationOutcome::not_run);
                continue;
            }
            const double goalTime = firstGoalTime(instance, record);
            const bool expectReached = !std::isnan(goalTime) && goalTime <= bound;
            bounded += expectReached ? 1 : 0;
            EXPECT_EQ(quiet.outcome == SimulationOutcome::goal_accomplished, expectReached)
                << "instance " << n << " bound " << bound;
        }
    }
    // The generated instances reach every kind of ending.
    EXPECT_GT(notRun, 100);
    EXPECT_GT(reached, 100);
    EXPECT_GT(bounded, 10);
}

TEST(QuietRunner, GridAndHashedRunsAgreeOnGeneratedInstances) {
    expectRunnersAgree<RandomSource>(TimePointModel::floating_point, 20240611);
}

TEST(QuietRunner, GridAndHashedRunsAgreeOnExactTicks) {
    expectRunnersAgree<Xoshiro256>(TimePointModel::exact_ticks, 20240612);
}

// simulateQuietly is the console's quiet run, as the reported run plays it.
TEST(QuietRunner, SimulateQuietlyGivesTheReportedRunsVerdict) {
    std::mt19937 generator(7);
    for (int n = 0; n < 100; ++n) {
        const Generated generated = generate(static_cast<std::uint32_t>(generator()));
        RandomSource quiet(static_cast<std::uint32_t>(n));
        RandomSource reported = quiet;
        for (int run = 0; run < 10; ++run) {
            EXPECT_EQ(simulateQuietly(generated.instance, generated.scale, quiet),
                      recordSimulation(generated.instance, generated.scale, reported).outcome);
            ASSERT_EQ(quiet.state, reported.state);
        }
    }
}

}  // namespace
}  // namespace tempora
