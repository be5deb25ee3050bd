#pragma once

// The timeline of one random run, as a picture or the timeline document shows it: the run that
// the run reports play with the same seed, scale and generator, titled by its seed and number.

#include <optional>
#include <vector>

#include "tempora/instance/TemporalInstance.h"
#include "tempora/report/Json.h"
#include "tempora/simulation/Simulation.h"
#include "tempora/simulation/Timeline.h"
#include "tempora/util/Diagnostic.h"

namespace tempora::report {

// The run of `header` (with the console's generator its first run from the seed, with the sound
// one run header.run of the seed); nothing when it cannot run, with the draw that says why in
// `notRun` when given.
std::optional<Timeline> timelineOfRun(const TemporalInstance& instance, const RunHeader& header,
                                      TimePointDraw* notRun = nullptr);

// The same run asked `property`: it ends where it meets an avoided condition, and the timeline
// keeps the avoided conditions and where the run met one.
std::optional<Timeline> timelineOfRun(const TemporalInstance& instance, const RunHeader& header, TimePointDraw* notRun,
                                      const Property& property);

// Marks the timeline of a plan as not holding when validate's findings of it hold an error:
// the picture then says where the plan first fails.
void markWherePlanFails(Timeline& timeline, const std::vector<Diagnostic>& findings);

}  // namespace tempora::report
