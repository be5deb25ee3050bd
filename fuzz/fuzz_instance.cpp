// Fuzz target: loading an arbitrary description and printing its instance report.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "tempora/instance/TemporalInstance.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string description(reinterpret_cast<const char*>(data), size);
    std::ostringstream echo;
    std::ostringstream diagnostics;
    tempora::TemporalInstance instance;
    if (!instance.load(tempora::LoadSource::text(description), {.streams = tempora::LoadStreams{echo, diagnostics}})
             .loaded) {
        return 0;
    }
    std::ostringstream report;
    instance.printInstance(report);
    instance.checkTimeIntervals(report);

    // Every id a name was given has its name back, and no two names share an id.
    if (instance.mapVarIdToVarName.size() != instance.mapVarNameToVarId.size()) {
        __builtin_trap();
    }
    for (const auto& [name, id] : instance.mapVarNameToVarId) {
        const auto entry = instance.mapVarIdToVarName.find(id);
        if (entry == instance.mapVarIdToVarName.end() || entry->second != name) {
            __builtin_trap();
        }
    }
    // Events come sorted by the start of their interval, each with a rule at least.
    for (std::size_t i = 0; i < instance.vectOfEvents.size(); ++i) {
        if (instance.vectOfEvents[i].vectOfCausalRules.empty()) {
            __builtin_trap();
        }
        if (i > 0 && instance.vectOfEvents[i].earliestTimePoint < instance.vectOfEvents[i - 1].earliestTimePoint) {
            __builtin_trap();
        }
    }

    // A second load into the same instance gives the same report.
    std::ostringstream echoAgain;
    std::ostringstream diagnosticsAgain;
    instance.load(tempora::LoadSource::text(description),
                  {.streams = tempora::LoadStreams{echoAgain, diagnosticsAgain}});
    std::ostringstream reportAgain;
    instance.printInstance(reportAgain);
    instance.checkTimeIntervals(reportAgain);
    if (reportAgain.str() != report.str() || echoAgain.str() != echo.str()) {
        __builtin_trap();
    }

    // A load that collects findings gives the same instance and messages, and every finding
    // has a place in the text: a line that exists and a column inside it.
    std::ostringstream echoCollecting;
    std::ostringstream diagnosticsCollecting;
    const std::vector<tempora::Diagnostic> findings =
        instance
            .load(tempora::LoadSource::text(description),
                  {.streams = tempora::LoadStreams{echoCollecting, diagnosticsCollecting}, .collectDiagnostics = true})
            .diagnostics;
    std::ostringstream reportCollecting;
    instance.printInstance(reportCollecting);
    instance.checkTimeIntervals(reportCollecting);
    if (reportCollecting.str() != report.str() || echoCollecting.str() != echo.str() ||
        diagnosticsCollecting.str() != diagnostics.str()) {
        __builtin_trap();
    }
    std::vector<std::size_t> lineLengths;
    std::istringstream lines(description);
    for (std::string line; std::getline(lines, line);) {
        lineLengths.push_back(line.size());
    }
    for (const tempora::Diagnostic& finding : findings) {
        const auto line = static_cast<std::size_t>(finding.line);
        const bool placed = line >= 1 && line <= lineLengths.size() && finding.column >= 1 &&
                            static_cast<std::size_t>(finding.column) <= lineLengths[line - 1];
        const bool wholeFile = finding.code == tempora::DiagnosticCode::not_a_description ||
                               finding.code == tempora::DiagnosticCode::empty_goal;
        if (!placed && !(wholeFile && finding.line == 1 && finding.column == 1)) {
            __builtin_trap();
        }
    }
    return 0;
}
