/*
 * Replays one numbered run and turns its recorded steps into a timeline that can be drawn. The
 * shorter overload supplies the instance's goal as the property and the longer one does the work.
 * A separate pass then copies the first error among a plan's findings onto a finished timeline.
 */
#include "tempora/report/RunTimeline.h"

#include <cstdint>
#include <string>

namespace tempora::report {

std::optional<Timeline> timelineOfRun(const TemporalInstance& instance, const RunHeader& header,
                                      TimePointDraw* notRun) {
    return timelineOfRun(instance, header, notRun, Property::ofGoal(instance));
}

std::optional<Timeline> timelineOfRun(const TemporalInstance& instance, const RunHeader& header, TimePointDraw* notRun,
                                      const Property& property) {
    std::uint32_t seed = header.seed;
    const SimulationRecord record =
        recordNumberedRun(instance, header.scale, header.generator, seed, header.run, property);
    // An incomplete draw yields no timeline; the caller learns which draw it was only by passing a
    // non-null notRun, which is otherwise left untouched.
    if (!record.draw.complete) {
        if (notRun != nullptr) {
            *notRun = record.draw;
        }
        return std::nullopt;
    }
    Timeline timeline = timelineOfSteps(instance, record.steps, property);
    timeline.subject = "run of seed " + std::to_string(header.seed);
    // Run 1 goes by its seed alone: seed 7 gives "run of seed 7", while run 3 gives "run 3 of seed
    // 7".
    if (header.run != 1) {
        timeline.subject = "run " + std::to_string(header.run) + " of seed " + std::to_string(header.seed);
    }
    timeline.scale = scaleOfRuns(header.generator, header.scale);
    timeline.model = modelName(header.generator, header.scale);
    return timeline;
}

// Findings below error severity are skipped and the first error wins, so without one notHolding
// keeps its earlier value.
void markWherePlanFails(Timeline& timeline, const std::vector<Diagnostic>& findings) {
    for (const Diagnostic& finding : findings) {
        if (finding.severity == Severity::error) {
            timeline.notHolding = finding.message;
            return;
        }
    }
}

}  // namespace tempora::report
