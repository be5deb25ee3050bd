// Random runs, their timelines and the goal curve, as tempora-cli's simulate and timeline give
// them.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "Bindings.h"
#include "Handles.h"
#include "Values.h"
#include "Watch.h"
#include "tempora/report/Curve.h"
#include "tempora/report/RunTimeline.h"
#include "tempora/report/TimelineSvg.h"
#include "tempora/simulation/GoalCurve.h"
#include "tempora/simulation/Simulation.h"

namespace py = pybind11;

namespace tempora::python {

Generator generatorOf(const std::string& name) {
    const std::optional<Generator> generator = generatorFromName(name);
    if (!generator) {
        throw py::value_error("generator must be 'sound' or 'console', not '" + name + "'");
    }
    return *generator;
}

std::string baseName(const std::string& file) { return std::filesystem::path(file).filename().string(); }

namespace {

// (ran, the blocked event's name or None, event name to time point, initial state, steps,
// final state, goal reached) of one run.
py::tuple runRecord(const TemporalInstance& instance, const SimulationRecord& record) {
    if (!record.draw.complete) {
        return py::make_tuple(false, eventName(instance, record.draw.blockedEventId), py::dict(), py::dict(),
                              py::list(), py::dict(), false);
    }
    py::dict timePoints;
    for (std::size_t i = 0; i < record.eventTimePoints.size(); ++i) {
        timePoints[eventName(instance, EventId{static_cast<std::uint32_t>(i)})] = timePoint(record.eventTimePoints[i]);
    }
    const SystemState& last = record.steps.empty() ? instance.initialState : record.steps.back().after;
    return py::make_tuple(true, py::none(), timePoints, stateOf(instance, instance.initialState),
                          stepsOf(instance, record.steps), stateOf(instance, last),
                          record.outcome == SimulationOutcome::goal_accomplished);
}

// One run's record and the seed of the next run: with the console generator `seed` is its
// state before the run and the next one goes on from where this one left it; with the sound
// one the run is number `run` (from 1) of the seed.
py::tuple playRun(const InstanceHandle& handle, int scale, const std::string& generatorName, std::uint32_t seed,
                  long long run) {
    const SimulationRecord record = recordNumberedRun(*handle.instance, scale, generatorOf(generatorName), seed, run);
    return py::make_tuple(runRecord(*handle.instance, record), seed);
}

// The timeline picture of the run that `tempora-cli timeline` draws with these options; None
// when the run cannot run.
py::object runTimelineSvg(const InstanceHandle& handle, int scale, const std::string& generatorName, std::uint32_t seed,
                          long long run, double maxHeight) {
    std::optional<Timeline> timeline =
        report::timelineOfRun(*handle.instance, report::RunHeader{run, seed, scale, generatorOf(generatorName)});
    if (!timeline) {
        return py::none();
    }
    timeline->fileName = baseName(handle.file);
    refuseTooTall(*timeline, maxHeight);
    std::ostringstream out;
    report::writeTimelineSvg(*timeline, out);
    return utf8(out.str());
}

// The points of the curve as (time, goal reached, probability, low, high).
py::list curvePoints(const GoalCurve& curve) {
    py::list points;
    for (const GoalCurvePoint& point : curve.points) {
        points.append(py::make_tuple(timePoint(point.timePoint), point.goalReached, point.probability,
                                     point.interval.low, point.interval.high));
    }
    return points;
}

// (runs, not run, start, end, points, SVG or None when no run ran) of `simulate --curve`.
py::tuple curveRecord(const report::CurveRequest& request, const GoalCurve& curve) {
    std::optional<std::string> svg;
    if (curve.runs > 0) {
        std::ostringstream out;
        report::writeCurveSvg(curve, request, out);
        svg = out.str();
    }
    return py::make_tuple(curve.runs, curve.notRun, timePoint(curve.start), timePoint(curve.end), curvePoints(curve),
                          utf8(svg));
}

py::tuple goalCurve(const InstanceHandle& handle, long long runs, int scale, std::uint32_t seed,
                    const std::string& generatorName) {
    const report::CurveRequest request{baseName(handle.file), seed, scale, runs, generatorOf(generatorName)};
    const GoalCurve curve = runWatched(
        [&](const std::atomic<bool>& stop) {
            GoalCurveRequest runsToPlay{request.scale, request.seed, static_cast<std::uint64_t>(runs),
                                        request.generator};
            runsToPlay.stop = &stop;
            return estimateGoalCurve(*handle.instance, runsToPlay);
        },
        {});
    return curveRecord(request, curve);
}

// The counts of the sound runs [first, first + count) as (runs, not run, index of the first
// not-run run or None, [(time point, runs that first reached the goal there)]).
py::tuple countCurveBlock(const InstanceHandle& handle, int scale, std::uint32_t seed, std::uint64_t first,
                          std::uint64_t count) {
    const GoalCurveRequest request{scale, seed, count, Generator::sound};
    GoalCurveCounts counts;
    {
        const py::gil_scoped_release release;
        counts = countGoalCurveBlock(*handle.instance, request, first, count);
    }
    py::list reached;
    for (const auto& [time, runs] : counts.firstReached) {
        reached.append(py::make_tuple(time, runs));
    }
    return py::make_tuple(counts.runs, counts.notRun, counts.firstNotRun ? py::cast(*counts.firstNotRun) : py::none(),
                          reached);
}

// The curve of `runs` sound runs from their blocks' counts, each as countCurveBlock gives them:
// what goalCurve gives.
py::tuple goalCurveOfBlocks(const InstanceHandle& handle, long long runs, int scale, std::uint32_t seed,
                            const py::list& blocks) {
    const report::CurveRequest request{baseName(handle.file), seed, scale, runs, Generator::sound};
    GoalCurveCounts total;
    for (const py::handle block : blocks) {
        auto [ran, notRun, firstNotRun, reached] =
            block.cast<std::tuple<std::uint64_t, std::uint64_t, std::optional<std::uint64_t>,
                                  std::vector<std::pair<double, std::uint64_t>>>>();
        // The counts are added in the order of their time points, whatever order a block lists them in.
        std::stable_sort(reached.begin(), reached.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        GoalCurveCounts counts{ran, notRun, firstNotRun, std::move(reached), false};
        addGoalCurveCounts(total, counts);
    }
    const GoalCurveRequest runsPlayed{scale, seed, static_cast<std::uint64_t>(runs), Generator::sound};
    return curveRecord(request, goalCurveOfCounts(*handle.instance, runsPlayed, total));
}

}  // namespace

void bindRuns(py::module_& module) {
    module.def("play_run", &playRun, py::arg("instance"), py::arg("scale"), py::arg("generator"), py::arg("seed"),
               py::arg("run"), "One run's record and the seed of the next run.");
    module.def("run_timeline_svg", &runTimelineSvg, py::arg("instance"), py::arg("scale"), py::arg("generator"),
               py::arg("seed"), py::arg("run"), py::arg("max_height"),
               "The timeline picture of one run, or None when it cannot run; ValueError when taller than max_height.");
    module.def("goal_curve", &goalCurve, py::arg("instance"), py::arg("runs"), py::arg("scale"), py::arg("seed"),
               py::arg("generator"),
               "The goal curve of `simulate --curve`: (runs, not run, start, end, points, SVG or None).");
    module.def("count_curve_block", &countCurveBlock, py::arg("instance"), py::arg("scale"), py::arg("seed"),
               py::arg("first"), py::arg("count"), "The counts of a block of sound runs for the goal curve.");
    module.def("goal_curve_of_blocks", &goalCurveOfBlocks, py::arg("instance"), py::arg("runs"), py::arg("scale"),
               py::arg("seed"), py::arg("blocks"), "The goal curve of blocks' counts, as `goal_curve` gives it.");
}

}  // namespace tempora::python
