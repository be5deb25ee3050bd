#pragma once

// What a run is asked: to reach one of its goals before it meets any avoided condition. The
// goals are a disjunction (reaching any counts), each goal and each avoided condition a
// conjunction as on a Goal line. A run is judged state by state: its initial state fails it
// when it meets an avoided condition (a goal there counts only once it holds after an event,
// as a run has always counted it); the state after each of its events fails it when it meets
// an avoided condition, else succeeds when it meets a goal (a state that meets both fails);
// what comes after the verdict does not matter. A run whose states never decide does not
// reach the goal.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "tempora/instance/RuleMasks.h"
#include "tempora/instance/TemporalInstance.h"

namespace tempora {

enum class PropertyVerdict : std::uint8_t {
    open,     // not decided yet: the run goes on
    reached,  // a goal was reached before any avoided condition was met
    failed    // an avoided condition was met first
};

struct Property {
    // Reaching any of them counts; with none, no run reaches a goal.
    std::vector<ConditionMasks> goals;
    std::vector<ConditionMasks> avoided;

    // The instance's goal, nothing avoided: what a run is asked when nothing else is said.
    static Property ofGoal(const TemporalInstance& instance);
    // The given goals (the instance's goal when there is none) and avoided conditions.
    static Property of(const TemporalInstance& instance, std::vector<ConditionMasks> goals,
                       std::vector<ConditionMasks> avoided);

    // The one test of a state, after an event or (afterEvent false) at the start of a run.
    // Masks only, for the loops over many states: nothing avoided and one goal, as most
    // questions are, costs one loop turn more than the goal's test alone.
    PropertyVerdict verdict(std::uint16_t s, bool afterEvent = true) const {
        for (const ConditionMasks& bad : avoided) {
            if (bad.heldBy(s)) {
                return PropertyVerdict::failed;
            }
        }
        if (afterEvent) {
            for (const ConditionMasks& goal : goals) {
                if (goal.heldBy(s)) {
                    return PropertyVerdict::reached;
                }
            }
        }
        return PropertyVerdict::open;
    }

    // The first avoided condition that s meets, by its index in `avoided`, or none: which one a
    // failed run met.
    std::optional<std::size_t> avoidedBy(std::uint16_t s) const;
};

// A run's verdict on its states, and where it fell: 0 for the initial state, k for the state
// after the k-th event (the number of states given when the run stays open).
struct RunVerdict {
    PropertyVerdict verdict = PropertyVerdict::open;
    std::size_t step = 0;
};

// The verdict of a run from `initial` through `statesAfterEvents`, the state after each of its
// events in order.
RunVerdict runVerdict(const Property& property, std::uint16_t initial,
                      const std::vector<std::uint16_t>& statesAfterEvents);

}  // namespace tempora
