/*
 * Prepares an instance for the exact sweep, in steps that build on each other. makeExactModel
 * flattens the events and their rules into arrays, and findNotRunnable turns away models the sweep
 * could not run. SweepAxis::of then rewrites the model's bounds in place as whole ticks counted
 * from the smallest bound, and makeBoundaries cuts the axis at them. Once the bounds are moved, a
 * time of the description has to pass through toAxis before it is compared with them, and an axis
 * time through fromAxis before it is shown.
 */
#include "ExactModel.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "tempora/util/ShortestDecimal.h"

namespace tempora::detail {

ExactModel makeExactModel(const TemporalInstance& instance, const std::optional<Property>& property) {
    ExactModel model;
    model.initialState = stateBits(instance.initialState.stateBitset);
    model.property = property ? *property : Property::ofGoal(instance);
    model.events.reserve(instance.vectOfEvents.size());
    for (const Event& event : instance.vectOfEvents) {
        ExactEvent data;
        // std::min and std::max would keep a NaN bound or drop it depending on its side;
        // findNotRunnable refuses both sides alike.
        const bool reversed = event.latestTimePoint < event.earliestTimePoint;
        // An interval given as 7 to 3 becomes low 3, high 7. With a NaN on either side the
        // comparison above is false and both bounds stay as given.
        data.low = reversed ? event.latestTimePoint : event.earliestTimePoint;
        data.high = reversed ? event.earliestTimePoint : event.latestTimePoint;
        // Taken before the event's rules are appended: after an event with 3 rules, one with 2
        // gets firstRule 3, and ExactModel::play reads entries 3 and 4.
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
    NotRunnable bounds{NotRunnableReason::bound_not_finite, {}, 0.0, {}, 0};
    for (std::uint32_t i = 0; i < model.events.size(); ++i) {
        if (!std::isfinite(model.events[i].low) || !std::isfinite(model.events[i].high)) {
            bounds.events.emplace_back(i);
        }
    }
    // All events with such a bound are named together. Past this point every bound is finite, so
    // two equal infinities cannot be taken for an interval of one point below.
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
            // True once a group gets its second event; NO_EVENT is the largest value, so the first
            // such event passes. With points 5, 8, 8, 5 the group at 8 fills at event 2 and the
            // one at 5 at event 3, so events 1 and 2 are reported. The loop goes on so that later
            // events at the same point join their group.
            if (group.size() == 2 && i < firstBlocked) {
                firstBlocked = i;
            }
        }
    }
    if (firstBlocked == NO_EVENT) {
        return std::nullopt;
    }
    const double point = model.events[firstBlocked].low;
    return NotRunnable{NotRunnableReason::shared_time_point, atPoint[point], point, {}, 0};
}

namespace {

__extension__ typedef __int128 Ticks;

// The widest span of the axis: every bound on it, and every length between two, is an exact double.
constexpr Ticks MOST_EXACT = Ticks{1} << 53;
// 10^d stays exact in a long double, and every tick below 10^17 * 10^18 fits 128 bits.
constexpr int MOST_DECIMALS = 18;

// The decimal times 10^decimals when that is a whole number within 128 bits.
std::optional<Ticks> ticksOf(const ShortestDecimal& decimal, int decimals) {
    // The digits still have to be multiplied by 10^power: 2.5 is 25 with exponent -1, so on an
    // axis of 3 decimals the power is 2 and the result 2500 ticks. A negative power means the
    // decimal is finer than a tick.
    const int power = decimal.exponent + decimals;
    if (power < 0 || power > 2 * MOST_DECIMALS) {
        return std::nullopt;
    }
    Ticks value = static_cast<Ticks>(decimal.digits);
    for (int i = 0; i < power; ++i) {
        // Checked before each multiplication: a value up to 2^100 stays below 2^104 after it, well
        // inside the signed 128 bits.
        if (value > (Ticks{1} << 100)) {
            return std::nullopt;
        }
        value *= 10;
    }
    return decimal.negative ? -value : value;
}

enum class Unheld { decimals, magnitude, span };

// Why the axis cannot hold the bounds, naming the bound of most decimals (past MOST_DECIMALS),
// the bound farthest from 0 (whose ticks pass 128 bits), or the smallest and the largest bound
// (more than MOST_EXACT ticks apart).
NotRunnable notExact(const ExactModel& model, const std::vector<int>& decimals, int most, Unheld why) {
    NotRunnable refused{NotRunnableReason::bounds_not_exact, {}, 0.0, {}, most};
    // Bounds are numbered two to an event, low then high, in the order SweepAxis::of lists their
    // decimals: k = 5 is the high bound of event 2.
    const auto boundAt = [&model](std::size_t k) {
        return k % 2 == 0 ? model.events[k / 2].low : model.events[k / 2].high;
    };
    // All three start at bound 0, so there has to be at least one bound. The strict comparisons
    // below keep the earliest of equal bounds.
    std::size_t low = 0;
    std::size_t high = 0;
    std::size_t farthest = 0;
    for (std::size_t k = 0; k < decimals.size(); ++k) {
        low = boundAt(k) < boundAt(low) ? k : low;
        high = boundAt(k) > boundAt(high) ? k : high;
        farthest = std::fabs(boundAt(k)) > std::fabs(boundAt(farthest)) ? k : farthest;
    }
    std::vector<std::size_t> named{low, high};
    if (why == Unheld::decimals) {
        named = {static_cast<std::size_t>(std::max_element(decimals.begin(), decimals.end()) - decimals.begin())};
    } else if (why == Unheld::magnitude) {
        named = {farthest};
    }
    // The events and bounds of the refusal run in parallel. An event that holds both the smallest
    // and the largest bound is therefore listed twice.
    for (const std::size_t k : named) {
        refused.events.emplace_back(static_cast<std::uint32_t>(k / 2));
        refused.bounds.push_back(boundAt(k));
    }
    return refused;
}

}  // namespace

// All ticks are computed and checked before the first bound is overwritten, so a refused model
// keeps its original bounds. Bounds 0.5 and 2.25 need 2 decimals and become ticks 50 and 225; with
// the origin at 50 the model then holds 0 and 175.
SweepAxis SweepAxis::of(ExactModel& model) {
    SweepAxis axis;
    std::vector<ShortestDecimal> decimals;
    std::vector<int> decimalCounts;
    for (const ExactEvent& event : model.events) {
        for (const double bound : {event.low, event.high}) {
            // Finite, so it has one.
            decimals.push_back(shortestDecimal(bound).value_or(ShortestDecimal{}));
            decimalCounts.push_back(decimalsOf(decimals.back()));
            axis.decimals = std::max(axis.decimals, decimalCounts.back());
        }
    }
    // Without events the axis stays unmapped, and toAxis and fromAxis return times unchanged.
    if (decimals.empty()) {
        return axis;
    }
    if (axis.decimals > MOST_DECIMALS) {
        axis.refused = notExact(model, decimalCounts, axis.decimals, Unheld::decimals);
        return axis;
    }
    std::vector<Ticks> ticks;
    for (const ShortestDecimal& decimal : decimals) {
        const std::optional<Ticks> tick = ticksOf(decimal, axis.decimals);
        if (!tick) {
            axis.refused = notExact(model, decimalCounts, axis.decimals, Unheld::magnitude);
            return axis;
        }
        ticks.push_back(*tick);
    }
    axis.originTicks = *std::min_element(ticks.begin(), ticks.end());
    if (*std::max_element(ticks.begin(), ticks.end()) - axis.originTicks > MOST_EXACT) {
        axis.refused = notExact(model, decimalCounts, axis.decimals, Unheld::span);
        return axis;
    }
    axis.mapped = true;
    axis.unit = 1.0L;
    // Repeated multiplication keeps the power of ten exact, which the limit on decimals above
    // allows for.
    for (int i = 0; i < axis.decimals; ++i) {
        axis.unit *= 10.0L;
    }
    axis.origin = static_cast<long double>(axis.originTicks);
    for (std::size_t i = 0; i < model.events.size(); ++i) {
        model.events[i].low = static_cast<double>(ticks[2 * i] - axis.originTicks);
        model.events[i].high = static_cast<double>(ticks[2 * i + 1] - axis.originTicks);
    }
    return axis;
}

// Tries an exact tick first, then a quotient rounded only at its end, and last plain long double
// arithmetic.
double SweepAxis::toAxis(double time) const {
    if (!mapped || !std::isfinite(time)) {
        return time;
    }
    const std::optional<ShortestDecimal> decimal = shortestDecimal(time);
    if (decimal) {
        if (const std::optional<Ticks> tick = ticksOf(*decimal, decimals)) {
            return static_cast<double>(*tick - originTicks);  // a time with no more decimals: exact
        }
        // More decimals: (digits - origin 10^k) / 10^k, the numerator exact in 128 bits.
        const int k = -(decimal->exponent + decimals);
        if (k > 0 && k <= 2 * MOST_DECIMALS) {
            Ticks power = 1;
            for (int i = 0; i < k; ++i) {
                power *= 10;
            }
            // Keeps the origin times the power below 2^125 in size, so that subtracting it from
            // the digits cannot overflow 128 bits.
            const Ticks limit = (Ticks{1} << 125) / power;
            if (originTicks < limit && originTicks > -limit) {
                const Ticks digits = static_cast<Ticks>(decimal->digits);
                const Ticks numerator = (decimal->negative ? -digits : digits) - originTicks * power;
                return static_cast<double>(static_cast<long double>(numerator) / static_cast<long double>(power));
            }
        }
    }
    // For times out of reach of the 128-bit steps; here the product and the difference may each
    // round.
    return static_cast<double>(static_cast<long double>(time) * unit - origin);
}

// Undoes the map: with origin 50 and unit 100, axis time 175 gives (175 + 50) / 100 = 2.25.
double SweepAxis::fromAxis(double time) const {
    if (!mapped || !std::isfinite(time)) {
        return time;
    }
    return static_cast<double>((static_cast<long double>(time) + origin) / unit);
}

std::vector<SweepBoundary> makeBoundaries(const ExactModel& model, const std::vector<double>& recordedTimes) {
    std::vector<double> times;
    times.reserve(2 * model.events.size() + recordedTimes.size());
    for (const ExactEvent& event : model.events) {
        times.push_back(event.low);
        times.push_back(event.high);
    }
    // A NaN would break the ordering that the sort and the binary search rely on. The loop that
    // marks recorded times skips the same values, because they have no boundary.
    for (const double time : recordedTimes) {
        if (std::isfinite(time)) {
            times.push_back(time);
        }
    }
    std::sort(times.begin(), times.end());
    // Equal by ==, so that both zeros are one boundary.
    times.erase(std::unique(times.begin(), times.end()), times.end());
    std::vector<SweepBoundary> boundaries(times.size());
    // Finds an exact match only because each time looked up was put into the list above; any other
    // time would land on a later boundary or past the end.
    const auto at = [&](double time) -> SweepBoundary& {
        return boundaries[static_cast<std::size_t>(std::lower_bound(times.begin(), times.end(), time) - times.begin())];
    };
    for (std::size_t b = 0; b < times.size(); ++b) {
        boundaries[b].time = times[b];
    }
    for (std::uint32_t i = 0; i < model.events.size(); ++i) {
        const ExactEvent& event = model.events[i];
        // A boundary has room for one point event, which is enough since findNotRunnable refuses
        // two events at one point. Events 0 to 10 and 4 to 4 with recorded time 4 give boundaries
        // 0, 4 and 10, the middle one both recorded and holding the point event.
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
