#include "ExactModel.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace tempora::detail {

ExactModel makeExactModel(const TemporalInstance& instance) {
    ExactModel model;
    model.initialState = stateBits(instance.initialState.stateBitset);
    model.goal = ConditionMasks::of(instance.goal);
    model.events.reserve(instance.vectOfEvents.size());
    for (const Event& event : instance.vectOfEvents) {
        ExactEvent data;
        // std::min and std::max would keep a NaN bound or drop it depending on its side;
        // findNotRunnable refuses both sides alike.
        const bool reversed = event.latestTimePoint < event.earliestTimePoint;
        data.low = reversed ? event.latestTimePoint : event.earliestTimePoint;
        data.high = reversed ? event.earliestTimePoint : event.latestTimePoint;
        data.firstRule = static_cast<std::uint32_t>(model.rules.size());
        data.numOfRules = static_cast<std::uint32_t>(event.vectOfCausalRules.size());
        for (const CausalRule& rule : event.vectOfCausalRules) {
            model.rules.push_back(RuleMasks::of(rule));
        }
        model.events.push_back(data);
    }
    return model;
}

std::optional<NotRunnable> findNotRunnable(const ExactModel& model) {
    NotRunnable bounds{NotRunnableReason::bound_not_finite, {}, 0.0};
    for (std::uint32_t i = 0; i < model.events.size(); ++i) {
        if (!std::isfinite(model.events[i].low) || !std::isfinite(model.events[i].high)) {
            bounds.events.emplace_back(i);
        }
    }
    if (!bounds.events.empty()) {
        return bounds;
    }
    // The events of each single point, in the instance's order; the group whose second event
    // comes first is the one the simulation meets first.
    std::map<double, std::vector<EventId>> atPoint;
    std::optional<NotRunnable> shared;
    std::uint32_t firstBlocked = NO_EVENT;
    for (std::uint32_t i = 0; i < model.events.size(); ++i) {
        if (model.events[i].low == model.events[i].high) {
            std::vector<EventId>& group = atPoint[model.events[i].low];
            group.emplace_back(i);
            if (group.size() == 2 && i < firstBlocked) {
                firstBlocked = i;
            }
        }
    }
    if (firstBlocked == NO_EVENT) {
        return std::nullopt;
    }
    const double point = model.events[firstBlocked].low;
    return NotRunnable{NotRunnableReason::shared_time_point, atPoint[point], point};
}

std::vector<SweepBoundary> makeBoundaries(const ExactModel& model, const std::vector<double>& recordedTimes) {
    std::vector<double> times;
    times.reserve(2 * model.events.size() + recordedTimes.size());
    for (const ExactEvent& event : model.events) {
        times.push_back(event.low);
        times.push_back(event.high);
    }
    for (const double time : recordedTimes) {
        if (std::isfinite(time)) {
            times.push_back(time);
        }
    }
    std::sort(times.begin(), times.end());
    // Equal by ==, so that both zeros are one boundary.
    times.erase(std::unique(times.begin(), times.end()), times.end());
    std::vector<SweepBoundary> boundaries(times.size());
    const auto at = [&](double time) -> SweepBoundary& {
        return boundaries[static_cast<std::size_t>(std::lower_bound(times.begin(), times.end(), time) - times.begin())];
    };
    for (std::size_t b = 0; b < times.size(); ++b) {
        boundaries[b].time = times[b];
    }
    for (std::uint32_t i = 0; i < model.events.size(); ++i) {
        const ExactEvent& event = model.events[i];
        if (event.low == event.high) {
            at(event.low).pointEvent = i;
        } else {
            at(event.low).starting.push_back(i);
            at(event.high).ending.push_back(i);
        }
    }
    for (const double time : recordedTimes) {
        if (std::isfinite(time)) {
            at(time).recorded = true;
        }
    }
    return boundaries;
}

}  // namespace tempora::detail
