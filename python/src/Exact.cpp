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
#include "Values.h"
#include "Watch.h"
#include "tempora/exact/ExactProbability.h"

namespace py = pybind11;

namespace tempora::python {

namespace {

// Builds Python objects, so it must run with the GIL held; probability calls it from the polling
// callback and not from the sweep's own report hook. The keys are what the Python callback reads,
// so renaming one changes its interface.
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

// The sweep's work under the names of the probability document's "work", which the package's
// Probability gives as they are there.
py::dict workDict(const ExactWork& work) {
    py::dict report;
    report["carriedStates"] = work.carriedStates;
    report["carriedMasses"] = work.carriedMasses;
    report["peakStates"] = work.peakStates;
    report["seconds"] = finiteOrNone(work.seconds);
    report["threads"] = work.threads;
    report["timeReached"] = finiteOrNone(work.timeReached);
    return report;
}

// (status, probability, error bound, state limit, work, the not-runnable line or None) of
// `tempora-cli probability`; status is done, not_runnable, limit_reached or stopped, and the
// probability and its bound are None unless done.
py::tuple probability(const InstanceHandle& handle, std::optional<double> by, std::optional<std::uint64_t> maxStates,
                      unsigned jobs, const std::function<void(py::dict)>& progress, double progressSeconds) {
    // The request and the mailbox are captured by reference below, so both must outlive the
    // runWatched call.
    ExactRequest request;
    request.by = by;
    request.threads = jobs;
    Mailbox<ExactProgress> mailbox;
    if (progress) {
        // The hook only posts the C++ struct and touches no Python object. The callback passed
        // second to runWatched takes it out and calls Python. Without a progress function no hook
        // is set and the mailbox stays empty.
        request.onProgress = [&mailbox](const ExactProgress& report) { mailbox.post(report); };
        // The cast truncates to whole clock ticks: 0.25 seconds becomes 250,000,000 ticks on a
        // clock that counts nanoseconds.
        request.progressInterval = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(progressSeconds));
    }
    const ExactResult result = runWatched(
        [&](const std::atomic<bool>& stop) {
            // The limit is stored in the request even when it is the default, because the returned
            // tuple reports request.maxStates after the run.
            request.maxStates = maxStates ? *maxStates : defaultStateLimit(*handle.instance);
            request.stop = &stop;
            return exactGoalProbability(*handle.instance, request);
        },
        [&] {
            if (const std::optional<ExactProgress> report = mailbox.take(); report && progress) {
                progress(progressDict(*report));
            }
        });
    std::optional<std::string> notRunnable;
    if (result.notRunnable) {
        std::ostringstream line;
        writeNotRunnable(*handle.instance, *result.notRunnable, line);
        notRunnable = line.str();
    }
    // Indexed by the numeric value of ExactStatus, so the order here must follow the enumerators:
    // value 2 gives "limit_reached", with None for the probability and its bound but the work
    // still filled in. A new enumerator needs an entry here.
    const char* const statuses[] = {"done", "not_runnable", "limit_reached", "stopped"};
    const bool done = result.status == ExactStatus::done;
    return py::make_tuple(statuses[static_cast<int>(result.status)],
                          done ? finiteOrNone(result.probability) : py::none(),
                          done ? finiteOrNone(result.errorBound) : py::none(), request.maxStates, workDict(result.work),
                          utf8(notRunnable));
}

}  // namespace

// No argument has a default, so the caller passes all six; None for by or max_states arrives as an
// empty optional, and None for progress as an empty function.
void bindExact(py::module_& module) {
    module.def("probability", &probability, py::arg("instance"), py::arg("by"), py::arg("max_states"), py::arg("jobs"),
               py::arg("progress"), py::arg("progress_seconds"),
               "The exact probability of `tempora-cli probability`: (status, probability, error bound, state limit, "
               "work, not-runnable line).");
}

}  // namespace tempora::python
