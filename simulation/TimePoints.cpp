/*
 * Makes one draw through a QuietRunner and adds its result to the caller's two containers: a list
 * of times, sorted at the end, and a map from time to event. Neither is cleared first, so times
 * already in the list are sorted in with the new ones.
 */
#include <algorithm>

#include "QuietRun.h"
#include "tempora/simulation/Simulation.h"

namespace tempora {

TimePointDraw drawEventTimePoints(const TemporalInstance& instance, int granularityScale,
                                  std::vector<double>& randomEventTimePoints,
                                  std::map<double, EventId>& mapTimePointToEvent, RandomSource& random) {
    QuietRunner runner(instance, granularityScale, TimePointModel::floating_point, RunnerUse::one_run);
    std::vector<TimedEvent> inTimeOrder;
    const TimePointDraw draw = runner.draw(random, inTimeOrder);
    for (const TimedEvent& timed : inTimeOrder) {
        randomEventTimePoints.push_back(timed.timePoint);
        // Two events at the same time share one key: the later in inTimeOrder replaces the
        // earlier, while the list keeps both times.
        mapTimePointToEvent[timed.timePoint] = timed.event;
    }
    std::sort(randomEventTimePoints.begin(), randomEventTimePoints.end());
    return draw;
}

}  // namespace tempora
