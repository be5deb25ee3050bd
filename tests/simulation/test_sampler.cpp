// The sound sampler as a random source: xoshiro256** and its bounded draws, the slices of
// the events uniform alone and jointly, independent from event to event and from run to run,
// the same results on any number of threads; and the exact ticks it places them on.
//
// Every check draws from fixed seeds, so that the suite is deterministic; the chi-square
// bounds lie at a tail probability of 1e-6, so that a sound sampler passes them with any seeds
// and a faulty one (the console's generator at the scales where it fails) far exceeds them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Examples.h"
#include "QuietRun.h"
#include "TextInstances.h"
#include "tempora/simulation/Estimate.h"
#include "tempora/simulation/Simulation.h"
#include "tempora/simulation/Statistics.h"
#include "tempora/simulation/Xoshiro256.h"

namespace tempora {
namespace {

// ---- chi-square of counts ----

// The chi-square statistic of counts against equal expected counts.
double chiSquare(const std::vector<std::uint64_t>& counts) {
    std::uint64_t total = 0;
    for (const std::uint64_t count : counts) {
        total += count;
    }
    const double expected = static_cast<double>(total) / static_cast<double>(counts.size());
    double statistic = 0.0;
    for (const std::uint64_t count : counts) {
        const double difference = static_cast<double>(count) - expected;
        statistic += difference * difference / expected;
    }
    return statistic;
}

// The chi-square value exceeded with probability 1e-6 at `cells` - 1 degrees of freedom
// (Wilson and Hilferty's cube-root approximation, slightly above the true value for few
// degrees of freedom).
double chiSquareBound(std::size_t cells) {
    const double k = static_cast<double>(cells - 1);
    const double z = -normalQuantile(1e-6);
    const double root = 1.0 - 2.0 / (9.0 * k) + z * std::sqrt(2.0 / (9.0 * k));
    return k * root * root * root;
}

// ---- the generator ----

TEST(Xoshiro256, PublishedOutputs) {
    // xoshiro256** from the state {1, 2, 3, 4}, as the reference implementation gives it.
    Xoshiro256 generator(0);
    generator.state = {1, 2, 3, 4};
    const std::uint64_t expected[] = {11520u, 0u, 1509978240u, 1215971899390074240u};
    for (const std::uint64_t value : expected) {
        EXPECT_EQ(generator.next(), value);
    }
    // Seeded through SplitMix64: from state 0 its first outputs are these.
    const Xoshiro256 seeded(0);
    EXPECT_EQ(seeded.state[0], 0xE220A8397B1DCDAFull);
    EXPECT_EQ(seeded.state[1], 0x6E789E6AA1B965F4ull);
    EXPECT_EQ(seeded.state[2], 0x06C45D188009454Full);
}

TEST(Xoshiro256, DrawsBelowABoundAreUniformAtEveryBound) {
    struct Case {
        std::uint32_t bound;
        std::uint32_t cells;  // value * cells / bound; for 3 * 2^30 the value modulo 3
    };
    // 3 * 2^30: a draw times the bound without the rejection would give the multiples of 3
    // half of the time instead of a third.
    const Case cases[] = {{1, 1}, {2, 2}, {3, 3}, {7, 7}, {10, 10}, {100, 100}, {24000, 96}, {3u << 30, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bound);
        Xoshiro256 generator(c.bound);
        std::vector<std::uint64_t> counts(c.cells, 0);
        for (int i = 0; i < 300000; ++i) {
            const std::uint32_t value = generator.below(c.bound);
            ASSERT_LT(value, c.bound);
            const std::uint64_t cell = c.bound == (3u << 30) ? value % 3 : std::uint64_t{value} * c.cells / c.bound;
            ++counts[cell];
        }
        if (c.cells > 1) {
            EXPECT_LT(chiSquare(counts), chiSquareBound(c.cells));
        }
    }
}

TEST(Xoshiro256, RunStreamsAreIndependentAndReplayable) {
    // The first draws of successive runs, and of runs of neighbouring seeds, are independent.
    std::vector<std::uint64_t> successiveRuns(64, 0);
    std::vector<std::uint64_t> neighbourSeeds(64, 0);
    for (std::uint64_t i = 0; i < 200000; ++i) {
        Xoshiro256 run = Xoshiro256::forRun(1, i);
        Xoshiro256 next = Xoshiro256::forRun(1, i + 1);
        Xoshiro256 otherSeed = Xoshiro256::forRun(2, i);
        const std::uint32_t first = run.below(8);
        ++successiveRuns[first * 8 + next.below(8)];
        ++neighbourSeeds[first * 8 + otherSeed.below(8)];
    }
    EXPECT_LT(chiSquare(successiveRuns), chiSquareBound(64));
    EXPECT_LT(chiSquare(neighbourSeeds), chiSquareBound(64));
    // A run's stream depends on (seed, run index) alone.
    Xoshiro256 again = Xoshiro256::forRun(1, 12345);
    Xoshiro256 alone(runStreamKey(1, 12345));
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(again.next(), alone.next());
    }
}

// ---- the slices of the events ----

Event makeEvent(double earliest, double latest) {
    Event event;
    event.name = "e";
    event.setTimeInterval(earliest, latest);
    CausalRule rule;
    rule.postConditions.positiveVarBitset = 1;
    event.addCausalRule(rule);
    return event;
}

TemporalInstance makeInstance(const std::vector<std::pair<double, double>>& intervals) {
    TemporalInstance instance;
    for (const auto& [earliest, latest] : intervals) {
        instance.vectOfEvents.push_back(makeEvent(earliest, latest));
    }
    return instance;
}

// The slice of every event in each of `runs` runs, read back from the time points drawn.
using Slices = std::vector<std::vector<std::uint32_t>>;  // [run][event]

std::uint32_t sliceOf(const Event& event, int scale, double timePoint) {
    const double position = (timePoint - event.earliestTimePoint) / (event.latestTimePoint - event.earliestTimePoint);
    return static_cast<std::uint32_t>(std::floor(position * scale));
}

// Draws run r's time points into the list, in time order.
using DrawRun = std::function<TimePointDraw(std::uint64_t r, std::vector<TimedEvent>& inTimeOrder)>;

Slices slicesOf(const TemporalInstance& instance, int scale, std::uint64_t runs, const DrawRun& drawRun) {
    Slices slices(runs, std::vector<std::uint32_t>(instance.vectOfEvents.size(), 0));
    std::vector<TimedEvent> inTimeOrder;
    for (std::uint64_t r = 0; r < runs; ++r) {
        EXPECT_TRUE(drawRun(r, inTimeOrder).complete);
        for (const TimedEvent& timed : inTimeOrder) {
            slices[r][timed.event.index()] = sliceOf(instance.event(timed.event), scale, timed.timePoint);
        }
    }
    return slices;
}

// The two layouts of the taken points: the runner for many runs, which numbers every time
// point on a grid when they are few, and the reported run, which hashes them.
enum class Layout { counting_runner, reported_run };

DrawRun soundDraw(const TemporalInstance& instance, int scale, Layout layout) {
    if (layout == Layout::counting_runner) {
        auto runner = std::make_shared<QuietRunner>(instance, scale, TimePointModel::exact_ticks);
        return [runner](std::uint64_t r, std::vector<TimedEvent>& inTimeOrder) {
            Xoshiro256 random = Xoshiro256::forRun(7, r);
            return runner->draw(random, inTimeOrder);
        };
    }
    return [&instance, scale](std::uint64_t r, std::vector<TimedEvent>& inTimeOrder) {
        Xoshiro256 random = Xoshiro256::forRun(7, r);
        const SimulationRecord record = recordSimulation(instance, scale, random);
        inTimeOrder.clear();
        for (const Step& step : record.steps) {
            inTimeOrder.push_back(TimedEvent{step.event, step.timePoint});
        }
        return record.draw;
    };
}

// The console's runs, one sequence from seed 1.
DrawRun consoleDraw(const TemporalInstance& instance, int scale) {
    auto runner = std::make_shared<QuietRunner>(instance, scale);
    auto random = std::make_shared<RandomSource>(1);
    return [runner, random](std::uint64_t, std::vector<TimedEvent>& inTimeOrder) {
        return runner->draw(*random, inTimeOrder);
    };
}

// Counts of the cells that `cell` gives each run.
std::vector<std::uint64_t> countCells(const Slices& slices, std::size_t cells,
                                      const std::function<std::size_t(std::size_t)>& cell) {
    std::vector<std::uint64_t> counts(cells, 0);
    for (std::size_t r = 0; r < slices.size(); ++r) {
        ++counts[cell(r)];
    }
    return counts;
}

// The counts of the ordered pairs (first, second) of two events that share their slices,
// without the pairs of equal slices, which must never come.
std::vector<std::uint64_t> distinctPairs(const Slices& slices, std::size_t first, std::size_t second, int scale) {
    const auto numOfSlices = static_cast<std::size_t>(scale);
    const std::vector<std::uint64_t> pairs = countCells(slices, numOfSlices * numOfSlices, [&](std::size_t r) {
        return std::size_t{slices[r][first]} * numOfSlices + slices[r][second];
    });
    std::vector<std::uint64_t> distinct;
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        if (k / numOfSlices == k % numOfSlices) {
            EXPECT_EQ(pairs[k], 0u) << "events " << first << " and " << second << " share slice " << k % numOfSlices;
        } else {
            distinct.push_back(pairs[k]);
        }
    }
    return distinct;
}

// e0, e1, e2 share the four slices of [0, 2] at scale 4, X and Y those of [0, 1] (whose
// midpoints are none of the others'), drawn in the order e0 X e1 Y e2: between X and Y the
// generator gives e1's draws and redraws.
const std::vector<std::pair<double, double>> INTERLEAVED = {{0, 2}, {0, 1}, {0, 2}, {0, 1}, {0, 2}};

class SoundSlices : public ::testing::TestWithParam<Layout> {};

// e0 and e1 share [0, 1], so that e1 draws again whenever it meets e0's slice; e2 and e3
// have intervals of their own.
TEST_P(SoundSlices, UniformPerEventAndJointlyAndIndependentFromEventToEventAndRunToRun) {
    constexpr int scale = 6;
    const TemporalInstance instance = makeInstance({{0, 1}, {0, 1}, {2, 3}, {5, 7}});
    const Slices slices = slicesOf(instance, scale, 60000, soundDraw(instance, scale, GetParam()));
    const auto at = [&slices](std::size_t r, std::size_t e) { return static_cast<std::size_t>(slices[r][e]); };

    for (const std::size_t e : {0u, 2u, 3u}) {
        SCOPED_TRACE(e);
        EXPECT_LT(chiSquare(countCells(slices, scale, [&](std::size_t r) { return at(r, e); })), chiSquareBound(scale));
    }
    // e1 never takes e0's slice and takes each of the others alike: 30 ordered pairs.
    const std::vector<std::uint64_t> sharedPairs = distinctPairs(slices, 0, 1, scale);
    EXPECT_LT(chiSquare(sharedPairs), chiSquareBound(sharedPairs.size()));
    // Successive events, the three free ones jointly, and the last event of one run with the
    // last of the next.
    EXPECT_LT(chiSquare(countCells(slices, scale * scale, [&](std::size_t r) { return at(r, 1) * scale + at(r, 2); })),
              chiSquareBound(scale * scale));
    EXPECT_LT(chiSquare(countCells(slices, scale * scale * scale,
                                   [&](std::size_t r) { return (at(r, 0) * scale + at(r, 2)) * scale + at(r, 3); })),
              chiSquareBound(scale * scale * scale));
    EXPECT_LT(chiSquare(countCells(slices, scale * scale,
                                   [&](std::size_t r) { return at(r, 3) * scale + at((r + 1) % slices.size(), 3); })),
              chiSquareBound(scale * scale));
}

TEST_P(SoundSlices, IndependentFromEventToEventThroughRedraws) {
    constexpr int scale = 4;
    const TemporalInstance instance = makeInstance(INTERLEAVED);
    const Slices slices = slicesOf(instance, scale, 200000, soundDraw(instance, scale, GetParam()));
    for (const auto& [first, second] : {std::pair<std::size_t, std::size_t>{1, 3}, {0, 2}, {2, 4}}) {
        SCOPED_TRACE(::testing::Message() << "events " << first << " and " << second);
        const std::vector<std::uint64_t> pairs = distinctPairs(slices, first, second, scale);
        EXPECT_LT(chiSquare(pairs), chiSquareBound(pairs.size()));
    }
    for (const auto& [first, second] : {std::pair<std::size_t, std::size_t>{1, 2}, {2, 3}, {0, 1}}) {
        SCOPED_TRACE(::testing::Message() << "events " << first << " and " << second);
        EXPECT_LT(chiSquare(countCells(
                      slices, scale * scale,
                      [&](std::size_t r) { return std::size_t{slices[r][first]} * scale + slices[r][second]; })),
                  chiSquareBound(scale * scale));
    }
}

// At a scale that does not divide 32768 the console's draws modulo the scale favour the low
// slices; the sound draws do not, and the highest slices are drawn as well.
TEST_P(SoundSlices, UniformAtLargeScales) {
    for (const int scale : {24000, 40000}) {
        SCOPED_TRACE(scale);
        const TemporalInstance instance = makeInstance({{0, 1}, {0, 1}});
        const Slices slices = slicesOf(instance, scale, 40000, soundDraw(instance, scale, GetParam()));
        constexpr std::size_t cells = 50;
        for (const std::size_t e : {0u, 1u}) {
            const std::vector<std::uint64_t> counts = countCells(
                slices, cells, [&](std::size_t r) { return std::size_t{slices[r][e]} * cells / std::size_t(scale); });
            EXPECT_LT(chiSquare(counts), chiSquareBound(cells));
        }
        std::size_t highSlices = 0;
        for (const auto& run : slices) {
            EXPECT_NE(run[0], run[1]);
            highSlices += run[0] >= 32768 ? 1 : 0;
        }
        EXPECT_EQ(highSlices > 0, scale > 32768);
    }
}

INSTANTIATE_TEST_SUITE_P(BothLayouts, SoundSlices, ::testing::Values(Layout::counting_runner, Layout::reported_run));

// The same checks see the console's faults: its slices modulo 24000, and X and Y drawn
// around e1's redraws.
TEST(ConsoleSlices, FailTheChecksTheSoundSlicesPass) {
    const TemporalInstance one = makeInstance({{0, 1}});
    const Slices large = slicesOf(one, 24000, 40000, consoleDraw(one, 24000));
    EXPECT_GT(chiSquare(countCells(large, 48, [&](std::size_t r) { return std::size_t{large[r][0]} * 48 / 24000; })),
              10 * chiSquareBound(48));
    const TemporalInstance interleaved = makeInstance(INTERLEAVED);
    const Slices slices = slicesOf(interleaved, 4, 200000, consoleDraw(interleaved, 4));
    EXPECT_GT(chiSquare(distinctPairs(slices, 1, 3, 4)), chiSquareBound(12));
}

// ---- estimates on any number of threads, runs replayed alone ----

TEST(SoundEstimate, SameOnAnyNumberOfThreadsAndEveryRunReplayedAlone) {
    const TemporalInstance lamp = testing::loadExample("lamp.txt");
    EstimateRequest request;
    request.generator = Generator::sound;
    request.granularityScale = 7;
    request.seed = 99;
    request.runs = 30000;
    request.timeBound = 4.5;
    request.threads = 1;
    const Estimate one = estimateProbability(lamp, request);
    EXPECT_EQ(one.runs, request.runs);
    // Run i alone, as the reported run plays it: the same draw, the same verdict.
    std::uint64_t reached = 0;
    for (std::uint64_t i = 0; i < request.runs; ++i) {
        Xoshiro256 random = Xoshiro256::forRun(request.seed, i);
        const SimulationRecord record = recordSimulation(lamp, request.granularityScale, random);
        for (const Step& step : record.steps) {
            if (lamp.goal.isSatisfiedBy(step.after)) {
                reached += step.timePoint <= request.timeBound ? 1 : 0;
                break;
            }
        }
    }
    EXPECT_EQ(one.goalReached, reached);
    for (const unsigned threads : {2u, 3u, 8u, 0u}) {
        request.threads = threads;
        const Estimate many = estimateProbability(lamp, request);
        EXPECT_EQ(many.goalReached, one.goalReached) << threads;
        EXPECT_EQ(many.runs, one.runs) << threads;
    }
    // The sequential test reads the runs in index order on any number of threads; the console's
    // `streams` plays no part.
    request.timeBound = std::numeric_limits<double>::infinity();
    request.runs = 1000000;
    request.test = SequentialTestParameters{0.9, 0.005, 0.01, 0.01};
    request.threads = 1;
    const Estimate alone = estimateProbability(lamp, request);
    EXPECT_NE(alone.verdict, TestVerdict::undecided);
    for (const unsigned threads : {4u, 0u}) {
        request.threads = threads;
        request.streams = threads == 0 ? RunStreams::per_run : RunStreams::sequential;
        const Estimate many = estimateProbability(lamp, request);
        EXPECT_EQ(many.verdict, alone.verdict) << threads;
        EXPECT_EQ(many.runs, alone.runs) << threads;
        EXPECT_EQ(many.goalReached, alone.goalReached) << threads;
    }
}

// ---- exact ticks ----

TEST(ExactTicks, TimePointsAreTheDecimalMidpoints) {
    // [1.3, 1.9] at scale 3: 1.4, 1.6 and 1.8, where floating point gives 1.7999999999999998.
    const TemporalInstance instance = makeInstance({{1.3, 1.9}});
    std::vector<double> seen;
    for (std::uint64_t r = 0; r < 200 && seen.size() < 3; ++r) {
        Xoshiro256 random = Xoshiro256::forRun(1, r);
        const double timePoint = recordSimulation(instance, 3, random).eventTimePoints[0];
        if (std::find(seen.begin(), seen.end(), timePoint) == seen.end()) {
            seen.push_back(timePoint);
        }
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<double>{1.4, 1.6, 1.8}));
}

// [0.2, 0.4] at scale 1 has its midpoint at 0.3, which floating point computes as
// 0.30000000000000004: by the time bound 0.3 the exact ticks count the goal, the console's
// time points do not.
TEST(ExactTicks, TimeBoundsAreReadAsTheirDecimals) {
    const TemporalInstance instance = testing::loadText(
        "Variables: g\nInitial State: not g\nGoal: g\n"
        "Event e happens between 0.2 and 0.4\nthen g\n");
    EstimateRequest request;
    request.granularityScale = 1;
    request.runs = 3;
    struct Case {
        double bound;
        std::uint64_t soundReached;
        std::uint64_t consoleReached;
    };
    for (const Case& c : {Case{0.3, 3, 0}, Case{0.2999999999999999, 0, 0}, Case{0.30000000000000004, 3, 3}}) {
        request.timeBound = c.bound;
        request.generator = Generator::sound;
        EXPECT_EQ(estimateProbability(instance, request).goalReached, c.soundReached) << c.bound;
        request.generator = Generator::console;
        EXPECT_EQ(estimateProbability(instance, request).goalReached, c.consoleReached) << c.bound;
    }
    request.timeBound = std::numeric_limits<double>::quiet_NaN();
    request.generator = Generator::sound;
    EXPECT_EQ(estimateProbability(instance, request).goalReached, 0u);
}

// An instance whose ticks do not fit 63 bits is refused before any draw, with the event
// named; the console's time points play it all the same.
TEST(ExactTicks, InstancesWhoseTicksDoNotFitAreRefused) {
    struct Case {
        const char* what;
        std::vector<std::pair<double, double>> intervals;
        int scale;
        bool refused;
        std::uint32_t refusedEvent;
    };
    constexpr double infinity = std::numeric_limits<double>::infinity();
    const std::vector<Case> cases = {
        {"fifteen digits at scale 10", {{0, 1}, {123456789.123456, 123456790}}, 10, false, 0},
        {"fifteen digits at scale 32768", {{0, 1}, {123456789.123456, 123456790}}, 32768, true, 1},
        {"a large whole bound", {{0, 9e18}}, 1, true, 0},
        {"seventeen digits", {{0, 1}, {0.1 + 0.2, 1}}, 1000, true, 1},
        {"an infinite bound", {{0, 1}, {0, infinity}}, 10, true, 1},
        {"many decimals and a large bound", {{0, 1e-9}, {1e9, 1e9 + 1}}, 1000, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TemporalInstance instance = makeInstance(c.intervals);
        EstimateRequest request;
        request.generator = Generator::sound;
        request.granularityScale = c.scale;
        request.runs = 5;
        request.threads = 2;
        const Estimate estimate = estimateProbability(instance, request);
        Xoshiro256 random = Xoshiro256::forRun(1, 0);
        const Xoshiro256 before = random;
        const SimulationRecord record = recordSimulation(instance, c.scale, random);
        if (!c.refused) {
            EXPECT_EQ(estimate.runs, 5u);
            EXPECT_TRUE(record.draw.complete);
            continue;
        }
        EXPECT_EQ(estimate.runs, 0u);
        EXPECT_EQ(estimate.notRun, 5u);
        ASSERT_TRUE(estimate.firstNotRun.has_value());
        EXPECT_EQ(estimate.firstNotRun->reason, NotRunReason::no_exact_ticks);
        EXPECT_EQ(estimate.firstNotRun->blockedEventId.value(), c.refusedEvent);
        EXPECT_FALSE(record.draw.complete);
        EXPECT_EQ(record.draw.reason, NotRunReason::no_exact_ticks);
        EXPECT_EQ(record.draw.blockedEventId.value(), c.refusedEvent);
        EXPECT_TRUE(random == before);  // nothing drawn
        std::ostringstream line;
        writeNotRun(instance, record.draw, c.scale, line);
        EXPECT_EQ(line.str(), "Simulation not run: event e has no exact time points at granularity scale " +
                                  std::to_string(c.scale) + ": the bounds need more digits than 63-bit ticks hold\n");
        request.generator = Generator::console;
        EXPECT_EQ(estimateProbability(instance, request).runs, 5u);
    }
}

// A one-point interval of 17 significant digits at scale 7: its tick and the tick unit
// (1.4e18) are beyond 2^53, and the time point is still the bound itself.
TEST(ExactTicks, TicksBeyondTwoToThe53ReadAsTheNearestNumber) {
    for (const double point : {0.12345678901234568, 9.8765432109876543, 0.30000000000000004}) {
        const TemporalInstance instance = makeInstance({{point, point}});
        Xoshiro256 random = Xoshiro256::forRun(3, 0);
        const SimulationRecord record = recordSimulation(instance, 7, random);
        ASSERT_TRUE(record.draw.complete) << point;
        EXPECT_EQ(record.eventTimePoints[0], point);
    }
}

// Two events that both occur exactly at 2 cannot both get a time point of their own, at any
// scale: every slice of a one-point interval has the same tick, so the second is found blocked
// after one look, not after looking at each of the scale's slices (2^31 of them, seconds a
// run: the thousand runs of the estimate would take most of an hour).
TEST(ExactTicks, OnePointIntervalsSharingTheirPointAreBlockedAtTheLargestScale) {
    const TemporalInstance instance = makeInstance({{2, 2}, {2, 2}});
    constexpr int scale = std::numeric_limits<int>::max();
    Xoshiro256 random = Xoshiro256::forRun(7, 0);
    const SimulationRecord record = recordSimulation(instance, scale, random);
    EXPECT_FALSE(record.draw.complete);
    EXPECT_EQ(record.draw.reason, NotRunReason::no_time_point_of_its_own);
    EXPECT_EQ(record.draw.blockedEventId.value(), 1u);
    QuietRunner runner(instance, scale, TimePointModel::exact_ticks);
    Xoshiro256 quietRandom = Xoshiro256::forRun(7, 0);
    const QuietRun quiet = runner.run(quietRandom);
    EXPECT_EQ(quiet.outcome, SimulationOutcome::not_run);
    EXPECT_EQ(quiet.blockedEventId.value(), 1u);
    EstimateRequest request;
    request.generator = Generator::sound;
    request.granularityScale = scale;
    request.runs = 1000;
    EXPECT_EQ(estimateProbability(instance, request).notRun, 1000u);
}

}  // namespace
}  // namespace tempora
