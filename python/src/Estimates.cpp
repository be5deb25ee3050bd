// Estimates from many runs, as `tempora-cli simulate --summary` counts them: the library's checks
// of the settings, its request and its summary.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "Bindings.h"
#include "Handles.h"
#include "Values.h"
#include "Watch.h"
#include "tempora/report/Json.h"
#include "tempora/report/Summary.h"
#include "tempora/simulation/Estimate.h"
#include "tempora/simulation/EstimateSettings.h"
#include "tempora/simulation/SequentialTest.h"
#include "tempora/simulation/Simulation.h"

namespace py = pybind11;

namespace tempora::python {

namespace {

// The options of `simulate --summary` as the package passes them.
struct EstimateArguments {
    std::optional<long long> runs;
    long long scale = CONTINUOUS_TIME;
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

// The package's argument of each setting of an estimate, which its messages name.
std::string_view argumentName(EstimateField field) {
    switch (field) {
        case EstimateField::runs:
            return "runs";
        case EstimateField::epsilon:
            return "epsilon";
        case EstimateField::confidence:
            return "confidence";
        case EstimateField::alpha:
            return "alpha";
        case EstimateField::interval:
            return "interval";
        case EstimateField::threshold:
            return "threshold";
        case EstimateField::indifference:
            return "indifference";
        case EstimateField::beta:
            return "beta";
        case EstimateField::timeBound:
            return "by";
        case EstimateField::jobs:
            break;
    }
    return "jobs";
}

// The settings of the arguments, checked: ValueError with the first rule they break.
EstimateSettings estimateSettings(const EstimateArguments& arguments) {
    EstimateSettings settings;
    settings.runs = arguments.runs;
    settings.scale = static_cast<int>(arguments.scale);
    settings.seed = static_cast<std::uint32_t>(arguments.seed);
    settings.generator = generatorOf(arguments.generator);
    settings.epsilon = arguments.epsilon;
    settings.confidence = arguments.confidence;
    settings.alpha = arguments.alpha;
    if (arguments.interval) {
        settings.interval = intervalMethodFromName(*arguments.interval);
        if (!settings.interval) {
            throw py::value_error("interval must be 'wilson', 'clopper-pearson' or 'agresti-coull', not '" +
                                  *arguments.interval + "'");
        }
    }
    settings.threshold = arguments.threshold;
    settings.indifference = arguments.indifference;
    settings.beta = arguments.beta;
    settings.timeBound = arguments.by;
    settings.jobs = arguments.jobs;
    if (const std::vector<EstimateSettingsError> errors = checkEstimateSettings(settings, argumentName);
        !errors.empty()) {
        throw py::value_error(errors.front().message);
    }
    return settings;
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
        if (summary.sampleSize->byDefault) {
            size["default"] = true;
        }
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

// (summary, summary text, stopped, the first not-run run's line or None) of an estimate.
py::tuple estimateRecord(const InstanceHandle& handle, const EstimateSettings& settings, const EstimateRequest& request,
                         const Estimate& estimate) {
    const report::RunSummary summary = report::summaryOf(settings, request, estimate);
    std::ostringstream text;
    report::writeSummaryText(summary, text);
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

py::tuple estimate(const InstanceHandle& handle, const EstimateArguments& arguments) {
    const EstimateSettings settings = estimateSettings(arguments);
    EstimateRequest request = estimateRequest(settings);
    const Estimate estimate = runWatched(
        [&](const std::atomic<bool>& stop) {
            request.stop = &stop;
            return estimateProbability(*handle.instance, request);
        },
        {});
    return estimateRecord(handle, settings, request, estimate);
}

// (the runs to count, whether they may be counted in blocks) of checked arguments.
py::tuple estimateBlocks(const InstanceHandle&, const EstimateArguments& arguments) {
    const EstimateRequest request = estimateRequest(estimateSettings(arguments));
    return py::make_tuple(request.runs, countsInBlocks(request));
}

// The counts of runs [first, first + count) as (runs, not run, goal reached, index of the
// first not-run run or None).
py::tuple countBlock(const InstanceHandle& handle, const EstimateArguments& arguments, std::uint64_t first,
                     std::uint64_t count) {
    const EstimateRequest request = estimateRequest(estimateSettings(arguments));
    RunCounts counts;
    {
        const py::gil_scoped_release release;
        counts = countRunBlock(*handle.instance, request, first, count);
    }
    return py::make_tuple(counts.runs, counts.notRun, counts.goalReached,
                          counts.firstNotRun ? py::cast(*counts.firstNotRun) : py::none());
}

// The estimate of blocks' counts, each as countBlock gives them: what `estimate` gives.
py::tuple estimateOfBlocks(const InstanceHandle& handle, const EstimateArguments& arguments, const py::list& blocks) {
    const EstimateSettings settings = estimateSettings(arguments);
    const EstimateRequest request = estimateRequest(settings);
    RunCounts total;
    for (const py::handle block : blocks) {
        const auto [runs, notRun, goalReached, firstNotRun] =
            block.cast<std::tuple<std::uint64_t, std::uint64_t, std::uint64_t, std::optional<std::uint64_t>>>();
        addRunCounts(total, RunCounts{runs, notRun, goalReached, firstNotRun, false});
    }
    return estimateRecord(handle, settings, request, estimateOfCounts(*handle.instance, request, total));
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
    module.def("estimate_blocks", &estimateBlocks, py::arg("instance"), py::arg("arguments"),
               "(runs to count, whether they may be counted in blocks) of the arguments.");
    module.def("count_block", &countBlock, py::arg("instance"), py::arg("arguments"), py::arg("first"),
               py::arg("count"), "The counts of a block of runs: (runs, not run, goal reached, first not-run index).");
    module.def("estimate_of_blocks", &estimateOfBlocks, py::arg("instance"), py::arg("arguments"), py::arg("blocks"),
               "The estimate of blocks' counts, as `estimate` gives it.");
}

}  // namespace tempora::python
