#pragma once

// A description loaded for use, as every program and front end loads one: a description that
// nothing can be done with is refused, and a reversed interval, which a simulation takes
// anyway (it draws between the two numbers), is warned about on loading. Checking a
// description (every finding of it) is TemporalInstance::load with its records.

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "tempora/instance/TemporalInstance.h"
#include "tempora/util/Diagnostic.h"

namespace tempora {

// What a use does with an event whose interval does not begin before it ends: warned about
// on loading, or refused by the use itself (a search says so on its own).
enum class BadIntervals : std::uint8_t { warned, refusedByTheUse };

struct DescriptionLoad {
    // Nothing for a description refused: a bound no number holds exactly, or a text that
    // describes nothing.
    std::optional<TemporalInstance> instance;
    // The finding that refuses it, or the warnings of its reversed intervals (with
    // BadIntervals::warned), each with its place and `fileName`.
    std::vector<Diagnostic> messages;
};

// Loads the description that `in` holds (the file `fileName`), writing what the load echoes
// and reports to `streams`.
DescriptionLoad loadDescription(std::istream& in, const std::string& fileName, LoadStreams streams,
                                BadIntervals badIntervals = BadIntervals::warned);

}  // namespace tempora
