#pragma once

// A description loaded for use, as every program and front end loads one: with every finding
// of check, and refused when one of them is an error, that is when the loaded model differs
// from what the file says in a way that decides results. A lenient use computes on the
// description as the console does, whatever its findings.

#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "tempora/instance/TemporalInstance.h"
#include "tempora/util/Diagnostic.h"

namespace tempora {

// What a use of a description takes from the file.
struct DescriptionUse {
    // Compute on the description whatever its findings say.
    bool lenient = false;
    // The goal comes from elsewhere than the file, so that the file's goal decides nothing.
    bool goalReplaced = false;
};

// Every finding of a load, with the lines that say what the goal is.
struct DescriptionFindings {
    // Ordered by place, each with the file's name.
    std::vector<Diagnostic> findings;
    // The lines read as Goal lines or meant as one (LoadResult::goalLines).
    std::vector<int> goalLines;
};

// Whether the finding is about the file's goal: on a Goal line or a line meant as one, or
// about what the goal is (empty, unreachable, holding at the start).
bool concernsTheGoal(const Diagnostic& finding, const DescriptionFindings& load);

// Whether a use refuses the description: one of its findings is an error, not counting those
// about the goal when the use replaces it. The one decision every front end takes.
bool refusesUse(const DescriptionFindings& load, bool goalReplaced);

struct DescriptionLoad {
    // Nothing for a description refused for the use.
    std::optional<TemporalInstance> instance;
    DescriptionFindings found;
    // Every interval that does not begin before it ends, with its place: a use that refuses
    // one says where it is.
    std::vector<IntervalFinding> badIntervals;
};

// Loads the description that `in` holds (the file `fileName`) for `use`, writing what the load
// echoes and reports to `streams`.
DescriptionLoad loadDescription(std::istream& in, const std::string& fileName, LoadStreams streams,
                                DescriptionUse use = {});

}  // namespace tempora
