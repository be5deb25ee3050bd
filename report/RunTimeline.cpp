#include "tempora/report/RunTimeline.h"

#include <string>
#include <utility>

#include "tempora/simulation/RandomSource.h"
#include "tempora/simulation/Xoshiro256.h"

namespace tempora::report {

RunTimeline timelineOfRun(const TemporalInstance& instance, int scale, Generator generator, std::uint32_t seed,
                          long long run) {
    SimulationRecord record;
    if (generator == Generator::console) {
        RandomSource random(seed);
        record = recordSimulation(instance, scale, random);
    } else {
        Xoshiro256 random = Xoshiro256::forRun(seed, static_cast<std::uint64_t>(run - 1));
        record = recordSimulation(instance, scale, random);
    }
    if (!record.draw.complete) {
        return RunTimeline{record.draw, std::nullopt};
    }
    Timeline timeline = timelineOfSteps(instance, record.steps);
    timeline.subject = "run of seed " + std::to_string(seed);
    if (run != 1) {
        timeline.subject = "run " + std::to_string(run) + " of seed " + std::to_string(seed);
    }
    timeline.scale = scale;
    return RunTimeline{record.draw, std::move(timeline)};
}

}  // namespace tempora::report
