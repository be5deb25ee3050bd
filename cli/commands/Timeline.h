#pragma once

// tempora-cli timeline FILE: draws a history on a time axis as SVG (or its data, the JSON
// document "timeline"): a run that simulate --seed S --scale N plays (the first, or --run K), the plan of a
// file (--plan) or the plan of the timed search (--timed).

#include <optional>
#include <ostream>
#include <string>

#include "CommandLine.h"
#include "tempora/instance/TemporalInstance.h"
#include "tempora/report/TimelineSvg.h"
#include "tempora/simulation/Sampling.h"
#include "tempora/simulation/Timeline.h"

namespace tempora::cli {

struct TimelineOptions {
    std::string fileName;
    bool quiet = false;    // print none of the description's findings
    bool lenient = false;  // compute on a description with errors (--lenient)
    long long seed = 1;
    long long scale = CONTINUOUS_TIME;  // the console's generator: CONSOLE_SCALE unless given
    Generator generator = Generator::sound;
    long long run = 1;                      // the sound generator's run of the seed to draw (from 1)
    std::optional<std::string> planFile;    // draw the plan of this file, not a run
    bool timed = false;                     // draw the plan of the timed search, not a run
    std::optional<std::string> outputFile;  // the picture's file (default: standard output)
    long long maxHeight = static_cast<long long>(report::DEFAULT_MAX_TIMELINE_HEIGHT);  // the tallest picture drawn
};

void setUpTimeline(CLI::App& command, TimelineOptions& options);

// The timeline of the run that simulate plays with the same seed, scale and generator (the
// sound generator's run --run, the console's first); nothing, with the reason on `err`, when
// the run cannot run.
std::optional<Timeline> timelineOfRun(const TimelineOptions& options, const TemporalInstance& instance,
                                      std::ostream& err);

// The picture goes to --output when given, else to standard output. Exit codes: done,
// failure (an unreadable file, a run that cannot run, a file that holds no plan one can draw,
// a picture taller than --max-height, an unwritable picture), and for --timed not_found and limit_reached.
ExitCode runTimeline(const TimelineOptions& options, const CommandContext& context);

}  // namespace tempora::cli
