// The run the run reports number: run n of a seed with the sound generator, the run from the
// console generator's state with the console's, and the seed of the run after it; each the same
// history as the generator it stands for gives.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Examples.h"
#include "tempora/simulation/RandomSource.h"
#include "tempora/simulation/Simulation.h"
#include "tempora/simulation/Xoshiro256.h"

namespace tempora {
namespace {

void expectSameHistory(const SimulationRecord& got, const SimulationRecord& expected) {
    EXPECT_EQ(got.draw.complete, expected.draw.complete);
    EXPECT_EQ(got.eventTimePoints, expected.eventTimePoints);
    ASSERT_EQ(got.steps.size(), expected.steps.size());
    for (std::size_t k = 0; k < got.steps.size(); ++k) {
        EXPECT_EQ(got.steps[k].event, expected.steps[k].event);
        EXPECT_EQ(got.steps[k].timePoint, expected.steps[k].timePoint);
        EXPECT_EQ(got.steps[k].after.stateBitset, expected.steps[k].after.stateBitset);
    }
    EXPECT_EQ(got.outcome, expected.outcome);
}

TEST(NumberedRun, IsTheHistoryOfItsGeneratorAndGivesTheNextSeed) {
    for (const char* name : {"lamp.txt", "traffic_light.txt", "coffee_machine.txt", "pump_station.txt"}) {
        SCOPED_TRACE(name);
        const TemporalInstance instance = testing::loadExample(name);
        const int scale = 7;
        RandomSource console(12345);
        std::uint32_t consoleSeed = 12345;
        for (long long run = 1; run <= 5; ++run) {
            expectSameHistory(recordNumberedRun(instance, scale, Generator::console, consoleSeed, run),
                              recordSimulation(instance, scale, console));
            EXPECT_EQ(consoleSeed, console.state);

            std::uint32_t soundSeed = 99;
            Xoshiro256 sound = Xoshiro256::forRun(99, static_cast<std::uint64_t>(run - 1));
            expectSameHistory(recordNumberedRun(instance, scale, Generator::sound, soundSeed, run),
                              recordSimulation(instance, scale, sound));
            EXPECT_EQ(soundSeed, 99u);
        }
    }
}

}  // namespace
}  // namespace tempora
