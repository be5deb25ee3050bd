/*
 * Checks estimateProbability by comparing its counts with runs played one by one, with other
 * thread counts, and with replays under a smaller budget. Most tests share the lamp fixture and
 * change a few fields of one EstimateRequest between calls, so a field set for an earlier call
 * stays in force for the later ones. The stop tests send one table of cases through stopRequest,
 * with the flag either set beforehand or set by a second thread during the call. Comparisons of
 * counts rely on equal seeds, which make them exact rather than statistical.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "QuietRun.h"
#include "tempora/simulation/Estimate.h"
#include "tempora/simulation/Simulation.h"

namespace tempora {
namespace {

// A stop is read every tenth of a second at the latest; the bound leaves room for a machine
// busy with other tests.
constexpr std::chrono::milliseconds STOP_WITHIN{250};

// The lamp: the goal holds once switchOn comes before powerCut, at switchOn's time point.
const char* const LAMP =
    "Variables: power, lamp\n"
    "Initial State: power, not lamp\n"
    "Goal: lamp\n"
    "Event switchOn happens between 1 and 5\nIf power and not lamp\nthen lamp\n"
    "Event powerCut happens between 3.5 and 8\nIf power\nthen not power, not lamp\n"
    "Event powerBack happens between 6 and 10\nIf not power\nthen power\n";

// Two events sharing an interval of one point: the second can never be placed.
const char* const BLOCKED =
    "Variables: a\nInitial State: not a\nGoal: a\n"
    "Event first happens between 2 and 2\nthen a\n"
    "Event second happens between 2 and 2\nthen a\n";

// A description that fails to load is recorded as a failure, but the instance is still returned
// and the test goes on with it.
TemporalInstance load(const char* description) {
    TemporalInstance instance;
    EXPECT_TRUE(instance.load(LoadSource::text(description)).loaded);
    return instance;
}

class EstimateTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so the description is parsed again each time
    // and no test sees another's instance.
    TemporalInstance lamp = load(LAMP);
};

TEST_F(EstimateTest, SequentialRunsCountWhatTheSummaryCountedBefore) {
    EstimateRequest request;
    request.generator = Generator::console;
    request.granularityScale = CONSOLE_SCALE;
    request.seed = 12345;
    request.runs = 5000;
    const Estimate estimate = estimateProbability(lamp, request);
    // One source feeds the whole loop, so run i starts drawing where run i - 1 left off. The order
    // of the runs matters, and the count matches only if the estimate draws in the same way from
    // the same seed.
    RandomSource random(request.seed);
    std::uint64_t reached = 0;
    for (std::uint64_t i = 0; i < request.runs; ++i) {
        reached += simulateQuietly(lamp, request.granularityScale, random) == SimulationOutcome::goal_accomplished;
    }
    EXPECT_EQ(estimate.runs, request.runs);
    EXPECT_EQ(estimate.notRun, 0u);
    EXPECT_EQ(estimate.goalReached, reached);
    EXPECT_DOUBLE_EQ(estimate.probability, static_cast<double>(reached) / 5000.0);
    const ProportionInterval wilson = wilsonInterval(reached, 5000, Z_95);
    // The bounds are compared without tolerance: the estimate must give exactly the doubles that
    // wilsonInterval gives for the same counts.
    EXPECT_EQ(estimate.interval.low, wilson.low);
    EXPECT_EQ(estimate.interval.high, wilson.high);
}

TEST_F(EstimateTest, PerRunStreamsGiveTheSameResultOnAnyNumberOfThreads) {
    EstimateRequest request;
    request.generator = Generator::console;
    request.granularityScale = CONSOLE_SCALE;
    request.runs = 20000;
    request.streams = RunStreams::per_run;
    // The bound lies inside switchOn's interval of 1 to 5, so some runs reach the goal too late,
    // and the thread counts are compared on a result that depends on the bound too.
    request.timeBound = 3.0;
    request.threads = 1;
    const Estimate one = estimateProbability(lamp, request);
    // Run i plays from runSeed(seed, i), whatever thread plays it.
    QuietRunner runner(lamp, request.granularityScale);
    std::uint64_t reached = 0;
    for (std::uint64_t i = 0; i < request.runs; ++i) {
        // A new source for each run makes its draws depend on the seed and index alone, so the
        // runs can be shared out among threads in any way.
        RandomSource random(runSeed(request.seed, i));
        reached += runner.run(random, request.timeBound).outcome == SimulationOutcome::goal_accomplished;
    }
    EXPECT_EQ(one.goalReached, reached);
    // A request for 0 threads is covered as well: the counts must not change, and the estimate
    // must still report at least one thread.
    for (const unsigned threads : {2u, 3u, 8u, 0u}) {
        request.threads = threads;
        const Estimate many = estimateProbability(lamp, request);
        EXPECT_EQ(many.goalReached, one.goalReached) << threads;
        EXPECT_EQ(many.runs, one.runs) << threads;
        EXPECT_GE(many.threads, 1u);
    }
}

TEST_F(EstimateTest, TimeBoundCountsOnlyGoalsReachedInTime) {
    EstimateRequest request;
    request.runs = 4000;
    // Each bound replays the same runs, since the seed stays the same. A larger bound can
    // therefore only add goals, and the count must never fall, not even by one.
    std::uint64_t previous = 0;
    for (const double bound : {0.5, 1.0, 2.0, 3.0, 5.0, 100.0}) {
        request.timeBound = bound;
        const Estimate estimate = estimateProbability(lamp, request);
        if (bound <= 1.0) {
            EXPECT_EQ(estimate.goalReached, 0u) << bound;  // switchOn comes after 1
        }
        EXPECT_GE(estimate.goalReached, previous) << bound;
        previous = estimate.goalReached;
    }
    request.timeBound = std::numeric_limits<double>::infinity();
    // previous holds the count for the bound 100 here, and removing the bound must not add a run
    // to it.
    EXPECT_EQ(estimateProbability(lamp, request).goalReached, previous);  // all by 5
}

TEST_F(EstimateTest, SequentialTestStopsAsSoonAsItDecides) {
    EstimateRequest request;
    request.runs = 1000000;
    // The lamp's probability lies far above 0.5 + 0.05 = 0.55, so a small part of the million runs
    // is enough for a verdict.
    request.test = SequentialTestParameters{0.5, 0.05, 0.01, 0.01};
    for (const RunStreams streams : {RunStreams::sequential, RunStreams::per_run}) {
        request.streams = streams;
        request.threads = 4;
        const Estimate estimate = estimateProbability(lamp, request);
        EXPECT_EQ(estimate.verdict, TestVerdict::at_least);  // the lamp's goal is likely
        EXPECT_LT(estimate.runs, 200u);
        // With a stream per run, the run at which the test decides must not depend on which thread
        // finishes first, so four threads and one must stop at the same count.
        if (streams == RunStreams::per_run) {
            request.threads = 1;
            const Estimate alone = estimateProbability(lamp, request);
            EXPECT_EQ(alone.runs, estimate.runs);
            EXPECT_EQ(alone.goalReached, estimate.goalReached);
        }
    }
    // Above the lamp's probability (about 0.94) the answer is "below".
    request.test = SequentialTestParameters{0.99, 0.005, 0.05, 0.05};
    // The loop leaves the request on per-run streams and one thread, and the checks from here on
    // use those. The region 0.985 to 0.995 lies wholly above the lamp's probability.
    EXPECT_EQ(estimateProbability(lamp, request).verdict, TestVerdict::below);
    // A budget too small to decide leaves it undecided after every run of it.
    request.test = SequentialTestParameters{0.94, 0.001, 0.05, 0.05};
    // The test has to tell 0.939 from 0.941, and fifty runs carry too little evidence for that.
    request.runs = 50;
    const Estimate undecided = estimateProbability(lamp, request);
    EXPECT_EQ(undecided.verdict, TestVerdict::undecided);
    EXPECT_EQ(undecided.runs, 50u);
}

TEST(Estimate, RunsThatCannotRunAreNotCountedAndTheFirstIsNamed) {
    const TemporalInstance blocked = load(BLOCKED);
    EstimateRequest request;
    request.generator = Generator::console;
    request.granularityScale = CONSOLE_SCALE;
    request.runs = 10;
    for (const RunStreams streams : {RunStreams::sequential, RunStreams::per_run}) {
        request.streams = streams;
        const Estimate estimate = estimateProbability(blocked, request);
        EXPECT_EQ(estimate.runs, 0u);
        EXPECT_EQ(estimate.notRun, 10u);
        // Fatal on failure, because the lines below dereference the optional.
        ASSERT_TRUE(estimate.firstNotRun.has_value());
        EXPECT_EQ(estimate.firstNotRun->index, 0u);
        // The request keeps its default seed, 1. Sequential runs report that seed itself, while
        // per-run streams report the seed derived for run 0.
        EXPECT_EQ(estimate.firstNotRun->seed, streams == RunStreams::sequential ? 1u : runSeed(1, 0));
        // Event ids count from 0 in the order of the description, so 1 is the event named second.
        EXPECT_EQ(estimate.firstNotRun->blockedEventId, EventId{1});
        // With no run counted nothing is known, so the interval is the whole range from 0 to 1.
        EXPECT_EQ(estimate.interval.low, 0.0);
        EXPECT_EQ(estimate.interval.high, 1.0);
    }
}

// The ways of counting runs, each with a budget far beyond what a test can play.
struct StopCase {
    const char* name;
    RunStreams streams;
    Generator generator;
    unsigned threads;
    bool test;
};

const StopCase STOP_CASES[] = {
    {"sequential", RunStreams::sequential, Generator::console, 1, false},
    {"sequential test", RunStreams::sequential, Generator::console, 1, true},
    {"per-run streams", RunStreams::per_run, Generator::console, 4, false},
    {"sound generator", RunStreams::sequential, Generator::sound, 3, false},
    {"test on streams", RunStreams::per_run, Generator::console, 4, true},
};

// The request keeps only the address of stop, so the flag must outlive the estimate that uses the
// request.
EstimateRequest stopRequest(const StopCase& stopCase, const std::atomic<bool>& stop) {
    EstimateRequest request;
    // About 1.1e12 runs. The shift needs the 64-bit type, as shifting a 32-bit int by 40 is
    // undefined.
    request.runs = std::uint64_t{1} << 40;
    request.streams = stopCase.streams;
    request.generator = stopCase.generator;
    request.threads = stopCase.threads;
    if (stopCase.test) {
        // A threshold at the lamp's probability that no test decides in a lifetime.
        request.test = SequentialTestParameters{0.3, 1e-9, 0.05, 0.05};
    }
    request.stop = &stop;
    return request;
}

TEST_F(EstimateTest, AStopAlreadySetPlaysNoRunAndSaysStopped) {
    for (const StopCase& stopCase : STOP_CASES) {
        const std::atomic<bool> stop{true};
        const Estimate estimate = estimateProbability(lamp, stopRequest(stopCase, stop));
        EXPECT_TRUE(estimate.stopped) << stopCase.name;
        EXPECT_EQ(estimate.runs, 0u) << stopCase.name;
        // Holds for the cases without a sequential test too: undecided is also the verdict when no
        // test was asked for.
        EXPECT_EQ(estimate.verdict, TestVerdict::undecided) << stopCase.name;
    }
}

TEST_F(EstimateTest, AStopSetWhileRunningEndsTheRunsAtOnce) {
    for (const StopCase& stopCase : STOP_CASES) {
        std::atomic<bool> stop{false};
        std::chrono::steady_clock::time_point setAt;
        std::thread stopper([&stop, &setAt] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            // Taken before the flag is set, so the measured delay covers the whole time in which
            // the stop could be seen. setAt is not atomic; the main thread may read it only after
            // the join.
            setAt = std::chrono::steady_clock::now();
            stop.store(true);
        });
        const Estimate estimate = estimateProbability(lamp, stopRequest(stopCase, stop));
        // Taken before the join, so that waiting for the stopper thread does not count as delay.
        const auto ended = std::chrono::steady_clock::now();
        stopper.join();
        EXPECT_TRUE(estimate.stopped) << stopCase.name;
        EXPECT_GT(estimate.runs, 0u) << stopCase.name;
        EXPECT_LT(ended - setAt, STOP_WITHIN) << stopCase.name;
    }
}

// A stop on many threads keeps the counts of the first runs by index: a budget of the runs
// it counted, played without a stop, counts the same.
TEST_F(EstimateTest, AStoppedCountIsThatOfItsFirstRuns) {
    for (const StopCase& stopCase : STOP_CASES) {
        if (stopCase.test) {
            continue;
        }
        std::atomic<bool> stop{false};
        std::thread stopper([&stop] {
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            stop.store(true);
        });
        const Estimate stopped = estimateProbability(lamp, stopRequest(stopCase, stop));
        stopper.join();
        // Fatal on failure, because the replay takes its budget from the counts of a stopped
        // estimate.
        ASSERT_TRUE(stopped.stopped) << stopCase.name;
        EstimateRequest again = stopRequest(stopCase, stop);
        // The flag is true by now and would end the replay before its first run.
        again.stop = nullptr;
        // The budget covers runs that could not run as well: 1000 counted and 3 not run need a
        // budget of 1003 to reach the same last index.
        again.runs = stopped.runs + stopped.notRun;
        const Estimate replayed = estimateProbability(lamp, again);
        EXPECT_EQ(replayed.runs, stopped.runs) << stopCase.name;
        EXPECT_EQ(replayed.goalReached, stopped.goalReached) << stopCase.name;
        EXPECT_EQ(replayed.interval.low, stopped.interval.low) << stopCase.name;
    }
}

TEST_F(EstimateTest, ProgressCountsTheRunsPlayedOnEveryThread) {
    EstimateRequest request;
    request.runs = 400000;
    request.generator = Generator::sound;
    request.threads = 4;
    std::vector<RunProgress> reports;
    request.progress.interval = std::chrono::milliseconds(1);
    // The vector is filled without a lock, so this relies on the callback never being entered by
    // two threads at once.
    request.progress.onProgress = [&reports](const RunProgress& progress) { reports.push_back(progress); };
    const Estimate estimate = estimateProbability(lamp, request);
    // Without a report the loop below would check nothing and pass.
    ASSERT_FALSE(reports.empty());
    for (std::size_t i = 0; i < reports.size(); ++i) {
        // runs is the budget and stays fixed from report to report; runsPlayed is the part that
        // grows.
        EXPECT_EQ(reports[i].runs, request.runs);
        EXPECT_LE(reports[i].runsPlayed, estimate.runs);
        EXPECT_GT(reports[i].runsPerSecond, 0.0);
        if (i > 0) {
            EXPECT_GE(reports[i].runsPlayed, reports[i - 1].runsPlayed);
        }
    }
}

TEST_F(EstimateTest, AStopNeverSetChangesNothing) {
    EstimateRequest request;
    request.runs = 3000;
    request.seed = 99;
    const Estimate plain = estimateProbability(lamp, request);
    // The two requests differ only in the pointer to a flag that stays false, so reading the flag
    // must not disturb the draws.
    const std::atomic<bool> stop{false};
    request.stop = &stop;
    const Estimate watched = estimateProbability(lamp, request);
    EXPECT_FALSE(watched.stopped);
    EXPECT_EQ(watched.runs, plain.runs);
    EXPECT_EQ(watched.goalReached, plain.goalReached);
}

}  // namespace
}  // namespace tempora
