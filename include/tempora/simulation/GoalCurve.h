#pragma once

// The probability that the goal has held by time t, estimated from random runs: for every
// run the time point of the first step after which the goal holds, the run's own verdict (an
// initial state that satisfies the goal counts for nothing until a step keeps or makes it),
// counted over the runs that ran.

#include <atomic>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "tempora/instance/Property.h"
#include "tempora/instance/TemporalInstance.h"
#include "tempora/simulation/RandomSource.h"
#include "tempora/simulation/RunProgress.h"
#include "tempora/simulation/Sampling.h"
#include "tempora/simulation/Simulation.h"
#include "tempora/simulation/Statistics.h"

namespace tempora {

// From `timePoint` on (until the next point) the goal has held in `goalReached` of the runs.
struct GoalCurvePoint {
    double timePoint = 0.0;
    std::uint64_t goalReached = 0;
    double probability = 0.0;
    ProportionInterval interval;  // Wilson score interval of goalReached out of the runs that ran
};

struct GoalCurve {
    std::uint64_t runs = 0;                    // runs that ran
    std::uint64_t notRun = 0;                  // runs in which some event could not get a time point of its own
    std::optional<TimePointDraw> firstNotRun;  // the draw of the first run that could not run
    double start = 0.0;                        // the span of the curve: instanceTimeSpan
    double end = 1.0;
    // A step curve: the first point at `start`, then one at every time point where the count
    // grows, and the last at `end`. Empty when no run ran.
    std::vector<GoalCurvePoint> points;
    // The request's stop ended the runs early: the curve counts those played until then.
    bool stopped = false;
};

struct GoalCurveRequest {
    int granularityScale = CONTINUOUS_TIME;  // or the grid's scale (the console's generator: 10 unless given)
    std::uint32_t seed = 1;
    std::uint64_t runs = 1;
    // The sound generator (run i from Xoshiro256::forRun(seed, i)) unless the request asks for
    // the console's (the runs of `runs` simulations from RandomSource(seed), one after another).
    Generator generator = Generator::sound;
    double z = Z_95;  // the normal quantile of the intervals
    // What a run is asked (Property.h): none, the instance's goal with nothing avoided. A run
    // that meets an avoided condition first never reaches the goal.
    std::optional<Property> property{};
    // When set, the runs read it at least every tenth of a second and end once it reads true.
    const std::atomic<bool>* stop = nullptr;
    RunProgressReport progress{};
    // The sound generator's runs are spread over this many threads (0 for one a core); the
    // curve does not depend on how many.
    unsigned threads = 1;
};

// The counts of a block of the sound generator's runs, which blocks counted apart (on other
// threads or machines) add up to.
struct GoalCurveCounts {
    std::uint64_t runs = 0;                    // that ran
    std::uint64_t notRun = 0;                  // that could not give every event a time point of its own
    std::optional<std::uint64_t> firstNotRun;  // the index of the first of those
    // How many runs first reached the goal at each time point, in the order of the time points,
    // each once: on a grid the slice midpoints, few of them; in continuous time nearly every run
    // that reaches the goal brings one of its own.
    std::vector<std::pair<double, std::uint64_t>> firstReached;
    bool stopped = false;  // the request's stop cut the block short
};

// Adds the counts of a block to `total`: of two equal time points (0 and -0) total's stands,
// as when the block's runs follow total's.
void addGoalCurveCounts(GoalCurveCounts& total, const GoalCurveCounts& block);

// Plays and counts the sound generator's runs [first, first + count) of the request (whose
// runs and generator play no part).
GoalCurveCounts countGoalCurveBlock(const TemporalInstance& instance, const GoalCurveRequest& request,
                                    std::uint64_t first, std::uint64_t count);

// The curve of the sound generator's runs from their counts added up: what estimateGoalCurve
// gives for the same runs (the first not-run run is played again for its draw).
GoalCurve goalCurveOfCounts(const TemporalInstance& instance, const GoalCurveRequest& request,
                            const GoalCurveCounts& counts);

// Plays the request's runs quietly and gives the curve. Its last point counts the runs in
// which the goal held after some step, as the simulations' verdicts do.
GoalCurve estimateGoalCurve(const TemporalInstance& instance, const GoalCurveRequest& request);

// The curve of `runs` console runs that go on from `random`, with intervals at normal
// quantile z.
GoalCurve estimateGoalCurve(const TemporalInstance& instance, int granularityScale, std::uint64_t runs,
                            RandomSource& random, double z = Z_95, const std::atomic<bool>* stop = nullptr);

}  // namespace tempora
