/*
 * Loads a description and boils its findings down to what the caller needs: one refusal, or the
 * instance with optional warnings. The load collects diagnostics, and the first one that refuses()
 * accepts ends it with no instance and that finding alone. Otherwise the instance is handed over,
 * and findings other than reversed intervals are dropped, even those of error severity.
 */
#include "tempora/instance/Description.h"

#include <algorithm>
#include <utility>

namespace tempora {

namespace {

bool refuses(const Diagnostic& finding) {
    return finding.code == DiagnosticCode::unrepresentable_bound || finding.code == DiagnosticCode::not_a_description;
}

// Each reversed interval once: a single point is what the file says, so its finding stays
// check's. Each record names its event and the place of its finding.
std::vector<Diagnostic> reversedIntervalWarnings(const std::string& fileName, const LoadResult& load) {
    std::vector<Diagnostic> warnings;
    for (const IntervalFinding& interval : load.badIntervals) {
        if (!interval.reversed()) {
            continue;
        }
        // The interval record holds no wording, so the loader's own finding is looked up by code,
        // line and column; a record without a match gives no warning.
        const auto finding = std::find_if(load.diagnostics.begin(), load.diagnostics.end(), [&](const Diagnostic& d) {
            return d.code == DiagnosticCode::bad_interval && d.line == interval.line && d.column == interval.column;
        });
        if (finding != load.diagnostics.end()) {
            // A copy, since the load is const here; its severity is overwritten whatever the
            // loader gave it.
            Diagnostic warning = *finding;
            warning.file = fileName;
            warning.severity = Severity::warning;
            warnings.push_back(std::move(warning));
        }
    }
    return warnings;
}

}  // namespace

DescriptionLoad loadDescription(const LoadSource& source, const std::string& fileName, const LoadStreams& streams,
                                BadIntervals badIntervals) {
    TemporalInstance instance;
    LoadResult load = instance.load(source, {.streams = streams, .collectDiagnostics = true});
    const auto refusal = std::find_if(load.diagnostics.begin(), load.diagnostics.end(), refuses);
    // Tested before the instance is moved out, so a refused load never hands over a partly usable
    // one.
    if (refusal != load.diagnostics.end()) {
        Diagnostic refused = std::move(*refusal);
        refused.file = fileName;
        return DescriptionLoad{std::nullopt, {std::move(refused)}};
    }
    DescriptionLoad loaded{std::move(instance), {}};
    if (badIntervals == BadIntervals::warned) {
        loaded.messages = reversedIntervalWarnings(fileName, load);
    }
    return loaded;
}

}  // namespace tempora
