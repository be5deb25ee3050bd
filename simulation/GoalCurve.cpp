#include "tempora/simulation/GoalCurve.h"

#include <map>

#include "tempora/simulation/Step.h"
#include "tempora/simulation/Timeline.h"

namespace tempora {

GoalCurve estimateGoalCurve(const TemporalInstance& instance, int granularityScale, std::uint64_t runs,
                            RandomSource& random, double z) {
    GoalCurve curve;
    const TimeSpan span = instanceTimeSpan(instance);
    curve.start = span.start;
    curve.end = span.end;
    const bool holdsAtOnce = instance.goal.isSatisfiedBy(instance.initialState);

    // How many runs first reached the goal at each time point; the time points are slice
    // midpoints, so there are few of them however many runs there are.
    std::map<double, std::uint64_t> firstHolds;
    std::vector<double> randomEventTimePoints;
    std::map<double, EventId> mapTimePointToEvent;
    for (std::uint64_t r = 0; r < runs; ++r) {
        randomEventTimePoints.clear();
        mapTimePointToEvent.clear();
        const TimePointDraw draw =
            drawEventTimePoints(instance, granularityScale, randomEventTimePoints, mapTimePointToEvent, random);
        if (!draw.complete) {
            if (curve.notRun == 0) {
                curve.firstNotRun = draw;
            }
            ++curve.notRun;
            continue;
        }
        ++curve.runs;
        if (holdsAtOnce) {
            ++firstHolds[curve.start];
            continue;
        }
        SystemState currentState = instance.initialState;
        for (const double thisTimePoint : randomEventTimePoints) {
            const EventId eventId = mapTimePointToEvent[thisTimePoint];
            currentState = playStep(eventId, thisTimePoint, lastApplicableRule(instance.event(eventId), currentState),
                                    currentState)
                               .after;
            if (instance.goal.isSatisfiedBy(currentState)) {
                ++firstHolds[thisTimePoint];
                break;
            }
        }
    }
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
    auto next = firstHolds.begin();
    for (; next != firstHolds.end() && !(next->first > curve.start); ++next) {
        reached += next->second;
    }
    curve.points.push_back(point(curve.start, reached));
    for (; next != firstHolds.end(); ++next) {
        reached += next->second;
        curve.points.push_back(point(next->first, reached));
    }
    if (curve.points.back().timePoint < curve.end) {
        curve.points.push_back(point(curve.end, reached));
    }
    return curve;
}

}  // namespace tempora
