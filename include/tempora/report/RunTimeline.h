#pragma once

// The timeline picture's data of one random run, as simulate plays it with the same seed,
// scale and generator and as tempora-cli timeline and the Python package draw it.

#include <cstdint>
#include <optional>

#include "tempora/instance/TemporalInstance.h"
#include "tempora/simulation/Sampling.h"
#include "tempora/simulation/Simulation.h"
#include "tempora/simulation/Timeline.h"

namespace tempora::report {

struct RunTimeline {
    TimePointDraw draw;                // complete unless the run cannot run
    std::optional<Timeline> timeline;  // when it can
};

// Run `run` (from 1) of the seed with the sound generator, the run from the state `seed` with
// the console's; titled "run of seed S", or "run K of seed S" past the first, at the scale.
RunTimeline timelineOfRun(const TemporalInstance& instance, int scale, Generator generator, std::uint32_t seed,
                          long long run);

}  // namespace tempora::report
