#pragma once

// The commands that draw: timeline (one run as SVG) and simulate --curve (the goal's
// probability over time as SVG, JSON or CSV).

#include <ostream>

#include "ExitCode.h"
#include "Options.h"
#include "tempora/instance/TemporalInstance.h"
#include "tempora/simulation/Timeline.h"

namespace tempora::cli {

// The picture goes to --output when given, else to `out`; every message to `err`.
ExitCode drawTimeline(const Options& options, const TemporalInstance& instance, std::ostream& out, std::ostream& err);
ExitCode drawCurve(const Options& options, const TemporalInstance& instance, std::ostream& out, std::ostream& err);

// The timeline as one JSON document "timeline" (docs/json.md).
void writeTimelineJson(const Timeline& timeline, std::ostream& out);

// Writes a timeline, whatever history it shows, where the options say: SVG, or with
// --format json its document.
ExitCode deliverTimeline(const Options& options, const Timeline& timeline, std::ostream& out, std::ostream& err);

}  // namespace tempora::cli
