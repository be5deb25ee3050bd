#include "tempora/simulation/GoalCurve.h"

#include <map>

#include "QuietRun.h"
#include "RunProgressMeter.h"
#include "tempora/simulation/Timeline.h"

namespace tempora {

namespace {

// The runs' counts: how many first reached the goal at each time point. On a grid the time
// points are slice midpoints, few however many runs there are; in continuous time nearly
// every run that reaches the goal brings a time point of its own.
class FirstHolds {
public:
    FirstHolds(const TemporalInstance& instance, GoalCurve& curve) : curve(curve) {
        const TimeSpan span = instanceTimeSpan(instance);
        curve.start = span.start;
        curve.end = span.end;
    }

    void add(const QuietRun& run) {
        if (run.outcome == SimulationOutcome::not_run) {
            if (curve.notRun == 0) {
                curve.firstNotRun = TimePointDraw{false, run.blockedEventId, run.reason};
            }
            ++curve.notRun;
            return;
        }
        ++curve.runs;
        if (run.outcome == SimulationOutcome::goal_accomplished) {
            ++atTime[run.goalTime];
        }
    }

    // The step curve with its intervals at normal quantile z.
    void finish(double z) const {
        if (curve.runs == 0) {
            return;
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
        auto next = atTime.begin();
        for (; next != atTime.end() && !(next->first > curve.start); ++next) {
            reached += next->second;
        }
        curve.points.push_back(point(curve.start, reached));
        for (; next != atTime.end(); ++next) {
            reached += next->second;
            curve.points.push_back(point(next->first, reached));
        }
        if (curve.points.back().timePoint < curve.end) {
            curve.points.push_back(point(curve.end, reached));
        }
    }

private:
    GoalCurve& curve;
    std::map<double, std::uint64_t> atTime;
};

// Whether the runs end before run `index`: the stop is read every 1024 runs, well under a
// tenth of a second, when the runs played are counted for the progress report.
bool stopAsked(const std::atomic<bool>* stop, std::uint64_t index, GoalCurve& curve, detail::RunProgressMeter* meter) {
    if (index % 1024 != 0) {
        return false;
    }
    if (index != 0 && meter != nullptr) {
        meter->played(1024);
    }
    if (stop == nullptr || !stop->load(std::memory_order_relaxed)) {
        return false;
    }
    curve.stopped = true;
    return true;
}

// The curve of `runs` console runs that go on from `random`.
GoalCurve consoleCurve(const TemporalInstance& instance, int granularityScale, std::uint64_t runs, RandomSource& random,
                       double z, const std::atomic<bool>* stop, detail::RunProgressMeter* meter) {
    GoalCurve curve;
    FirstHolds holds(instance, curve);
    QuietRunner runner(instance, granularityScale, TimePointModel::floating_point);
    for (std::uint64_t r = 0; r < runs && !stopAsked(stop, r, curve, meter); ++r) {
        holds.add(runner.run(random));
    }
    holds.finish(z);
    return curve;
}

}  // namespace

GoalCurve estimateGoalCurve(const TemporalInstance& instance, const GoalCurveRequest& request) {
    detail::RunProgressMeter meter(request.progress, request.runs);
    if (request.generator == Generator::console) {
        RandomSource random(request.seed);
        return consoleCurve(instance, scaleOfRuns(request.generator, request.granularityScale), request.runs, random,
                            request.z, request.stop, &meter);
    }
    GoalCurve curve;
    FirstHolds holds(instance, curve);
    QuietRunner runner(instance, request.granularityScale,
                       timePointModelOf(Generator::sound, request.granularityScale));
    for (std::uint64_t i = 0; i < request.runs && !stopAsked(request.stop, i, curve, &meter); ++i) {
        Xoshiro256 random = Xoshiro256::forRun(request.seed, i);
        holds.add(runner.run(random));
    }
    holds.finish(request.z);
    return curve;
}

GoalCurve estimateGoalCurve(const TemporalInstance& instance, int granularityScale, std::uint64_t runs,
                            RandomSource& random, double z, const std::atomic<bool>* stop) {
    return consoleCurve(instance, granularityScale, runs, random, z, stop, nullptr);
}

}  // namespace tempora
