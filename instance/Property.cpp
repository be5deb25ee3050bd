/*
 * Builds the goal and avoided masks that states are judged by, and finds the first state of a run
 * that settles the verdict.
 */
#include "tempora/instance/Property.h"

#include <utility>

namespace tempora {

Property Property::ofGoal(const TemporalInstance& instance) {
    return Property{{ConditionMasks::of(instance.goal)}, {}};
}

Property Property::of(const TemporalInstance& instance, std::vector<ConditionMasks> goals,
                      std::vector<ConditionMasks> avoided) {
    Property property{std::move(goals), std::move(avoided)};
    // Without goals from the caller, the instance's own goal stands in, so `goals` is not left
    // empty.
    if (property.goals.empty()) {
        property.goals.push_back(ConditionMasks::of(instance.goal));
    }
    return property;
}

// The lowest index wins when `s` meets several avoided conditions.
std::optional<std::size_t> Property::avoidedBy(std::uint16_t s) const {
    for (std::size_t i = 0; i < avoided.size(); ++i) {
        if (avoided[i].heldBy(s)) {
            return i;
        }
    }
    return std::nullopt;
}

RunVerdict runVerdict(const Property& property, std::uint16_t initial,
                      const std::vector<std::uint16_t>& statesAfterEvents) {
    if (property.verdict(initial, false) != PropertyVerdict::open) {
        return RunVerdict{property.verdict(initial, false), 0};
    }
    for (std::size_t k = 0; k < statesAfterEvents.size(); ++k) {
        const PropertyVerdict verdict = property.verdict(statesAfterEvents[k]);
        if (verdict != PropertyVerdict::open) {
            // A count of events, not an index: statesAfterEvents[2] gives 3, and 0 is left for the
            // initial state.
            return RunVerdict{verdict, k + 1};
        }
    }
    // The same count as a run settled by its last event: only the verdict tells them apart.
    return RunVerdict{PropertyVerdict::open, statesAfterEvents.size()};
}

}  // namespace tempora
