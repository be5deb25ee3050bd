#pragma once

// How likely the goal is: many quiet runs counted, with a confidence interval, a fixed
// number of runs or as many as a sequential test needs, on one thread or many.

#include <atomic>
#include <cstdint>
#include <limits>
#include <optional>

#include "tempora/instance/Property.h"
#include "tempora/instance/TemporalInstance.h"
#include "tempora/simulation/RunProgress.h"
#include "tempora/simulation/Sampling.h"
#include "tempora/simulation/SequentialTest.h"
#include "tempora/simulation/Simulation.h"
#include "tempora/simulation/Statistics.h"
#include "tempora/util/ThreadCount.h"

namespace tempora {

// Where the console generator's runs take their draws from (the sound generator's runs each
// have a stream of their own).
enum class RunStreams {
    // One generator, started at the seed, each run continuing where the previous one left
    // it: the runs of `simulate --seed S`, one after another on the calling thread.
    sequential,
    // Run i (from 0) has a generator of its own, started at runSeed(seed, i); the runs can
    // be spread over threads and the result does not depend on how many.
    per_run,
};

// The console generator's state that run `runIndex` starts from with per-run streams: the low
// 32 bits of SplitMix64 applied to seed * 2^32 + runIndex, that is, with z = seed * 2^32 +
// runIndex + 0x9E3779B97F4A7C15, z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9, z = (z ^ (z >> 27))
// * 0x94D049BB133111EB, z ^ (z >> 31) (all modulo 2^64).
std::uint32_t runSeed(std::uint32_t seed, std::uint64_t runIndex);

struct EstimateRequest {
    // Continuous time unless a scale of the grid is given (the console's generator: its own
    // scale, CONSOLE_SCALE, unless given).
    int granularityScale = CONTINUOUS_TIME;
    std::uint32_t seed = 1;
    // The runs to count; with a test, the most runs it may take before it gives up undecided.
    std::uint64_t runs = 1;
    // What a run is asked (Property.h): none, the instance's goal with nothing avoided. A run
    // that meets an avoided condition first does not reach the goal.
    std::optional<Property> property{};
    // A run counts as reaching the goal only when the goal first holds at a time point <= this.
    double timeBound = std::numeric_limits<double>::infinity();
    IntervalMethod interval = IntervalMethod::wilson;
    double confidence = 0.95;
    // When set, the runs go on only until the test decides.
    std::optional<SequentialTestParameters> test;
    // The sound generator, whose estimates hold for the model (Sampling.h): run i draws from
    // Xoshiro256::forRun(seed, i), the runs are spread over `threads`, and `streams` plays no
    // part; or the console's.
    Generator generator = Generator::sound;
    RunStreams streams = RunStreams::sequential;
    // With per-run streams or the sound generator: the threads to use; 0 for one a core.
    unsigned threads = 1;
    // When set, the runs read it at least every tenth of a second and end once it reads true:
    // the Estimate says stopped and counts the first runs, by index, played until then.
    const std::atomic<bool>* stop = nullptr;
    RunProgressReport progress{};
};

// The first run that could not give every event a time point of its own.
struct NotRunRun {
    std::uint64_t index = 0;  // from 0
    // The console generator's state before it; with the sound generator the request's seed,
    // from which Xoshiro256::forRun(seed, index) plays the run again.
    std::uint32_t seed = 0;
    EventId blockedEventId;  // the event that could not get a point
    NotRunReason reason = NotRunReason::no_time_point_of_its_own;
};

struct Estimate {
    std::uint64_t runs = 0;                        // the runs that ran and are counted
    std::uint64_t notRun = 0;                      // the runs that could not run, not counted
    std::uint64_t goalReached = 0;                 // counted runs whose goal held (by the time bound)
    double probability = 0.0;                      // goalReached / runs; 0 without counted runs
    ProportionInterval interval;                   // at the request's confidence; [0, 1] without counted runs
    TestVerdict verdict = TestVerdict::undecided;  // with a test
    std::optional<NotRunRun> firstNotRun;
    unsigned threads = 1;  // the threads asked for, 0 resolved to one a core (few runs use fewer)
    // The request's stop ended the runs before the budget or the test did: the counts are of
    // runs 0 to runs + notRun - 1, every one of them played (the runs a thread played beyond
    // the first one not played are left out), so that a budget of runs + notRun counts the same;
    // a test is undecided.
    bool stopped = false;
};

// The counts of a block of runs, which blocks counted apart (on other threads or machines) add
// up to: the counts of the runs of the block, whichever split of the runs it was one of.
struct RunCounts {
    std::uint64_t runs = 0;         // counted
    std::uint64_t notRun = 0;       // could not run, not counted
    std::uint64_t goalReached = 0;  // counted runs whose goal held (by the time bound)
    // The index of the first run of the block that could not run.
    std::optional<std::uint64_t> firstNotRun;
    // The request's stop cut the block short: the counts are of the runs played until then.
    bool stopped = false;
};

// Adds the counts of a block to `total`: counts add, the first not-run run is the earlier.
void addRunCounts(RunCounts& total, const RunCounts& block);

// Whether the request's runs may be counted in blocks: each run has a stream of its own, and
// no sequential test reads them in order.
bool countsInBlocks(const EstimateRequest& request);

// Plays and counts the runs [first, first + count) of a request that counts in blocks
// (request.runs plays no part; request.threads is the threads of the block).
RunCounts countRunBlock(const TemporalInstance& instance, const EstimateRequest& request, std::uint64_t first,
                        std::uint64_t count);

// The estimate of a request that counts in blocks from the counts of its blocks added up:
// what estimateProbability gives for the same runs (the first not-run run is played again to
// learn which event could not be placed).
Estimate estimateOfCounts(const TemporalInstance& instance, const EstimateRequest& request, const RunCounts& counts);

// Plays the runs of the request quietly and counts them. Not-run runs take a run of the
// budget but are not counted, and a test does not see them. An instance without exact ticks
// at the scale (sound generator) runs no run: every run of the budget is not run.
Estimate estimateProbability(const TemporalInstance& instance, const EstimateRequest& request);

}  // namespace tempora
