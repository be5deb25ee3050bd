// Fuzz target: the counting runner (QuietRunner, which numbers the time points on a grid where
// they are few) against the quiet and the recorded runs, which hash them, on instances drawn
// from the input bytes (tests/support/GeneratedInstances.h) at a scale, a seed and a time
// bound also taken from them: the console's runs on floating-point time points, and the sound
// sampler's on exact ticks. A different outcome, a different use of the generator, a different
// first goal time or a different blocked event aborts.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "GeneratedInstances.h"
#include "QuietRun.h"
#include "tempora/simulation/Simulation.h"
#include "tempora/simulation/Xoshiro256.h"

namespace {

void fail(const char* what, int run) {
    std::fprintf(stderr, "quiet runner differs in run %d: %s\n", run, what);
    __builtin_trap();
}

// The first time point after which the goal holds in the recorded run; NaN when it never does.
double firstGoalTime(const tempora::TemporalInstance& instance, const tempora::SimulationRecord& record) {
    for (const tempora::Step& step : record.steps) {
        if (instance.goal.isSatisfiedBy(step.after)) {
            return step.timePoint;
        }
    }
    return NAN;
}

// The sound sampler's runs: the counting runner on exact ticks against the recorded run.
void compareExactTicks(const tempora::TemporalInstance& instance, int scale, std::uint32_t seed, double bound) {
    tempora::QuietRunner runner(instance, scale, tempora::TimePointModel::exact_ticks);
    for (int run = 0; run < 8; ++run) {
        tempora::Xoshiro256 source = tempora::Xoshiro256::forRun(seed, static_cast<std::uint64_t>(run));
        tempora::Xoshiro256 boundedSource = source;
        tempora::Xoshiro256 recordSource = source;
        const tempora::QuietRun quiet = runner.run(source);
        const tempora::QuietRun bounded = runner.run(boundedSource, bound);
        const tempora::SimulationRecord record = tempora::recordSimulation(instance, scale, recordSource);
        if (quiet.outcome != record.outcome || !(source == recordSource) || !(boundedSource == recordSource)) {
            fail("exact ticks: outcome or draws", run);
        }
        if (record.outcome == tempora::SimulationOutcome::not_run) {
            if (quiet.blockedEventId != record.draw.blockedEventId || quiet.reason != record.draw.reason) {
                fail("exact ticks: blocked event", run);
            }
            continue;
        }
        const double goalTime = firstGoalTime(instance, record);
        const bool reached = record.outcome == tempora::SimulationOutcome::goal_accomplished;
        if (reached ? !(quiet.goalTime == goalTime) : !std::isnan(quiet.goalTime)) {
            fail("exact ticks: goal time", run);
        }
        // The bound, a multiple of 1/2, is exact: a goal time shown as its nearest double lies
        // on the side of the bound its exact tick lies on, unless it reads as the bound itself.
        const bool reachedByBound = reached && goalTime <= bound;
        if (goalTime != bound && (bounded.outcome == tempora::SimulationOutcome::goal_accomplished) != reachedByBound) {
            fail("exact ticks: time bound", run);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tempora::testing::Draws draws(data, size);
    const tempora::TemporalInstance instance = tempora::testing::generateInstance(draws);
    const int scales[] = {1, 2, 3, 5, 10, 16, 100, 1000, 32768, 40000};
    const int scale = scales[draws.below(10)];
    const auto seed = static_cast<std::uint32_t>(draws.below(65536) << 16 | draws.below(65536));
    const double bound = static_cast<double>(draws.below(64)) / 2.0;

    tempora::QuietRunner runner(instance, scale);
    tempora::RandomSource oldSource(seed);
    for (int run = 0; run < 8; ++run) {
        tempora::RandomSource newSource = oldSource;
        tempora::RandomSource boundedSource = oldSource;
        tempora::RandomSource recordSource = oldSource;
        const tempora::SimulationOutcome expected = tempora::simulateQuietly(instance, scale, oldSource);
        const tempora::QuietRun quiet = runner.run(newSource);
        const tempora::QuietRun bounded = runner.run(boundedSource, bound);
        const tempora::SimulationRecord record = tempora::recordSimulation(instance, scale, recordSource);
        const bool notRun = expected == tempora::SimulationOutcome::not_run;
        if (quiet.outcome != expected || (bounded.outcome == tempora::SimulationOutcome::not_run) != notRun) {
            fail("outcome", run);
        }
        if (newSource.state != oldSource.state || boundedSource.state != oldSource.state) {
            fail("draws", run);
        }
        if (notRun) {
            if (quiet.blockedEventId != record.draw.blockedEventId) {
                fail("blocked event", run);
            }
            continue;
        }
        const double goalTime = firstGoalTime(instance, record);
        const bool reached = expected == tempora::SimulationOutcome::goal_accomplished;
        if (reached ? !(quiet.goalTime == goalTime) : !std::isnan(quiet.goalTime)) {
            fail("goal time", run);
        }
        const bool reachedByBound = reached && goalTime <= bound;
        if ((bounded.outcome == tempora::SimulationOutcome::goal_accomplished) != reachedByBound) {
            fail("time bound", run);
        }
    }
    compareExactTicks(instance, scale, seed, bound);
    return 0;
}
