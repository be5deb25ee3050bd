#pragma once

// The instance as the exact sweep reads it: every event's interval with its bounds in order,
// its rules as bit masks, and the time points where the sweep cuts the time axis.

#include <cstdint>
#include <optional>
#include <vector>

#include "tempora/exact/ExactProbability.h"
#include "tempora/instance/Property.h"
#include "tempora/instance/RuleMasks.h"
#include "tempora/instance/TemporalInstance.h"

namespace tempora::detail {

struct ExactEvent {
    double low = 0.0;   // the smaller bound
    double high = 0.0;  // the larger; equal to low for an interval of one point
    std::uint32_t firstRule = 0;
    std::uint32_t numOfRules = 0;
};

struct ExactModel {
    std::vector<ExactEvent> events;  // in the instance's order
    std::vector<RuleMasks> rules;    // each event's rules in the instance's order
    std::uint16_t initialState = 0;
    // What a run is asked: the request's property, or the instance's goal.
    Property property;

    // The state after `event` occurs in `state`.
    std::uint16_t play(std::uint32_t event, std::uint16_t state) const {
        const ExactEvent& data = events[event];
        const RuleMasks* first = rules.data() + data.firstRule;
        return playEvent(first, first + data.numOfRules, state);
    }
    // The state after an event: whether its mass has reached a goal, has failed (and leaves
    // the sweep uncounted) or goes on.
    PropertyVerdict verdictAfterEvent(std::uint16_t state) const { return property.verdict(state); }
};

// The model of the instance, asked the property when one is given, else the instance's goal.
ExactModel makeExactModel(const TemporalInstance& instance, const std::optional<Property>& property = std::nullopt);

// Why the model cannot be run, if it cannot: a bound that is no finite number first, then
// events sharing an interval of one point (the group whose second event comes first in the
// instance's order, the event the simulation fails to place).
std::optional<NotRunnable> findNotRunnable(const ExactModel& model);

// The time axis the sweep works on. The chances of a segment are ratios of lengths, which an
// affine map of the axis keeps: each bound becomes its decimal as a whole number of 10^-d (d
// the most decimals of any bound) less the smallest such, so that every bound and every
// length between two of them is an exact double and the sweep computes the chances of the
// decimals written, not of their doubles. Where no such axis exists (a bound of more than 18
// decimals, or bounds more than 2^53 units apart) the model is refused: on the bounds' doubles
// the sweep would state an error bound that leaves out their rounding.
class SweepAxis {
public:
    // The axis of the model's bounds (finite, as findNotRunnable has checked); moves them onto
    // it, or leaves them and says in `refused` why there is none.
    static SweepAxis of(ExactModel& model);

    std::optional<NotRunnable> refused;

    // A time of the description on the axis and back; infinities and NaN stay as they are.
    double toAxis(double time) const;
    double fromAxis(double time) const;

private:
    bool mapped = false;
    int decimals = 0;
    long double unit = 1.0L;    // 10^decimals
    long double origin = 0.0L;  // the smallest bound in units of 10^-decimals, exactly
    __extension__ __int128 originTicks = 0;
};

inline constexpr std::uint32_t NO_EVENT = 0xFFFFFFFFu;

// A time point where the sweep cuts the axis, and what happens there.
struct SweepBoundary {
    double time = 0.0;
    std::vector<std::uint32_t> starting;  // events of positive length whose interval begins here
    std::vector<std::uint32_t> ending;    // ... and ends here
    std::uint32_t pointEvent = NO_EVENT;  // the event whose interval is this single point
    bool recorded = false;                // a time point whose probability is asked for
};

// The boundaries in ascending time: every bound of the model, and every finite time point of
// `recordedTimes` (marked recorded). Needs a runnable model.
std::vector<SweepBoundary> makeBoundaries(const ExactModel& model, const std::vector<double>& recordedTimes);

}  // namespace tempora::detail
