#include <algorithm>

#include "TimePointDrawing.h"
#include "tempora/simulation/Simulation.h"

namespace tempora {

namespace {

// The run's two containers seen as the set of time points taken so far.
struct MappedTimePoints {
    std::vector<double>& randomEventTimePoints;
    std::map<double, EventId>& mapTimePointToEvent;

    bool contains(double thisTimePoint) const {
        return mapTimePointToEvent.find(thisTimePoint) != mapTimePointToEvent.end();
    }
    void add(double thisTimePoint, EventId eventId) {
        randomEventTimePoints.push_back(thisTimePoint);
        mapTimePointToEvent[thisTimePoint] = eventId;
    }
};

}  // namespace

TimePointDraw drawEventTimePoints(const TemporalInstance& instance, int granularityScale,
                                  std::vector<double>& randomEventTimePoints,
                                  std::map<double, EventId>& mapTimePointToEvent, RandomSource& random) {
    MappedTimePoints taken{randomEventTimePoints, mapTimePointToEvent};
    const TimePointDraw draw = detail::drawDistinctTimePoints(instance.vectOfEvents, granularityScale, random, taken);
    std::sort(randomEventTimePoints.begin(), randomEventTimePoints.end());
    return draw;
}

}  // namespace tempora
