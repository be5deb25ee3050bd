// The exact probability against the random runs: at a fine scale, counted runs estimate the
// probability the sweep computes. The two stand side by side below this layer, which is the
// lowest that sees both.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "InstanceBuilders.h"
#include "TwisterInstances.h"
#include "tempora/exact/ExactProbability.h"
#include "tempora/simulation/Estimate.h"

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
        const double earliest = static_cast<double>(generator() % 400) / 100.0;
        const double latest = earliest + static_cast<double>(1 + generator() % 200) / 100.0;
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

}  // namespace
}  // namespace tempora
