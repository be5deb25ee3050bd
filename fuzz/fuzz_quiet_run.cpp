// Fuzz target: the counting runner (QuietRunner) against the quiet and the recorded runs it
// must agree with, on instances drawn from the input bytes (tests/support/GeneratedInstances.h)
// at a scale, a seed and a time bound also taken from them. A different outcome, a different
// use of the generator, a different first goal time or a different blocked event aborts.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "GeneratedInstances.h"
#include "QuietRun.h"
#include "tempora/simulation/Simulation.h"

namespace {

void fail(const char* what, int run) {
    std::fprintf(stderr, "quiet runner differs in run %d: %s\n", run, what);
    __builtin_trap();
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
        const bool notRun = expected == tempora::SimulationOutcome::NOT_RUN;
        if (quiet.outcome != expected || (bounded.outcome == tempora::SimulationOutcome::NOT_RUN) != notRun) {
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
        double goalTime = NAN;
        for (const tempora::Step& step : record.steps) {
            if (instance.goal.isSatisfiedBy(step.after)) {
                goalTime = step.timePoint;
                break;
            }
        }
        const bool reached = expected == tempora::SimulationOutcome::GOAL_ACCOMPLISHED;
        if (reached ? !(quiet.goalTime == goalTime) : !std::isnan(quiet.goalTime)) {
            fail("goal time", run);
        }
        const bool reachedByBound = reached && goalTime <= bound;
        if ((bounded.outcome == tempora::SimulationOutcome::GOAL_ACCOMPLISHED) != reachedByBound) {
            fail("time bound", run);
        }
    }
    return 0;
}
