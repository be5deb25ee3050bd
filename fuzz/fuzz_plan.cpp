// Fuzz target: a plan read from arbitrary text, in either format (readPlanText, and
// readPlanJson on the same text), and validated in both readings. The input is
// an instance description, a line "%%", and the plan; without that line the plan is read
// against the pump station. Every plan read must validate without fault, its findings must
// name the plan file and lie on lines of it, and the timed search's plan of a small instance
// must validate clean.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tempora/instance/TemporalInstance.h"
#include "tempora/plan/PlanJson.h"
#include "tempora/plan/Validate.h"
#include "tempora/planner/TimedSearch.h"

namespace {

const char* const PUMP_STATION =
    "Variables: tankLow, pumpOn, valveOpen, tankFull, alarm\nInitial State: tankLow, valveOpen\n"
    "Goal: tankFull, not pumpOn, not alarm\nEvent startPump happens between 0 and 2\nIf tankLow and not pumpOn\n"
    "then pumpOn\nEvent fill happens between 1 and 6\nIf pumpOn and valveOpen\nthen tankFull, not tankLow\n"
    "If pumpOn and not valveOpen\nthen alarm\nEvent closeValve happens between 3 and 7\nIf valveOpen\n"
    "then not valveOpen\nEvent stopPump happens between 5 and 9\nIf pumpOn and not tankFull\n"
    "then not pumpOn, alarm\nIf pumpOn and tankFull\nthen not pumpOn\n";

constexpr std::size_t MAX_TIMED_EVENTS = 6;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find("\n%%\n");
    const std::string description = split == std::string::npos ? PUMP_STATION : input.substr(0, split);
    const std::string planText = split == std::string::npos ? input : input.substr(split + 4);

    tempora::TemporalInstance instance;
    instance.load(tempora::LoadSource::text(description));
    const tempora::PlanReading reading = tempora::readPlanText(instance, planText, "plan");
    const int lines = static_cast<int>(std::count(planText.begin(), planText.end(), '\n')) + 1;
    if (!reading.isPlan && reading.diagnostics.empty()) {
        std::abort();  // no plan, and nothing that says why
    }
    // The JSON reader on any text, a document or not, says why when it reads no plan.
    const tempora::PlanReading jsonReading = tempora::readPlanJson(instance, planText, "plan");
    if (!jsonReading.isPlan && jsonReading.diagnostics.empty()) {
        std::abort();
    }
    for (const tempora::PlanReading* read : {&reading, &jsonReading}) {
        if (!read->isPlan) {
            continue;
        }
        for (const tempora::ValidationReading mode :
             {tempora::ValidationReading::run, tempora::ValidationReading::any_rule}) {
            for (const tempora::Diagnostic& finding : tempora::validate(instance, read->plan, mode)) {
                if (finding.file != "plan" || finding.line < 0 || finding.line > lines || finding.message.empty()) {
                    std::abort();
                }
            }
        }
    }

    if (instance.vectOfEvents.size() <= MAX_TIMED_EVENTS) {
        tempora::SearchLimits limits;
        limits.maxStoredNodes = 4096;
        const tempora::TimedSearchResult timed = tempora::searchTimedPlan(instance, limits, tempora::discardStream());
        if (timed.outcome == tempora::SearchOutcome::found &&
            !tempora::isValidPlan(tempora::validate(instance, timed.plan))) {
            std::abort();
        }
    }
    return 0;
}
