#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tempora/instance/Event.h"
#include "tempora/simulation/RandomSource.h"
#include "tempora/simulation/Simulation.h"

namespace tempora::detail {

// The midpoint of slice k of the event's interval cut into granularityScale equal slices:
// the width times k + 0.5, divided by the scale, plus the start, in exactly this order.
inline double slicePoint(const Event& event, int k, int granularityScale) {
    return ((event.latestTimePoint - event.earliestTimePoint) * (static_cast<double>(k) + 0.5)) /
               static_cast<double>(granularityScale) +
           event.earliestTimePoint;
}

// True when every time point the event can take is already in the taken set. Only slices
// below 32768 can ever be drawn, since a draw never exceeds RandomSource::MAX_DRAW.
template <class TakenSet>
bool everySlicePointTaken(const Event& event, int granularityScale, const TakenSet& taken) {
    const int reachableSlices = std::min(granularityScale, RandomSource::MAX_DRAW + 1);
    for (int k = 0; k < reachableSlices; ++k) {
        if (!taken.contains(slicePoint(event, k, granularityScale))) {
            return false;
        }
    }
    return true;
}

// Gives each event, in vector order, a time point that no event holds yet; a draw that hits
// a taken point is drawn again. The taken set is told of every accepted point (contains,
// add). Gives up on the first event that can get no point of its own; the draws made until
// then stay consumed.
template <class TakenSet>
TimePointDraw drawDistinctTimePoints(const std::vector<Event>& vectOfEvents, int granularityScale, RandomSource& random,
                                     TakenSet& taken) {
    if (vectOfEvents.empty()) {
        return TimePointDraw{};
    }
    if (granularityScale < 1) {
        return TimePointDraw{false, EventId{0}};
    }
    const auto numOfEvents = static_cast<std::uint32_t>(vectOfEvents.size());
    for (std::uint32_t i = 0; i < numOfEvents; ++i) {
        const Event& thisEvent = vectOfEvents[i];
        bool exhaustionChecked = false;
        for (;;) {
            // Both operands are non-negative: the unsigned remainder is the same, and cheaper.
            const auto k =
                static_cast<int>(static_cast<unsigned>(random.draw()) % static_cast<unsigned>(granularityScale));
            const double thisTimePoint = slicePoint(thisEvent, k, granularityScale);
            if (thisTimePoint != thisTimePoint) {
                // An interval whose ends give no number: no point can be told apart.
                return TimePointDraw{false, EventId{i}};
            }
            if (!taken.contains(thisTimePoint)) {
                taken.add(thisTimePoint, EventId{i});
                break;
            }
            // Nothing is added while this event redraws, so one check per event suffices.
            if (!exhaustionChecked) {
                exhaustionChecked = true;
                if (everySlicePointTaken(thisEvent, granularityScale, taken)) {
                    return TimePointDraw{false, EventId{i}};
                }
            }
        }
    }
    return TimePointDraw{};
}

}  // namespace tempora::detail
