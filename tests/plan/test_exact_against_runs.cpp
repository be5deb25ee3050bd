// The exact probability against the random runs: at a fine scale, counted runs estimate the
// probability the sweep computes. The two stand side by side below this layer, which is the
// lowest that sees both.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "InstanceBuilders.h"
#include "TwisterInstances.h"
#include "tempora/exact/ExactProbability.h"
#include "tempora/simulation/Estimate.h"
#include "tempora/simulation/Statistics.h"

namespace tempora {
namespace {

using testing::makeEvent;
using testing::randomInstance;
using testing::randomRule;

constexpr double INF = std::numeric_limits<double>::infinity();

ExactResult exact(const TemporalInstance& instance, std::optional<double> by = std::nullopt) {
    ExactRequest request;
    request.by = by;
    request.threads = 1;
    return exactGoalProbability(instance, request);
}

// Five to seven events over four variables, bounds in hundredths of [0, 6].
TemporalInstance generateFine(std::mt19937& generator) {
    const auto numOfEvents = static_cast<std::size_t>(5 + generator() % 3);
    std::vector<Event> events;
    for (std::size_t i = 0; i < numOfEvents; ++i) {
        const auto start = generator() % 400;
        const double earliest = static_cast<double>(start) / 100.0;
        const double latest = static_cast<double>(start + 1 + generator() % 200) / 100.0;
        std::vector<CausalRule> rules;
        for (std::uint32_t r = 0, numOfRules = 1 + generator() % 2; r < numOfRules; ++r) {
            rules.push_back(randomRule(generator, 4));
        }
        events.push_back(makeEvent(std::string(1, static_cast<char>('A' + i)), earliest, latest, rules));
    }
    return randomInstance(generator, {"a", "b", "c", "d"}, events);
}

TEST(ExactProbability, AgreesWithRandomRunsAtAFineScale) {
    std::mt19937 generator(7);
    int compared = 0;
    for (int trial = 0; trial < 400 && compared < 4; ++trial) {
        const TemporalInstance instance = generateFine(generator);
        const ExactResult result = exact(instance);
        ASSERT_EQ(result.status, ExactStatus::done);
        if (result.probability < 0.1 || result.probability > 0.9) {
            continue;  // where the order of the events decides
        }
        ++compared;
        EstimateRequest request;
        // A scale that divides 32768, the number of draws: every slice is as likely.
        request.granularityScale = 2048;
        request.generator = Generator::console;
        request.runs = 200000;
        request.streams = RunStreams::per_run;
        request.threads = 0;
        request.seed = static_cast<std::uint32_t>(trial + 1);
        for (const double by : {INF, 4.0}) {
            request.timeBound = by;
            const double expected = by == INF ? result.probability : exact(instance, by).probability;
            const Estimate estimate = estimateProbability(instance, request);
            ASSERT_EQ(estimate.runs, request.runs);
            // Five standard deviations, and what slices of 1/2048 of an interval may shift.
            const double spread = std::sqrt(std::max(expected * (1 - expected), 0.01) / 200000.0);
            EXPECT_NEAR(estimate.probability, expected, 5 * spread + 5e-4) << trial << " by " << by;
        }
    }
    EXPECT_EQ(compared, 4);
}

// Three to six events over four variables, bounds in tenths to thousandths of [0, 5], now and
// then one of a single point, and sometimes a time bound.
TemporalInstance generateVaried(std::mt19937& generator) {
    const auto numOfEvents = static_cast<std::size_t>(3 + generator() % 4);
    const double unit = std::array<double, 3>{10.0, 100.0, 1000.0}[generator() % 3];
    std::vector<Event> events;
    for (std::size_t i = 0; i < numOfEvents; ++i) {
        const auto steps = static_cast<std::uint32_t>(4 * unit);
        const double earliest = static_cast<double>(generator() % steps) / unit;
        const double width = generator() % 6 == 0 ? 0.0 : static_cast<double>(1 + generator() % steps) / unit;
        std::vector<CausalRule> rules;
        for (std::uint32_t r = 0, numOfRules = 1 + generator() % 2; r < numOfRules; ++r) {
            rules.push_back(randomRule(generator, 4));
        }
        events.push_back(makeEvent(std::string(1, static_cast<char>('A' + i)), earliest, earliest + width, rules));
    }
    return randomInstance(generator, {"a", "b", "c", "d"}, events);
}

// The default estimate is of the model the sweep computes: over generated descriptions whose
// goal is neither sure nor impossible, the 99.9% interval of 10^6 runs holds the exact value in
// at least 99% of them. With 200 descriptions a sound estimate misses 0.2 of them on average,
// and 3 misses or more would come by chance once in a thousand seeds; a draw of another model
// (the grid of scale 10, or times compared as rounded doubles) misses in most of them, since
// its probability is off by far more than the interval's half width of about 0.0016.
TEST(ExactProbability, TheDefaultEstimatesIntervalHoldsTheExactValue) {
    std::mt19937 generator(2027);
    constexpr int DESCRIPTIONS = 200;
    int checked = 0;
    int held = 0;
    for (int trial = 0; checked < DESCRIPTIONS; ++trial) {
        ASSERT_LT(trial, 40 * DESCRIPTIONS);
        const TemporalInstance instance = generateVaried(generator);
        const std::optional<double> by =
            generator() % 4 == 0 ? std::optional<double>(static_cast<double>(generator() % 500) / 100.0) : std::nullopt;
        const ExactResult result = exact(instance, by);
        // Two one-point events at one time have no model to estimate; a sure or impossible
        // goal says nothing of the model's chances.
        if (result.status != ExactStatus::done || result.probability < 0.01 || result.probability > 0.99) {
            continue;
        }
        ++checked;
        EstimateRequest request;
        request.runs = 1000000;
        request.confidence = 0.999;
        request.threads = 6;
        request.seed = static_cast<std::uint32_t>(trial + 1);
        if (by) {
            request.timeBound = *by;
        }
        const Estimate estimate = estimateProbability(instance, request);
        ASSERT_EQ(estimate.runs, request.runs) << trial;
        if (estimate.interval.low <= result.probability && result.probability <= estimate.interval.high) {
            ++held;
        } else {
            std::cout << "description " << trial << ": exact " << result.probability << ", interval ["
                      << estimate.interval.low << ", " << estimate.interval.high << "]\n";
        }
    }
    std::cout << held << " of " << checked << " intervals hold the exact value\n";
    EXPECT_GE(held * 100, 99 * checked);
}
}  // namespace
}  // namespace tempora
