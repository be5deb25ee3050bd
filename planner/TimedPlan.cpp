/*
 * Turns event intervals into ranks among the sorted distinct starts, so the timed searches compare
 * small integers instead of doubles. The number of starts and events fixes the largest time code,
 * whose width then sizes the arrival field of a node, so the layout is built after the bounds and
 * codes.
 */
#include "TimedPlan.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace tempora::planner_detail {

namespace {

TimedLayout timedLayout(const PackedPlan& plan, std::uint64_t largestTime) {
    TimedLayout layout;
    layout.key = plan.layout;
    FieldPlacer placer = plan.layout.afterIdentity;
    const auto bitsFor = [](std::uint64_t value) { return static_cast<unsigned>(std::bit_width(value)); };
    // Wide enough for the highest chain index: three chains need bit_width(2) = 2 bits.
    layout.key.traceChain = placer.place(plan.chains.empty() ? 0 : bitsFor(plan.chains.size() - 1));
    layout.key.traceRule = Field{};
    layout.key.traceParent = placer.place(static_cast<unsigned>(std::popcount(plan.changeable)));
    layout.arrival = placer.place(bitsFor(largestTime));
    layout.key.words = placer.wordsUsed();
    layout.identityMask = plan.layout.identityMask;
    // Words added for the trace and arrival get a zero mask, so they never tell two nodes apart.
    layout.identityMask.resize(layout.key.words, 0);
    return layout;
}

}  // namespace

TimedPlan makeTimedPlan(const TemporalInstance& instance, const PackedPlan& plan) {
    std::vector<double> starts;
    for (const Event& event : instance.vectOfEvents) {
        starts.push_back(event.earliestTimePoint);
    }
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    const auto ranksBelow = [&starts](double value) {
        return static_cast<std::uint32_t>(std::lower_bound(starts.begin(), starts.end(), value) - starts.begin());
    };
    // k counts the steps since the last one at its event's start: fewer than the events.
    const std::uint64_t perRank = std::max<std::uint64_t>(1, instance.vectOfEvents.size());
    TimedPlan timed;
    // One above the largest count ranksBelow can return, so a real end is always smaller.
    timed.never = static_cast<std::uint32_t>(starts.size()) + 1;
    timed.times = TimeCode(perRank);
    timed.bounds.reserve(plan.steps.size());
    for (const ChainStep& step : plan.steps) {
        StepBounds bounds;
        bounds.end = !(step.earliest < std::numeric_limits<double>::infinity());
        if (bounds.end) {  // past a chain's end: never occurs, never bounds
            bounds.endsAbove = timed.never;
        } else {
            bounds.startRank = ranksBelow(step.earliest);
            bounds.endsAbove = ranksBelow(step.latest);
            // With starts 0, 5, 8 and an end of 5, endsAbove and endRank are both 1: rank 1 is
            // allowed only with k = 0.
            if (bounds.endsAbove < starts.size() && starts[bounds.endsAbove] == step.latest) {
                bounds.endRank = bounds.endsAbove;
            }
        }
        timed.bounds.push_back(bounds);
    }
    // Three starts and four events give 1 + 2 * 4 + 3 = 12, so arrivals take 4 bits.
    timed.largestTime = starts.empty() ? 0 : timed.times.code(starts.size() - 1, perRank - 1);
    timed.layout = timedLayout(plan, timed.largestTime);
    timed.starts = std::move(starts);
    return timed;
}

}  // namespace tempora::planner_detail
