// The planner's two searches, plans read from and written to the tool's text and JSON forms,
// validate, and a plan's timeline picture, as tempora-cli's plan, validate and timeline give
// them.
#include <pybind11/functional.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Bindings.h"
#include "Handles.h"
#include "Values.h"
#include "Watch.h"
#include "tempora/plan/PlanJson.h"
#include "tempora/plan/Solution.h"
#include "tempora/plan/SolutionReport.h"
#include "tempora/plan/Validate.h"
#include "tempora/planner/SearchPlan.h"
#include "tempora/planner/TimedSearch.h"
#include "tempora/report/RunTimeline.h"
#include "tempora/report/TimelineSvg.h"
#include "tempora/simulation/Timeline.h"

namespace py = pybind11;

namespace tempora::python {

namespace {

// The Solution the solution text prints, over the plan's own instance.
Solution solutionOfHandle(const PlanHandle& handle) {
    Solution solution = solutionOf(*handle.instance, handle.plan);
    // Both must agree: a search that ended without a plan leaves an empty one, which must not be
    // reported as a solution whatever solutionOf makes of it.
    solution.solutionFound = solution.solutionFound && handle.origin.found;
    return solution;
}

py::str planJson(const PlanHandle& handle) {
    std::ostringstream out;
    writePlanJson(
        *handle.instance, handle.origin.found ? &handle.plan : nullptr,
        SearchCost{handle.origin.seconds, handle.origin.searched, handle.origin.nodes, handle.origin.limitReached},
        handle.origin.reading, handle.findings, out);
    return out.str();
}

py::str planText(const PlanHandle& handle) {
    std::ostringstream out;
    printSolution(solutionOfHandle(handle), out);
    return utf8(out.str());
}

// (event id, name, rule or None, time, state or None) a step; the rule is the one the plan
// names, as both its forms show it (None: none; -1: a rule the event does not have). A plan
// found that plays to its end gives the state after each step, as its document does.
py::list planSteps(const PlanHandle& handle) {
    const bool playable = handle.origin.found && isPlayable(*handle.instance, handle.plan);
    const std::vector<Step> played = playable ? playPlan(*handle.instance, handle.plan) : std::vector<Step>{};
    py::list steps;
    for (std::size_t k = 0; k < handle.plan.steps.size(); ++k) {
        const PlanStep& step = handle.plan.steps[k];
        py::object rule = py::none();
        if (step.rule == NO_RULE) {
            rule = py::int_(-1);
        } else if (step.rule != NO_RULE_APPLIED) {
            rule = py::int_(step.rule);
        }
        py::object state = k < played.size() ? py::object(stateOf(*handle.instance, played[k].after)) : py::none();
        steps.append(py::make_tuple(step.event.index(), utf8(step.name), rule, step.time, state));
    }
    return steps;
}

// Builds Python objects, so the interpreter lock must be held; search calls it only from the
// deliver step of runWatched, which holds it.
py::dict progressDict(const SearchProgress& progress) {
    py::dict report;
    report["nodes_stored"] = progress.nodesStored;
    report["seconds"] = progress.seconds;
    report["nodes_per_second"] = progress.nodesPerSecond;
    report["bytes_held"] = progress.bytesHeld;
    return report;
}

// What one search gave: the plan (empty unless found), its outcome, cost and messages.
struct Searched {
    Plan plan;
    SearchOutcome outcome = SearchOutcome::not_found;
    std::uint64_t nodes = 0;
    double seconds = 0.0;
    std::string messages;
};

Searched runSearch(const TemporalInstance& instance, bool anyRule, const SearchLimits& limits) {
    Searched searched;
    std::ostringstream messages;
    if (anyRule) {
        SearchResult result = searchPlan(instance, limits, messages);
        searched = Searched{std::move(result.plan), result.outcome, result.nodesStored, result.seconds, {}};
    } else {
        TimedSearchResult result = searchTimedPlan(instance, limits, messages);
        searched = Searched{std::move(result.plan), result.outcome, result.nodesStored, result.seconds, {}};
    }
    if (searched.outcome != SearchOutcome::found) {
        searched.plan.steps.clear();
    }
    searched.messages = messages.str();
    return searched;
}

// (plan, outcome, the search's messages, the node limit, the nodes stored, the seconds) of
// `tempora-cli plan`.
py::tuple search(const InstanceHandle& handle, bool anyRule, std::optional<std::uint64_t> maxNodes,
                 std::optional<unsigned> jobs, const std::function<void(py::dict)>& progress, double progressSeconds) {
    SearchLimits limits;
    limits.jobs = jobs.value_or(0);
    Mailbox<SearchProgress> mailbox;
    if (progress) {
        limits.onProgress = [&mailbox](const SearchProgress& report) { mailbox.post(report); };
        limits.progressInterval = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(progressSeconds));
    }
    Searched searched = runWatched(
        [&](const std::atomic<bool>& stop) {
            const TemporalInstance& instance = *handle.instance;
            limits.maxStoredNodes =
                maxNodes ? *maxNodes : (anyRule ? defaultNodeLimit(instance) : defaultTimedNodeLimit(instance));
            limits.stop = &stop;
            return runSearch(instance, anyRule, limits);
        },
        [&] {
            if (const std::optional<SearchProgress> report = mailbox.take(); report && progress) {
                progress(progressDict(*report));
            }
        });
    const PlanOrigin origin{searched.outcome == SearchOutcome::found,
                            true,
                            searched.outcome == SearchOutcome::limit_reached,
                            searched.seconds,
                            static_cast<unsigned long long>(searched.nodes),
                            anyRule ? ValidationReading::any_rule : ValidationReading::run};
    PlanHandle plan{handle.instance, handle.file, std::move(searched.plan), origin, handle.findings};
    return py::make_tuple(py::cast(std::move(plan)), std::string(outcomeName(searched.outcome)),
                          utf8(searched.messages), limits.maxStoredNodes, origin.nodes, origin.seconds);
}

// (plan or None, findings) of a plan's text in either form.
py::tuple readPlan(const InstanceHandle& handle, const py::bytes& data, const std::string& file) {
    const std::string text = data;
    PlanReading reading = readPlanText(*handle.instance, text, file);
    py::object plan = py::none();
    if (reading.isPlan) {
        plan =
            py::cast(PlanHandle{handle.instance, handle.file, std::move(reading.plan), PlanOrigin{}, handle.findings});
    }
    return py::make_tuple(plan, diagnosticTuples(reading.diagnostics));
}

// validate's findings of the plan over `instance`, after those of reading it.
py::list validatePlan(const InstanceHandle& instance, const PlanHandle& plan, bool anyRule) {
    return diagnosticTuples(
        validate(*instance.instance, plan.plan, anyRule ? ValidationReading::any_rule : ValidationReading::run));
}

// The timeline picture of the plan as `tempora-cli timeline` draws one, the title saying
// `subject`; None when a step names an event or rule the instance does not have.
py::object planTimelineSvg(const PlanHandle& handle, const std::string& subject, double maxHeight) {
    const std::vector<Diagnostic> findings = validate(*handle.instance, handle.plan);
    for (const Diagnostic& finding : findings) {
        if (finding.code == DiagnosticCode::unknown_event || finding.code == DiagnosticCode::unknown_rule) {
            return py::none();
        }
    }
    Timeline timeline = timelineOfSteps(*handle.instance, playPlan(*handle.instance, handle.plan));
    timeline.subject = subject;
    report::markWherePlanFails(timeline, findings);
    timeline.fileName = std::filesystem::path(handle.instanceFile).filename().string();
    refuseTooTall(timeline, maxHeight);
    std::ostringstream out;
    report::writeTimelineSvg(timeline, out);
    return utf8(out.str());
}

}  // namespace

void bindPlans(py::module_& module) {
    py::class_<PlanHandle>(module, "Plan", "A plan over one instance (the package's Plan holds one).")
        .def("json", &planJson, "The plan document of `tempora-cli plan --format json`.")
        .def("text", &planText, "The solution text of `tempora-cli plan`.")
        .def("steps", &planSteps, "The steps as (event id, name, rule, time, state or None).")
        .def("timeline_svg", &planTimelineSvg, py::arg("subject"), py::arg("max_height"),
             "The plan's timeline picture, or None; ValueError when taller than max_height.");
    module.def("search", &search, py::arg("instance"), py::arg("any_rule"), py::arg("max_nodes"), py::arg("jobs"),
               py::arg("progress"), py::arg("progress_seconds"),
               "The planner's search: (plan, outcome, messages, node limit, nodes, seconds).");
    module.def("read_plan", &readPlan, py::arg("instance"), py::arg("data"), py::arg("file"),
               "A plan from its solution text or JSON: (plan or None, findings).");
    module.def("validate", &validatePlan, py::arg("instance"), py::arg("plan"), py::arg("any_rule"),
               "validate's findings, as tuples.");
}

}  // namespace tempora::python
