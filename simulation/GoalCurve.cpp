#include "tempora/simulation/GoalCurve.h"

#include "QuietRun.h"
#include "RunProgressMeter.h"
#include "tempora/simulation/Timeline.h"

namespace tempora {

namespace {

// How many runs first reached the goal at each time point: on a grid the time points are slice
// midpoints, few however many runs there are; in continuous time nearly every run that reaches
// the goal brings a time point of its own.
void countRun(GoalCurveCounts& counts, const QuietRun& run, std::uint64_t index) {
    if (run.outcome == SimulationOutcome::not_run) {
        if (!counts.firstNotRun || index < *counts.firstNotRun) {
            counts.firstNotRun = index;
        }
        ++counts.notRun;
        return;
    }
    ++counts.runs;
    if (run.outcome == SimulationOutcome::goal_accomplished) {
        ++counts.firstReached[run.goalTime];
    }
}

// The step curve of the counts with its intervals at normal quantile z; the first not-run
// run's draw is the caller's.
GoalCurve curveOf(const TemporalInstance& instance, const GoalCurveCounts& counts, double z) {
    GoalCurve curve;
    const TimeSpan span = instanceTimeSpan(instance);
    curve.start = span.start;
    curve.end = span.end;
    curve.runs = counts.runs;
    curve.notRun = counts.notRun;
    curve.stopped = counts.stopped;
    if (curve.runs == 0) {
        return curve;
    }
    const auto point = [&](double timePoint, std::uint64_t reached) {
        ProportionInterval interval = wilsonInterval(reached, curve.runs, z);
        // The formula leaves rounding dust where the bound is exactly 0 or 1.
        interval.low = reached == 0 ? 0.0 : interval.low;
        interval.high = reached == curve.runs ? 1.0 : interval.high;
        return GoalCurvePoint{timePoint, reached, static_cast<double>(reached) / static_cast<double>(curve.runs),
                              interval};
    };
    std::uint64_t reached = 0;
    auto next = counts.firstReached.begin();
    for (; next != counts.firstReached.end() && !(next->first > curve.start); ++next) {
        reached += next->second;
    }
    curve.points.push_back(point(curve.start, reached));
    for (; next != counts.firstReached.end(); ++next) {
        reached += next->second;
        curve.points.push_back(point(next->first, reached));
    }
    if (curve.points.back().timePoint < curve.end) {
        curve.points.push_back(point(curve.end, reached));
    }
    return curve;
}

// Whether the runs end before run `index` (counted from the block's first): the stop is read
// every 1024 runs, well under a tenth of a second, when the runs played are counted for the
// progress report.
bool stopAsked(const std::atomic<bool>* stop, std::uint64_t index, bool& stopped, detail::RunProgressMeter& meter) {
    if (index % 1024 != 0) {
        return false;
    }
    if (index != 0) {
        meter.played(1024);
    }
    if (stop == nullptr || !stop->load(std::memory_order_relaxed)) {
        return false;
    }
    stopped = true;
    return true;
}

// The curve of `runs` console runs that go on from `random`.
GoalCurve consoleCurve(const TemporalInstance& instance, int granularityScale, std::uint64_t runs, RandomSource& random,
                       double z, const std::atomic<bool>* stop, detail::RunProgressMeter& meter,
                       const std::optional<Property>& property = std::nullopt) {
    GoalCurveCounts counts;
    std::optional<TimePointDraw> firstNotRun;
    QuietRunner runner(instance, granularityScale, TimePointModel::floating_point);
    if (property) {
        runner.ask(*property);
    }
    for (std::uint64_t r = 0; r < runs && !stopAsked(stop, r, counts.stopped, meter); ++r) {
        const QuietRun run = runner.run(random);
        if (run.outcome == SimulationOutcome::not_run && !firstNotRun) {
            firstNotRun = TimePointDraw{false, run.blockedEventId, run.reason};
        }
        countRun(counts, run, r);
    }
    GoalCurve curve = curveOf(instance, counts, z);
    curve.firstNotRun = firstNotRun;
    return curve;
}

}  // namespace

void addGoalCurveCounts(GoalCurveCounts& total, const GoalCurveCounts& block) {
    total.runs += block.runs;
    total.notRun += block.notRun;
    if (block.firstNotRun && (!total.firstNotRun || *block.firstNotRun < *total.firstNotRun)) {
        total.firstNotRun = block.firstNotRun;
    }
    for (const auto& [timePoint, reached] : block.firstReached) {
        total.firstReached[timePoint] += reached;
    }
    total.stopped = total.stopped || block.stopped;
}

GoalCurveCounts countGoalCurveBlock(const TemporalInstance& instance, const GoalCurveRequest& request,
                                    std::uint64_t first, std::uint64_t count) {
    GoalCurveCounts counts;
    detail::RunProgressMeter meter(request.progress, count);
    QuietRunner runner(instance, request.granularityScale,
                       timePointModelOf(Generator::sound, request.granularityScale));
    if (request.property) {
        runner.ask(*request.property);
    }
    for (std::uint64_t i = 0; i < count && !stopAsked(request.stop, i, counts.stopped, meter); ++i) {
        Xoshiro256 random = Xoshiro256::forRun(request.seed, first + i);
        countRun(counts, runner.run(random), first + i);
    }
    return counts;
}

GoalCurve goalCurveOfCounts(const TemporalInstance& instance, const GoalCurveRequest& request,
                            const GoalCurveCounts& counts) {
    GoalCurve curve = curveOf(instance, counts, request.z);
    if (counts.firstNotRun) {
        QuietRunner runner(instance, request.granularityScale,
                           timePointModelOf(Generator::sound, request.granularityScale));
        Xoshiro256 random = Xoshiro256::forRun(request.seed, *counts.firstNotRun);
        const QuietRun run = runner.run(random);
        curve.firstNotRun = TimePointDraw{false, run.blockedEventId, run.reason};
    }
    return curve;
}

GoalCurve estimateGoalCurve(const TemporalInstance& instance, const GoalCurveRequest& request) {
    if (request.generator == Generator::console) {
        RandomSource random(request.seed);
        detail::RunProgressMeter meter(request.progress, request.runs);
        return consoleCurve(instance, scaleOfRuns(request.generator, request.granularityScale), request.runs, random,
                            request.z, request.stop, meter, request.property);
    }
    return goalCurveOfCounts(instance, request, countGoalCurveBlock(instance, request, 0, request.runs));
}

GoalCurve estimateGoalCurve(const TemporalInstance& instance, int granularityScale, std::uint64_t runs,
                            RandomSource& random, double z, const std::atomic<bool>* stop) {
    const RunProgressReport none;  // the meter keeps a reference to it
    detail::RunProgressMeter meter(none, runs);
    return consoleCurve(instance, granularityScale, runs, random, z, stop, meter);
}

}  // namespace tempora
