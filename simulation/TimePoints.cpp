#include <algorithm>

#include "simulation/Solver.h"
#include "simulation/TimePointDrawing.h"

namespace tempora {

namespace {

// The run's two containers seen as the set of time points taken so far.
struct MappedTimePoints {
    std::vector<double>& randomEventTimePoints;
    std::map<double, std::uint32_t>& mapTimePointToEvent;

    bool contains(double thisTimePoint) const {
        return mapTimePointToEvent.find(thisTimePoint) != mapTimePointToEvent.end();
    }
    void add(double thisTimePoint, std::uint32_t eventId) {
        randomEventTimePoints.push_back(thisTimePoint);
        mapTimePointToEvent[thisTimePoint] = eventId;
    }
};

}  // namespace

TimePointDraw Solver::drawEventTimePoints(const TemporalInstance& instance, int granularityScale,
                                          std::vector<double>& randomEventTimePoints,
                                          std::map<double, std::uint32_t>& mapTimePointToEvent,
                                          RandomSource& random) const {
    MappedTimePoints taken{randomEventTimePoints, mapTimePointToEvent};
    const TimePointDraw draw =
        detail::drawDistinctTimePoints(instance.vectOfEvents, granularityScale, random, taken);
    std::sort(randomEventTimePoints.begin(), randomEventTimePoints.end());
    return draw;
}

}  // namespace tempora
