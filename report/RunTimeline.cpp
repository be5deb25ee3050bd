#include "tempora/report/RunTimeline.h"

#include <cstdint>
#include <string>

#include "tempora/simulation/RandomSource.h"
#include "tempora/simulation/Xoshiro256.h"

namespace tempora::report {

std::optional<Timeline> timelineOfRun(const TemporalInstance& instance, const RunHeader& header,
                                      TimePointDraw* notRun) {
    SimulationRecord record;
    if (header.generator == Generator::console) {
        RandomSource random(header.seed);
        record = recordSimulation(instance, header.scale, random);
    } else {
        Xoshiro256 random = Xoshiro256::forRun(header.seed, static_cast<std::uint64_t>(header.run - 1));
        record = recordSimulation(instance, header.scale, random);
    }
    if (!record.draw.complete) {
        if (notRun != nullptr) {
            *notRun = record.draw;
        }
        return std::nullopt;
    }
    Timeline timeline = timelineOfSteps(instance, record.steps);
    timeline.subject = "run of seed " + std::to_string(header.seed);
    if (header.run != 1) {
        timeline.subject = "run " + std::to_string(header.run) + " of seed " + std::to_string(header.seed);
    }
    timeline.scale = header.scale;
    return timeline;
}

}  // namespace tempora::report
