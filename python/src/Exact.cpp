// The exact probability, as `tempora-cli probability` computes it, with its progress.
#include <pybind11/functional.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include "Bindings.h"
#include "Handles.h"
#include "Watch.h"
#include "tempora/exact/ExactProbability.h"
#include "tempora/report/Json.h"

namespace py = pybind11;

namespace tempora::python {

namespace {

py::dict progressDict(const ExactProgress& progress) {
    py::dict report;
    report["carried_states"] = progress.carriedStates;
    report["states_held"] = progress.statesHeld;
    report["seconds"] = progress.seconds;
    report["states_per_second"] = progress.statesPerSecond;
    report["time_reached"] = progress.timeReached;
    report["probability_so_far"] = progress.probabilitySoFar;
    return report;
}

// (probability document, status, the not-runnable line or None) of `tempora-cli probability`;
// status is done, not_runnable, limit_reached or stopped.
py::tuple probability(const InstanceHandle& handle, std::optional<double> by, std::optional<std::uint64_t> maxStates,
                      unsigned jobs, const std::function<void(py::dict)>& progress, double progressSeconds) {
    ExactRequest request;
    request.by = by;
    request.threads = jobs;
    Mailbox<ExactProgress> mailbox;
    if (progress) {
        request.onProgress = [&mailbox](const ExactProgress& report) { mailbox.post(report); };
        request.progressInterval = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(progressSeconds));
    }
    const ExactResult result = runWatched(
        [&](const std::atomic<bool>& stop) {
            request.maxStates = maxStates ? *maxStates : defaultStateLimit(*handle.instance);
            request.stop = &stop;
            return exactGoalProbability(*handle.instance, request);
        },
        [&] {
            if (const std::optional<ExactProgress> report = mailbox.take(); report && progress) {
                progress(progressDict(*report));
            }
        });
    std::ostringstream json;
    report::writeProbabilityJson(result, by, request.maxStates, json);
    std::optional<std::string> notRunnable;
    if (result.notRunnable) {
        std::ostringstream line;
        writeNotRunnable(*handle.instance, *result.notRunnable, line);
        notRunnable = line.str();
    }
    const char* const statuses[] = {"done", "not_runnable", "limit_reached", "stopped"};
    return py::make_tuple(utf8(json.str()), statuses[static_cast<int>(result.status)], utf8(notRunnable));
}

}  // namespace

void bindExact(py::module_& module) {
    module.def("probability", &probability, py::arg("instance"), py::arg("by"), py::arg("max_states"), py::arg("jobs"),
               py::arg("progress"), py::arg("progress_seconds"),
               "The exact probability of `tempora-cli probability`: (document, status, not-runnable line).");
}

}  // namespace tempora::python
