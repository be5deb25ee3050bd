#pragma once

// The timeline of one random run, as a picture or the timeline document shows it: the run that
// the run reports play with the same seed, scale and generator, titled by its seed and number.

#include <optional>

#include "tempora/instance/TemporalInstance.h"
#include "tempora/report/Json.h"
#include "tempora/simulation/Simulation.h"
#include "tempora/simulation/Timeline.h"

namespace tempora::report {

// The run of `header` (with the console's generator its first run from the seed, with the sound
// one run header.run of the seed); nothing when it cannot run, with the draw that says why in
// `notRun` when given.
std::optional<Timeline> timelineOfRun(const TemporalInstance& instance, const RunHeader& header,
                                      TimePointDraw* notRun = nullptr);

}  // namespace tempora::report
