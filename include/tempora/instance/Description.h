#pragma once

// A description as the front ends take it (tempora-cli's commands, the Python package): the
// load refused for a bound no number holds exactly or a file that describes nothing, and a
// warning for every reversed interval, which a run draws between its two numbers although the
// file does not say so. Every other finding stays check's to report.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tempora/instance/TemporalInstance.h"
#include "tempora/util/Diagnostic.h"

namespace tempora {

// What a front end does with an event whose interval does not begin before it ends: one that
// takes it anyway (a simulation draws between the two numbers) warns about it once on loading,
// one whose search refuses the instance says so itself.
enum class BadIntervals : std::uint8_t { warned, refusedByTheCommand };

struct DescriptionLoad {
    std::optional<TemporalInstance> instance;  // nothing when the description is refused
    // The finding that refuses it, or with BadIntervals::warned the bad-interval finding of
    // every reversed interval as a warning, place included; each names the file as given.
    std::vector<Diagnostic> messages;
};

// Loads the description of `source` (the file `fileName`), the lines read and the reader's own
// messages going to `streams`.
DescriptionLoad loadDescription(const LoadSource& source, const std::string& fileName, const LoadStreams& streams,
                                BadIntervals badIntervals = BadIntervals::warned);

}  // namespace tempora
