/*
 * Loads a description from a stream and withholds the instance when an error stands in the way of
 * the intended use. The findings, stamped with the file name, and the interval records are
 * returned either way. A lenient use takes the instance despite errors, and a use that replaces
 * the goal disregards errors about the goal.
 */
#include "tempora/instance/DescriptionLoad.h"

#include <algorithm>
#include <utility>

namespace tempora {

bool concernsTheGoal(const Diagnostic& finding, const DescriptionFindings& load) {
    switch (finding.code) {
        case DiagnosticCode::empty_goal:
        case DiagnosticCode::unreachable_goal:
        case DiagnosticCode::goal_holds_initially:
            return true;
        case DiagnosticCode::not_a_description:
            // The whole file, whatever its first line is.
            return false;
        default:
            return std::find(load.goalLines.begin(), load.goalLines.end(), finding.line) != load.goalLines.end();
    }
}

bool refusesUse(const DescriptionFindings& load, bool goalReplaced) {
    return std::any_of(load.findings.begin(), load.findings.end(), [&](const Diagnostic& finding) {
        return finding.severity == Severity::error && !(goalReplaced && concernsTheGoal(finding, load));
    });
}

DescriptionLoad loadDescription(std::istream& in, const std::string& fileName, LoadStreams streams,
                                DescriptionUse use) {
    DescriptionLoad result;
    TemporalInstance instance;
    LoadResult load = instance.load(LoadSource::stream(in), {.streams = streams, .collectDiagnostics = true});
    for (Diagnostic& finding : load.diagnostics) {
        finding.file = fileName;
    }
    // Filled before the decision below, because refusesUse reads both the findings and the goal
    // lines from here.
    result.found = DescriptionFindings{std::move(load.diagnostics), std::move(load.goalLines)};
    if (use.lenient || !refusesUse(result.found, use.goalReplaced)) {
        result.instance = std::move(instance);
    }
    result.badIntervals = std::move(load.badIntervals);
    return result;
}

}  // namespace tempora
