// Fuzz target: loading an arbitrary description and printing its instance report.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "tempora/instance/TemporalInstance.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string description(reinterpret_cast<const char*>(data), size);
    std::ostringstream echo;
    std::ostringstream diagnostics;
    tempora::TemporalInstance instance;
    if (!instance.readInstanceFromString(description, tempora::LoadStreams{echo, diagnostics})) {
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
    instance.readInstanceFromString(description, tempora::LoadStreams{echoAgain, diagnosticsAgain});
    std::ostringstream reportAgain;
    instance.printInstance(reportAgain);
    instance.checkTimeIntervals(reportAgain);
    if (reportAgain.str() != report.str() || echoAgain.str() != echo.str()) {
        __builtin_trap();
    }
    return 0;
}
