// Runs counted in blocks (on other threads or machines) and added up give what one count of the
// same runs gives, whatever the split and the order the blocks are added in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "GeneratedInstances.h"
#include "InstanceBuilders.h"
#include "tempora/simulation/Estimate.h"
#include "tempora/simulation/GoalCurve.h"

namespace tempora {
namespace {

// Block sizes adding up to `runs`, drawn from `draws`: single runs, empty blocks, long ones.
std::vector<std::uint64_t> splitOf(testing::Draws& draws, std::uint64_t runs) {
    std::vector<std::uint64_t> sizes;
    // A size of 0 leaves `left` as it was and the loop draws again, so empty blocks cost nothing
    // but a pass; it ends once the sizes add up to `runs`. With `runs` 0 the list is empty.
    for (std::uint64_t left = runs; left > 0;) {
        // The + 2 keeps size 1 within reach for the smallest counts: for 1 run the draw is below
        // 2, so 0 or 1, while a bound of 1 would give 0 forever. For 300 runs sizes go from 0 to
        // 101. The minimum with `left` makes the last block fit and keeps the unsigned subtraction
        // from wrapping.
        const std::uint64_t size = std::min<std::uint64_t>(left, draws.below(static_cast<unsigned>(runs / 3 + 2)));
        sizes.push_back(size);
        left -= size;
    }
    return sizes;
}

// The blocks' first runs and sizes, in a shuffled order of adding.
std::vector<std::pair<std::uint64_t, std::uint64_t>> blocksOf(testing::Draws& draws, std::uint64_t runs) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> blocks;
    std::uint64_t first = 0;
    // First runs are running sums, so the blocks cover 0 to runs - 1 without gap or overlap: sizes
    // 3, 0, 2 give (0, 3), (3, 0), (3, 2).
    for (const std::uint64_t size : splitOf(draws, runs)) {
        blocks.emplace_back(first, size);
        first += size;
    }
    // Shuffled only after each block has its first run, so the order of adding changes but not
    // which runs a block holds. The shuffle's seed comes from `draws`, which makes a failing seed
    // repeatable.
    std::shuffle(blocks.begin(), blocks.end(), std::mt19937(draws.below(65536)));
    return blocks;
}

// Probabilities and interval ends are compared for exact equality, with no tolerance: they must
// come out of the summed counts just as they do from one count.
void expectSameEstimate(const Estimate& blocks, const Estimate& once, const std::string& what) {
    EXPECT_EQ(blocks.runs, once.runs) << what;
    EXPECT_EQ(blocks.notRun, once.notRun) << what;
    EXPECT_EQ(blocks.goalReached, once.goalReached) << what;
    EXPECT_EQ(blocks.probability, once.probability) << what;
    EXPECT_EQ(blocks.interval.low, once.interval.low) << what;
    EXPECT_EQ(blocks.interval.high, once.interval.high) << what;
    EXPECT_EQ(blocks.stopped, once.stopped) << what;
    // Both sides must agree on having a first run before either is read; on a mismatch the
    // assertion leaves this helper, so the dereferences below are never reached with one side
    // empty.
    ASSERT_EQ(blocks.firstNotRun.has_value(), once.firstNotRun.has_value()) << what;
    if (once.firstNotRun) {
        EXPECT_EQ(blocks.firstNotRun->index, once.firstNotRun->index) << what;
        EXPECT_EQ(blocks.firstNotRun->seed, once.firstNotRun->seed) << what;
        EXPECT_EQ(blocks.firstNotRun->blockedEventId, once.firstNotRun->blockedEventId) << what;
        EXPECT_EQ(blocks.firstNotRun->reason, once.firstNotRun->reason) << what;
    }
}

void expectBlocksAddUp(const TemporalInstance& instance, const EstimateRequest& request, testing::Draws& draws,
                       const std::string& what) {
    // Adding up is only promised for requests that pass this check, so a request that fails it is
    // a mistake in the calling test.
    ASSERT_TRUE(countsInBlocks(request)) << what;
    RunCounts total;
    for (const auto& [first, count] : blocksOf(draws, request.runs)) {
        // `total` starts from default counts, which therefore have to be neutral in the addition,
        // as do the counts of an empty block.
        addRunCounts(total, countRunBlock(instance, request, first, count));
    }
    expectSameEstimate(estimateOfCounts(instance, request, total), estimateProbability(instance, request), what);
}

TEST(RunBlocks, EstimatesOfBlocksAddUpToTheEstimateOfAllRuns) {
    for (std::uint32_t seed = 0; seed < 60; ++seed) {
        testing::Draws draws(seed);
        const TemporalInstance instance = testing::generateInstance(draws, testing::Family::small);
        EstimateRequest request;
        // Scales from 2 to 21. The draws below are taken in a fixed order from one source, so
        // adding or moving one changes every later value for the same seed.
        request.granularityScale = 2 + static_cast<int>(draws.below(20));
        request.seed = draws.below(65536);
        request.runs = 1 + draws.below(300);
        // About half the requests keep the default bound; the others get 0 to 9.5 in steps of 0.5.
        request.timeBound = draws.below(2) == 0 ? request.timeBound : 0.5 * draws.below(20);
        // The remainders by 3 here and by 2 below are independent, so any six seeds in a row pair
        // both interval methods with both generators.
        request.interval = seed % 3 == 0 ? IntervalMethod::clopper_pearson : IntervalMethod::wilson;
        // The sound generator, or the console's with a stream a run; the blocks on threads or not.
        request.generator = seed % 2 == 0 ? Generator::sound : Generator::console;
        request.streams = RunStreams::per_run;
        request.threads = 1 + draws.below(3);
        expectBlocksAddUp(instance, request, draws, "the instance of seed " + std::to_string(seed));
    }
}

// Runs that cannot run: the first is named as one count names it.
TEST(RunBlocks, BlocksOfRunsThatCannotRunNameTheFirst) {
    const TemporalInstance blocked = testing::instanceOfText(
        "Variables: a\nInitial State: not a\nGoal: a\n"
        "Event first happens between 2 and 3\nthen a\nEvent second happens between 2 and 3\nthen a\n");
    testing::Draws draws(7);
    for (const Generator generator : {Generator::sound, Generator::console}) {
        EstimateRequest request;
        request.granularityScale = 1;
        request.seed = 9;
        request.runs = 200;
        request.generator = generator;
        request.streams = RunStreams::per_run;
        // Both events share 2 to 3 at scale 1, and this makes sure that no run gets through. The
        // earliest run then sits in a block that the shuffle may add late, so the sum has to keep
        // the lowest run, not the one added first.
        ASSERT_EQ(estimateProbability(blocked, request).notRun, request.runs);
        expectBlocksAddUp(blocked, request, draws, std::string(generatorName(generator)));
    }
}

// One request is changed step by step, and each check builds on the settings before it. The
// console's generator counts in blocks only once each run has its own stream; a sequential test
// rules blocks out even with the sound generator.
TEST(RunBlocks, WhatReadsTheRunsInOrderDoesNotCountInBlocks) {
    EstimateRequest request;
    request.generator = Generator::console;
    EXPECT_FALSE(countsInBlocks(request));
    request.streams = RunStreams::per_run;
    EXPECT_TRUE(countsInBlocks(request));
    request.generator = Generator::sound;
    request.test = SequentialTestParameters{0.5, 0.01, 0.05, 0.05};
    EXPECT_FALSE(countsInBlocks(request));
}

// The curve's counterpart of expectBlocksAddUp: blocks are added in shuffled order, then the
// finished curve is held against one count, point by point and exactly.
void expectCurveBlocksAddUp(const TemporalInstance& instance, const GoalCurveRequest& request, testing::Draws& draws,
                            const std::string& what) {
    GoalCurveCounts total;
    for (const auto& [first, count] : blocksOf(draws, request.runs)) {
        addGoalCurveCounts(total, countGoalCurveBlock(instance, request, first, count));
    }
    const GoalCurve blocks = goalCurveOfCounts(instance, request, total);
    const GoalCurve once = estimateGoalCurve(instance, request);
    EXPECT_EQ(blocks.runs, once.runs) << what;
    EXPECT_EQ(blocks.notRun, once.notRun) << what;
    EXPECT_EQ(blocks.start, once.start) << what;
    EXPECT_EQ(blocks.end, once.end) << what;
    // Stops here on a different number of points, since the loop indexes both curves by the same
    // k.
    ASSERT_EQ(blocks.points.size(), once.points.size()) << what;
    for (std::size_t k = 0; k < once.points.size(); ++k) {
        EXPECT_EQ(blocks.points[k].timePoint, once.points[k].timePoint) << what;
        EXPECT_EQ(blocks.points[k].goalReached, once.points[k].goalReached) << what;
        EXPECT_EQ(blocks.points[k].probability, once.points[k].probability) << what;
        EXPECT_EQ(blocks.points[k].interval.low, once.points[k].interval.low) << what;
        EXPECT_EQ(blocks.points[k].interval.high, once.points[k].interval.high) << what;
    }
    ASSERT_EQ(blocks.firstNotRun.has_value(), once.firstNotRun.has_value()) << what;
    if (once.firstNotRun) {
        EXPECT_EQ(blocks.firstNotRun->blockedEventId, once.firstNotRun->blockedEventId) << what;
        EXPECT_EQ(blocks.firstNotRun->reason, once.firstNotRun->reason) << what;
    }
}

TEST(RunBlocks, CurvesOfBlocksAddUpToTheCurveOfAllRuns) {
    for (std::uint32_t seed = 0; seed < 61; ++seed) {
        testing::Draws draws(seed);
        // The last instance's runs cannot run.
        const TemporalInstance instance =
            seed < 60 ? testing::generateInstance(draws, testing::Family::small)
                      : testing::instanceOfText(
                            "Variables: a\nGoal: a\nEvent first happens between 2 and 3\nthen a\n"
                            "Event second happens between 2 and 3\nthen a\n");
        GoalCurveRequest request;
        request.generator = Generator::sound;
        // Scale 1 goes with the two events sharing 2 to 3, the same pairing that lets no run
        // through in the estimate test above; the generated instances get 2 to 21.
        request.granularityScale = seed < 60 ? 2 + static_cast<int>(draws.below(20)) : 1;
        request.seed = draws.below(65536);
        request.runs = 1 + draws.below(300);
        expectCurveBlocksAddUp(instance, request, draws, "the instance of seed " + std::to_string(seed));
    }
}

}  // namespace
}  // namespace tempora
