#include "tempora/instance/DescriptionLoad.h"

#include <algorithm>

namespace tempora {

namespace {

// The findings for which every use but a check refuses a description.
bool refuses(const Diagnostic& finding) {
    return finding.code == DiagnosticCode::unrepresentable_bound || finding.code == DiagnosticCode::not_a_description;
}

// The bad-interval findings of the reversed intervals, each once as a warning: a use that
// takes such an interval draws between its two numbers, which the file does not say. A single
// point is what the file says, so its finding stays a check's. Each record names its event and
// the place of its finding.
void warnReversedIntervals(const std::string& fileName, const LoadResult& load, std::vector<Diagnostic>& messages) {
    for (const IntervalFinding& interval : load.badIntervals) {
        if (!interval.reversed()) {
            continue;
        }
        const auto finding = std::find_if(load.diagnostics.begin(), load.diagnostics.end(), [&](const Diagnostic& d) {
            return d.code == DiagnosticCode::bad_interval && d.line == interval.line && d.column == interval.column;
        });
        if (finding != load.diagnostics.end()) {
            Diagnostic warning = *finding;
            warning.file = fileName;
            warning.severity = Severity::warning;
            messages.push_back(std::move(warning));
        }
    }
}

}  // namespace

DescriptionLoad loadDescription(std::istream& in, const std::string& fileName, LoadStreams streams,
                                BadIntervals badIntervals) {
    DescriptionLoad result;
    TemporalInstance instance;
    LoadResult load = instance.load(LoadSource::stream(in), {.streams = streams, .collectDiagnostics = true});
    const auto refusal = std::find_if(load.diagnostics.begin(), load.diagnostics.end(), refuses);
    if (refusal != load.diagnostics.end()) {
        refusal->file = fileName;
        result.messages.push_back(std::move(*refusal));
        return result;
    }
    if (badIntervals == BadIntervals::warned) {
        warnReversedIntervals(fileName, load, result.messages);
    }
    result.instance = std::move(instance);
    return result;
}

}  // namespace tempora
