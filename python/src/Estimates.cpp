// Estimates from many runs, as `tempora-cli simulate --summary` counts them: the same checks of
// the options, the same request, the same summary.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <optional>
#include <sstream>
#include <string>

#include "Bindings.h"
#include "Handles.h"
#include "Simulate.h"
#include "Summary.h"
#include "Values.h"
#include "Watch.h"
#include "tempora/report/Json.h"
#include "tempora/simulation/Estimate.h"
#include "tempora/simulation/SequentialTest.h"
#include "tempora/simulation/Simulation.h"

namespace py = pybind11;

namespace tempora::python {

namespace {

// The options of `simulate --summary` as the package passes them.
struct EstimateArguments {
    std::optional<long long> runs;
    long long scale = 10;
    long long seed = 1;
    std::string generator = "sound";
    std::optional<double> epsilon;
    std::optional<double> confidence;
    std::optional<double> alpha;
    std::optional<std::string> interval;
    std::optional<double> threshold;
    std::optional<double> indifference;
    std::optional<double> beta;
    std::optional<double> by;
    std::optional<long long> jobs;
};

cli::SimulateOptions simulateOptions(const InstanceHandle& handle, const EstimateArguments& arguments) {
    cli::SimulateOptions options;
    options.fileName = handle.file;
    options.scale = arguments.scale;
    options.runs = arguments.runs;
    options.seed = arguments.seed;
    options.generator = generatorOf(arguments.generator);
    options.summary = true;
    cli::SummaryOptions& summary = options.statistics;
    summary.epsilon = arguments.epsilon;
    summary.confidence = arguments.confidence;
    summary.alpha = arguments.alpha;
    if (arguments.interval) {
        summary.interval = intervalMethodFromName(*arguments.interval);
        if (!summary.interval) {
            throw py::value_error("interval must be 'wilson', 'clopper-pearson' or 'agresti-coull', not '" +
                                  *arguments.interval + "'");
        }
    }
    summary.threshold = arguments.threshold;
    summary.indifference = arguments.indifference;
    summary.beta = arguments.beta;
    summary.timeBound = arguments.by;
    summary.jobs = arguments.jobs;
    if (const std::optional<std::string> error = cli::summaryOptionsError(options)) {
        throw py::value_error(*error);
    }
    return options;
}

// The summary's parts as the package's Estimate holds them: (runs, not run, goal reached,
// probability, low, high, interval method, confidence, time bound or None, sample size or
// None, test or None). The sample size and the test are dicts under the names of the summary
// document's objects, which the package gives as they are there.
py::tuple summaryRecord(const report::RunSummary& summary) {
    py::object sampleSize = py::none();
    if (summary.sampleSize) {
        py::dict size;
        size["method"] = "chernoff-hoeffding";
        size["epsilon"] = summary.sampleSize->epsilon;
        size["confidence"] = summary.sampleSize->confidence;
        size["runs"] = summary.sampleSize->runs;
        sampleSize = size;
    }
    py::object test = py::none();
    if (summary.test) {
        py::dict sprt;
        sprt["method"] = "sprt";
        sprt["threshold"] = summary.test->threshold;
        sprt["indifference"] = summary.test->indifference;
        sprt["alpha"] = summary.test->alpha;
        sprt["beta"] = summary.test->beta;
        sprt["verdict"] = std::string(verdictName(summary.test->verdict));
        sprt["runs"] = summary.test->runs;
        test = sprt;
    }
    return py::make_tuple(summary.runs, summary.notRun, summary.goalReached, summary.probability, summary.interval.low,
                          summary.interval.high, std::string(intervalMethodName(summary.method)), summary.confidence,
                          summary.timeBound ? finiteOrNone(*summary.timeBound) : py::none(), sampleSize, test);
}

// (summary, summary text, stopped, the first not-run run's line or None).
py::tuple estimate(const InstanceHandle& handle, const EstimateArguments& arguments) {
    const cli::SimulateOptions options = simulateOptions(handle, arguments);
    EstimateRequest request = cli::estimateRequest(options);
    const Estimate estimate = runWatched(
        [&](const std::atomic<bool>& stop) {
            request.stop = &stop;
            return estimateProbability(*handle.instance, request);
        },
        {});
    const report::RunSummary summary = cli::summaryOf(options, request, estimate);
    std::ostringstream text;
    cli::writeSummaryText(summary, text);
    std::optional<std::string> notRun;
    if (estimate.firstNotRun) {
        std::ostringstream line;
        const NotRunRun& first = *estimate.firstNotRun;
        writeNotRun(*handle.instance, TimePointDraw{false, first.blockedEventId, first.reason},
                    request.granularityScale, line);
        notRun = line.str();
    }
    return py::make_tuple(summaryRecord(summary), utf8(text.str()), estimate.stopped, utf8(notRun));
}

}  // namespace

void bindEstimates(py::module_& module) {
    py::class_<EstimateArguments>(module, "EstimateArguments", "The options of an estimate.")
        .def(py::init<>())
        .def_readwrite("runs", &EstimateArguments::runs)
        .def_readwrite("scale", &EstimateArguments::scale)
        .def_readwrite("seed", &EstimateArguments::seed)
        .def_readwrite("generator", &EstimateArguments::generator)
        .def_readwrite("epsilon", &EstimateArguments::epsilon)
        .def_readwrite("confidence", &EstimateArguments::confidence)
        .def_readwrite("alpha", &EstimateArguments::alpha)
        .def_readwrite("interval", &EstimateArguments::interval)
        .def_readwrite("threshold", &EstimateArguments::threshold)
        .def_readwrite("indifference", &EstimateArguments::indifference)
        .def_readwrite("beta", &EstimateArguments::beta)
        .def_readwrite("by", &EstimateArguments::by)
        .def_readwrite("jobs", &EstimateArguments::jobs);
    module.def("estimate", &estimate, py::arg("instance"), py::arg("arguments"),
               "Counts runs as `simulate --summary` does: (summary, text, stopped, not-run line).");
}

}  // namespace tempora::python
