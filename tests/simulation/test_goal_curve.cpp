// The goal curve from random runs, against an independent count over the recorded runs.
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Examples.h"
#include "GeneratedInstances.h"
#include "InstanceBuilders.h"
#include "tempora/simulation/Estimate.h"
#include "tempora/simulation/GoalCurve.h"
#include "tempora/simulation/Simulation.h"
#include "tempora/simulation/Timeline.h"

namespace tempora {
namespace {

using testing::instanceOfText;
using testing::loadExample;

// The time point at which each recorded run first reached the goal, counted by time point,
// as the curve must count them; runs that could not run are not counted.
struct FirstHolds {
    std::map<double, std::uint64_t> atTime;
    std::uint64_t runs = 0;
    std::uint64_t notRun = 0;
    std::uint64_t quietlyReached = 0;  // the verdicts of the quiet runs on the same draws
};

FirstHolds countFirstHolds(const TemporalInstance& instance, int scale, int runs, std::uint32_t seed) {
    FirstHolds holds;
    RandomSource random(seed);
    RandomSource quiet(seed);
    for (int r = 0; r < runs; ++r) {
        const SimulationRecord record = recordSimulation(instance, scale, random);
        const SimulationOutcome verdict = simulateQuietly(instance, scale, quiet);
        holds.quietlyReached += verdict == SimulationOutcome::goal_accomplished ? 1 : 0;
        if (!record.draw.complete) {
            ++holds.notRun;
            continue;
        }
        ++holds.runs;
        for (const Step& step : record.steps) {
            if (instance.goal.isSatisfiedBy(step.after)) {
                ++holds.atTime[step.timePoint];
                break;
            }
        }
    }
    return holds;
}

void expectCurveCounts(const TemporalInstance& instance, int scale, int runs, std::uint32_t seed,
                       const std::string& what) {
    RandomSource random(seed);
    const GoalCurve curve = estimateGoalCurve(instance, scale, static_cast<std::uint64_t>(runs), random);
    const FirstHolds holds = countFirstHolds(instance, scale, runs, seed);
    EXPECT_EQ(curve.runs, holds.runs) << what;
    EXPECT_EQ(curve.notRun, holds.notRun) << what;
    EXPECT_EQ(curve.firstNotRun.has_value(), holds.notRun > 0) << what;
    if (holds.runs == 0) {
        EXPECT_TRUE(curve.points.empty()) << what;
        return;
    }
    ASSERT_GE(curve.points.size(), 2u) << what;
    EXPECT_EQ(curve.points.front().timePoint, curve.start) << what;
    EXPECT_EQ(curve.points.back().timePoint, curve.end) << what;
    std::uint64_t previous = 0;
    for (const GoalCurvePoint& point : curve.points) {
        std::uint64_t expected = 0;
        for (const auto& [time, count] : holds.atTime) {
            expected += time <= point.timePoint ? count : 0;
        }
        EXPECT_EQ(point.goalReached, expected) << what << " at " << point.timePoint;
        EXPECT_GE(point.goalReached, previous) << what;
        EXPECT_DOUBLE_EQ(point.probability, static_cast<double>(expected) / static_cast<double>(holds.runs)) << what;
        EXPECT_LE(point.interval.low, point.probability) << what;
        EXPECT_GE(point.interval.high, point.probability) << what;
        previous = point.goalReached;
    }
    // A point at every time point where the count grows, and nowhere else but the ends.
    for (std::size_t k = 1; k + 1 < curve.points.size(); ++k) {
        EXPECT_GT(curve.points[k].goalReached, curve.points[k - 1].goalReached) << what;
        EXPECT_LT(curve.points[k].timePoint, curve.points[k + 1].timePoint) << what;
    }
    // The end of the curve is the verdicts' count, whatever the initial state.
    EXPECT_EQ(curve.points.back().goalReached, holds.quietlyReached) << what;
}

TEST(GoalCurve, CountsWhatTheRecordedRunsReach) {
    expectCurveCounts(loadExample("lamp.txt"), 10, 500, 1, "lamp at scale 10");
    expectCurveCounts(loadExample("lamp.txt"), 100, 300, 415139642, "lamp at scale 100");
    // The goal holds from the start: a run reaches it only where it holds after an event, so
    // never when the event makes it false, and at the event's time when the event keeps it.
    expectCurveCounts(
        instanceOfText("Variables: a\nInitial State: a\nGoal: a\nEvent e happens between 1 and 2\nIf a\nthen not a\n"),
        10, 50, 3, "held at the start, lost");
    expectCurveCounts(
        instanceOfText("Variables: a, b\nInitial State: a\nGoal: a\nEvent e happens between 1 and 2\nIf a\nthen b\n"),
        10, 50, 3, "held at the start, kept");
    // Two events sharing one slice: no run can run.
    expectCurveCounts(instanceOfText("Variables: a\nGoal: a\nEvent e happens between 1 and 2\nthen a\n"
                                     "Event f happens between 1 and 2\nthen a\n"),
                      1, 20, 1, "no run runs");
}

TEST(GoalCurve, AgreesWithTheRecordedRunsOnGeneratedInstances) {
    for (std::uint32_t seed = 0; seed < 60; ++seed) {
        testing::Draws draws(seed);
        const TemporalInstance instance = testing::generateInstance(draws, testing::Family::small);
        const int scale = 2 + static_cast<int>(draws.below(20));
        expectCurveCounts(instance, scale, 40, draws.below(65536), "the instance of seed " + std::to_string(seed));
    }
}

// With the sound generator the curve reads the same runs as the summary. Its time points are
// exact ticks shown as their nearest doubles (the lamp's at scale 7 are sevenths, which no
// double holds): by the double just above a point the summary counts the point's runs, by the
// double just below it those of the point before.
TEST(GoalCurve, SoundRunsCountWhatTheSummaryCountsByEachTime) {
    const TemporalInstance lamp = loadExample("lamp.txt");
    GoalCurveRequest request;
    request.generator = Generator::sound;
    request.granularityScale = 7;
    request.seed = 5;
    request.runs = 3000;
    const GoalCurve curve = estimateGoalCurve(lamp, request);
    ASSERT_EQ(curve.runs, request.runs);
    ASSERT_GT(curve.points.size(), 3u);
    EstimateRequest summary;
    summary.generator = Generator::sound;
    summary.granularityScale = request.granularityScale;
    summary.seed = request.seed;
    summary.runs = request.runs;
    for (std::size_t k = 1; k + 1 < curve.points.size(); ++k) {
        const double timePoint = curve.points[k].timePoint;
        summary.timeBound = std::nextafter(timePoint, 100.0);
        EXPECT_EQ(estimateProbability(lamp, summary).goalReached, curve.points[k].goalReached) << timePoint;
        summary.timeBound = std::nextafter(timePoint, 0.0);
        EXPECT_EQ(estimateProbability(lamp, summary).goalReached, curve.points[k - 1].goalReached) << timePoint;
    }
}

// The sound runs' curve against a plain count, run by run, into a map keyed by time point: the
// same points to the bit, whatever the threads, in continuous time (about a point a run, more
// than a sorted batch holds) and on a grid.
void expectCurveOfEachRun(const TemporalInstance& instance, GoalCurveRequest request, const std::string& what) {
    std::map<double, std::uint64_t> firstReached;
    std::uint64_t ran = 0;
    for (std::uint64_t run = 0; run < request.runs; ++run) {
        const GoalCurveCounts one = countGoalCurveBlock(instance, request, run, 1);
        ran += one.runs;
        for (const auto& [timePoint, reached] : one.firstReached) {
            firstReached[timePoint] += reached;
        }
    }
    for (const unsigned threads : {1u, 2u, 5u}) {
        request.threads = threads;
        const GoalCurve curve = estimateGoalCurve(instance, request);
        const std::string where = what + " on " + std::to_string(threads) + " threads";
        ASSERT_EQ(curve.runs, ran) << where;
        if (ran == 0) {
            EXPECT_TRUE(curve.points.empty()) << where;
            continue;
        }
        std::vector<std::pair<double, std::uint64_t>> expected{{curve.start, 0}};
        for (const auto& [timePoint, reached] : firstReached) {
            if (timePoint > curve.start) {
                expected.emplace_back(timePoint, expected.back().second);
            }
            expected.back().second += reached;
        }
        if (expected.back().first < curve.end) {
            expected.emplace_back(curve.end, expected.back().second);
        }
        ASSERT_EQ(curve.points.size(), expected.size()) << where;
        for (std::size_t k = 0; k < expected.size(); ++k) {
            EXPECT_EQ(std::bit_cast<std::uint64_t>(curve.points[k].timePoint),
                      std::bit_cast<std::uint64_t>(expected[k].first))
                << where << " at point " << k;
            EXPECT_EQ(curve.points[k].goalReached, expected[k].second) << where << " at point " << k;
        }
    }
}

TEST(GoalCurve, SoundRunsCountAsEachRunCountedInAMap) {
    for (std::uint32_t seed = 0; seed < 12; ++seed) {
        testing::Draws draws(seed);
        const TemporalInstance instance = testing::generateInstance(draws);
        GoalCurveRequest request;
        request.granularityScale = seed % 4 == 3 ? 2 + static_cast<int>(draws.below(20)) : CONTINUOUS_TIME;
        request.seed = draws.below(65536);
        request.runs = 1 + draws.below(12000);
        expectCurveOfEachRun(instance, request, "the instance of seed " + std::to_string(seed));
    }
    GoalCurveRequest many;
    many.runs = 140000;
    expectCurveOfEachRun(loadExample("lamp.txt"), many, "lamp");
}

TEST(GoalCurve, AStopReadTrueEndsTheRunsAndSaysStopped) {
    const TemporalInstance lamp = loadExample("lamp.txt");
    for (const Generator generator : {Generator::console, Generator::sound}) {
        GoalCurveRequest request;
        request.runs = 100000;
        request.generator = generator;
        std::atomic<bool> stop{true};
        request.stop = &stop;
        const GoalCurve stopped = estimateGoalCurve(lamp, request);
        EXPECT_TRUE(stopped.stopped);
        EXPECT_EQ(stopped.runs, 0u);
        stop = false;
        request.runs = 2000;
        const GoalCurve whole = estimateGoalCurve(lamp, request);
        EXPECT_FALSE(whole.stopped);
        EXPECT_EQ(whole.runs, 2000u);
    }
}

}  // namespace
}  // namespace tempora
