/*
 * Turns the events' intervals into exact ticks once, then plays each drawn run against the
 * property. The layout must come first: it sizes continuousDrawn and sets the flags by which
 * drawContinuous refuses a run. A draw leaves continuousDrawn sorted by key, and both playing and
 * listing rely on that order.
 */
#include "ContinuousRun.h"

#include <algorithm>
#include <vector>

namespace tempora {

void QuietRunner::layOutContinuous(const TemporalInstance& instance) {
    const detail::ExactTicks ticks = detail::exactTicks(instance.vectOfEvents, CONTINUOUS_TIME);
    if (!ticks.fits) {
        noExactTicks = true;
        eventWithoutTicks = ticks.refusedEvent;
        return;
    }
    ticksPerUnit = ticks.ticksPerUnit;
    std::vector<std::pair<std::int64_t, std::uint32_t>> onePoint;
    for (std::size_t i = 0; i < events.size(); ++i) {
        events[i].firstTick = ticks.events[i].first;
        events[i].tickStep = ticks.events[i].step;
        if (ticks.events[i].step == 0) {
            onePoint.emplace_back(ticks.events[i].first, static_cast<std::uint32_t>(i));
        }
    }
    // Of two one-point events at one time, the later in the event list is the one that cannot
    // get a time of its own, as on the grid.
    std::sort(onePoint.begin(), onePoint.end());
    // Sorting put equal times side by side, lower index first, so each repeat is seen here and the
    // lowest repeating index is kept. Points (3,2), (3,6), (5,1), (5,4) give event 6, then 4.
    for (std::size_t j = 1; j < onePoint.size(); ++j) {
        if (onePoint[j].first == onePoint[j - 1].first &&
            (!clashingPoints || onePoint[j].second < clashingEvent.index())) {
            clashingPoints = true;
            clashingEvent = EventId{onePoint[j].second};
        }
    }
    continuousDrawn.resize(events.size());
}

QuietRun QuietRunner::playContinuous(double timeBound) {
    // The converted bound is kept between runs; a NaN equals nothing, so it is converted again.
    if (!(timeBound == lastContinuousBound)) {
        lastContinuousBound = timeBound;
        lastContinuousKey = detail::continuousTicksAtOrBelow(timeBound, ticksPerUnit);
    }
    QuietRun result;
    std::uint16_t state = initialState;
    for (const ContinuousEntry& entry : continuousDrawn) {
        // Keys ascend, so no later entry can be within the bound; an event exactly at it is still
        // played.
        if (entry.key > lastContinuousKey) {
            return result;  // the goal did not hold by the bound
        }
        if (const PropertyVerdict verdict = play(entry.event, state); verdict != PropertyVerdict::open) {
            settleRun(result, verdict, detail::timeOfContinuousTick(entry.key, ticksPerUnit));
            return result;
        }
    }
    return result;
}

void QuietRunner::listContinuous(std::size_t count, std::vector<TimedEvent>& inTimeOrder) const {
    for (std::size_t i = 0; i < count; ++i) {
        inTimeOrder.push_back(TimedEvent{EventId{continuousDrawn[i].event},
                                         detail::timeOfContinuousTick(continuousDrawn[i].key, ticksPerUnit)});
    }
}

}  // namespace tempora
