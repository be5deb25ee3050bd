// Fuzz target: the run-faithful timed search (TimedSearch.h) with plan validation on an
// arbitrary description. A plan the search finds must validate as a run and with any rule,
// stay inside the search's own limits, and validate the same once written as the solution
// text and as the plan's JSON and read back (readPlanText, readPlanJson); a search that
// finds none must leave the plan empty.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tempora/instance/TemporalInstance.h"
#include "tempora/plan/PlanJson.h"
#include "tempora/plan/SolutionReport.h"
#include "tempora/plan/Validate.h"
#include "tempora/planner/TimedSearch.h"
#include "tempora/util/Output.h"

namespace {

constexpr std::uint64_t NODE_LIMIT = 4096;
constexpr std::size_t MAX_EVENTS = 12;

void fail(const char* what, const std::vector<tempora::Diagnostic>& findings) {
    std::fprintf(stderr, "timed search: %s\n", what);
    for (const tempora::Diagnostic& finding : findings) {
        const std::string_view code = tempora::codeText(finding.code);
        std::fprintf(stderr, "  %.*s: %s\n", static_cast<int>(code.size()), code.data(), finding.message.c_str());
    }
    __builtin_trap();
}

void expectValid(const tempora::TemporalInstance& instance, const tempora::Plan& plan,
                 tempora::ValidationReading reading, const char* what) {
    const std::vector<tempora::Diagnostic> findings = tempora::validate(instance, plan, reading);
    if (!tempora::isValidPlan(findings)) {
        fail(what, findings);
    }
}

// The plan written in one form and read back must hold the same steps and still validate.
void expectReadBack(const tempora::TemporalInstance& instance, const tempora::Plan& plan, const std::string& text,
                    bool json, const char* what) {
    const tempora::PlanReading reading =
        json ? tempora::readPlanJson(instance, text, "plan.json") : tempora::readPlanText(instance, text, "plan.txt");
    if (!reading.isPlan || reading.plan.steps.size() != plan.steps.size()) {
        std::fprintf(stderr, "%s\n", text.c_str());
        fail(what, reading.diagnostics);
    }
    for (std::size_t i = 0; i < plan.steps.size(); ++i) {
        const tempora::PlanStep& read = reading.plan.steps[i];
        if (read.event != plan.steps[i].event || read.rule != plan.steps[i].rule ||
            (json && read.time != plan.steps[i].time)) {
            std::fprintf(stderr, "%s\nstep %zu differs\n", text.c_str(), i + 1);
            fail(what, reading.diagnostics);
        }
    }
    expectValid(instance, reading.plan, tempora::ValidationReading::run, what);
}

bool distinctEventNames(const tempora::TemporalInstance& instance) {
    std::set<std::string> names;
    for (const tempora::Event& event : instance.vectOfEvents) {
        if (!names.insert(event.name).second) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string description(reinterpret_cast<const char*>(data), size);
    tempora::TemporalInstance instance;
    if (!instance.load(tempora::LoadSource::text(description)).loaded || instance.vectOfEvents.size() > MAX_EVENTS) {
        return 0;
    }
    tempora::SearchLimits limits;
    limits.maxStoredNodes = NODE_LIMIT;
    const tempora::TimedSearchResult timed = tempora::searchTimedPlan(instance, limits, tempora::discardStream());
    if (timed.nodesStored > NODE_LIMIT) {
        fail("more nodes stored than the limit", {});
    }
    if (timed.outcome != tempora::SearchOutcome::found) {
        if (!timed.plan.steps.empty()) {
            fail("steps without a plan found", {});
        }
        return 0;
    }
    expectValid(instance, timed.plan, tempora::ValidationReading::run, "the plan found is no run");
    expectValid(instance, timed.plan, tempora::ValidationReading::any_rule, "the plan found fails with any rule");

    const tempora::Solution solution = tempora::solutionOf(instance, timed.plan);
    std::ostringstream text;
    tempora::printSolution(solution, text);
    // The solution text names events by name alone: it reads back exactly when no two share one.
    if (distinctEventNames(instance)) {
        expectReadBack(instance, timed.plan, text.str(), false, "the solution text read back");
    }
    std::ostringstream json;
    tempora::writePlanJson(instance, &timed.plan, tempora::SearchCost{timed.seconds, true, timed.nodesStored, false},
                           tempora::ValidationReading::run, tempora::FindingCounts{}, json);
    expectReadBack(instance, timed.plan, json.str(), true, "the plan's JSON read back");
    return 0;
}
