// Random runs, their timelines, estimates from many runs, the goal curve and the exact
// probability, each as tempora-cli computes it: the same requests, the same documents.
#include <pybind11/functional.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

#include "Bindings.h"
#include "Curve.h"
#include "Handles.h"
#include "Json.h"
#include "OptionValues.h"
#include "Simulate.h"
#include "Summary.h"
#include "Timeline.h"
#include "TimelineSvg.h"
#include "Watch.h"
#include "tempora/simulation/Estimate.h"
#include "tempora/simulation/ExactProbability.h"
#include "tempora/simulation/GoalCurve.h"
#include "tempora/simulation/RandomSource.h"
#include "tempora/simulation/Simulation.h"
#include "tempora/simulation/Xoshiro256.h"

namespace py = pybind11;

namespace tempora::python {

namespace {

Generator generatorOf(const std::string& name) {
    const std::optional<Generator> generator = cli::generatorFromName(name);
    if (!generator) {
        throw py::value_error("generator must be 'sound' or 'console', not '" + name + "'");
    }
    return *generator;
}

// The description's file name without its folders, as the pictures' titles give it.
std::string baseName(const std::string& file) { return std::filesystem::path(file).filename().string(); }

// One run's document and the seed of the next run: with the console generator `seed` is its
// state before the run and the next one goes on from where this one left it; with the sound
// one the run is number `run` (from 1) of the seed.
py::tuple playRun(const InstanceHandle& handle, int scale, const std::string& generatorName, std::uint32_t seed,
                  long long run) {
    const Generator generator = generatorOf(generatorName);
    std::ostringstream out;
    std::uint32_t next = seed;
    if (generator == Generator::console) {
        RandomSource random(seed);
        const SimulationRecord record = recordSimulation(*handle.instance, scale, random);
        cli::writeRunJson(*handle.instance, cli::RunHeader{run, seed, scale, generator}, record, out);
        next = random.state;
    } else {
        Xoshiro256 random = Xoshiro256::forRun(seed, static_cast<std::uint64_t>(run - 1));
        const SimulationRecord record = recordSimulation(*handle.instance, scale, random);
        cli::writeRunJson(*handle.instance, cli::RunHeader{run, seed, scale, generator}, record, out);
    }
    return py::make_tuple(utf8(out.str()), next);
}

// The timeline picture of the run that `tempora-cli timeline` draws with these options; None
// when the run cannot run.
py::object runTimelineSvg(const InstanceHandle& handle, int scale, const std::string& generatorName, std::uint32_t seed,
                          long long run) {
    cli::TimelineOptions options;
    options.fileName = handle.file;
    options.seed = seed;
    options.scale = scale;
    options.generator = generatorOf(generatorName);
    options.run = run;
    std::ostringstream ignored;
    std::optional<Timeline> timeline = cli::timelineOfRun(options, *handle.instance, ignored);
    if (!timeline) {
        return py::none();
    }
    timeline->fileName = baseName(handle.file);
    std::ostringstream out;
    cli::writeTimelineSvg(*timeline, out);
    return utf8(out.str());
}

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

// (summary document, summary text, stopped, the first not-run run's line or None).
py::tuple estimate(const InstanceHandle& handle, const EstimateArguments& arguments) {
    const cli::SimulateOptions options = simulateOptions(handle, arguments);
    EstimateRequest request = cli::estimateRequest(options);
    const Estimate estimate = runWatched(
        [&](const std::atomic<bool>& stop) {
            request.stop = &stop;
            return estimateProbability(*handle.instance, request);
        },
        {});
    const cli::RunSummary summary = cli::summaryOf(options, request, estimate);
    std::ostringstream json;
    cli::writeSummaryJson(summary, json);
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
    return py::make_tuple(utf8(json.str()), utf8(text.str()), estimate.stopped, utf8(notRun));
}

// (curve document, SVG or None when no run ran) of `simulate --curve`.
py::tuple goalCurve(const InstanceHandle& handle, long long runs, int scale, std::uint32_t seed,
                    const std::string& generatorName) {
    const cli::CurveRequest request{baseName(handle.file), seed, scale, runs, generatorOf(generatorName)};
    const GoalCurve curve = runWatched(
        [&](const std::atomic<bool>& stop) {
            GoalCurveRequest runsToPlay{request.scale, request.seed, static_cast<std::uint64_t>(runs),
                                        request.generator};
            runsToPlay.stop = &stop;
            return estimateGoalCurve(*handle.instance, runsToPlay);
        },
        {});
    std::ostringstream json;
    cli::writeCurveJson(curve, request, json);
    std::optional<std::string> svg;
    if (curve.runs > 0) {
        std::ostringstream out;
        cli::writeCurveSvg(curve, request, out);
        svg = out.str();
    }
    return py::make_tuple(utf8(json.str()), utf8(svg));
}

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
    cli::writeProbabilityJson(result, by, request.maxStates, json);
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

void bindRuns(py::module_& module) {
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
    module.def("play_run", &playRun, py::arg("instance"), py::arg("scale"), py::arg("generator"), py::arg("seed"),
               py::arg("run"), "One run's document and the seed of the next run.");
    module.def("run_timeline_svg", &runTimelineSvg, py::arg("instance"), py::arg("scale"), py::arg("generator"),
               py::arg("seed"), py::arg("run"), "The timeline picture of one run, or None when it cannot run.");
    module.def("estimate", &estimate, py::arg("instance"), py::arg("arguments"),
               "Counts runs as `simulate --summary` does: (document, text, stopped, not-run line).");
    module.def("goal_curve", &goalCurve, py::arg("instance"), py::arg("runs"), py::arg("scale"), py::arg("seed"),
               py::arg("generator"), "The goal curve of `simulate --curve`: (document, SVG or None).");
    module.def("probability", &probability, py::arg("instance"), py::arg("by"), py::arg("max_states"), py::arg("jobs"),
               py::arg("progress"), py::arg("progress_seconds"),
               "The exact probability of `tempora-cli probability`: (document, status, not-runnable line).");
}

}  // namespace tempora::python
