#pragma once

// The time points of the exact sampling model as whole numbers. Every bound is read as its
// shortest round-trip decimal (what the description says whenever it gives at most 15
// significant digits), so that every slice midpoint a + (b - a)(2k + 1)/(2s) is a rational
// with denominator 2 s 10^d, d the most decimals of any bound: in ticks of that size, slice k
// of an event lies at first + step k, equal time points are equal ticks and their order is
// the order of whole numbers.

#include <cstdint>
#include <optional>
#include <vector>

#include "tempora/instance/Event.h"
#include "tempora/util/ShortestDecimal.h"

namespace tempora::detail {

// Every tick of a refused instance would lie beyond this; accepted ticks, the tick unit and
// the differences of any two ticks all fit a signed 64-bit word.
inline constexpr std::int64_t TICK_LIMIT = std::int64_t{1} << 62;

// A continuous time: tick * 2^64 + a fraction of 64 bits.
__extension__ typedef __int128 WideTick;

// The bounds are read as their shortest decimals (util's).
using tempora::ShortestDecimal;
using tempora::shortestDecimal;

struct EventTicks {
    std::int64_t first = 0;  // the tick of slice 0
    std::int64_t step = 0;   // from one slice to the next: 2 (b - a) 10^d, negative for a reversed interval
};

struct ExactTicks {
    // When false, refusedEvent names the first event whose bounds or ticks do not fit
    // (a bound that is no finite number, or a tick beyond TICK_LIMIT); nothing else is set.
    bool fits = true;
    EventId refusedEvent;
    int decimals = 0;
    std::int64_t ticksPerUnit = 1;  // 2 s 10^d
    std::vector<EventTicks> events;
};

// The ticks of the events at scale granularityScale >= 1. At CONTINUOUS_TIME the ticks are of
// 1 / 10^d, first the tick of the start and step the width in ticks (it fits too).
ExactTicks exactTicks(const std::vector<Event>& events, int granularityScale);

// The tick as a time: the nearest double to tick / ticksPerUnit. Both are below 2^63, so that
// x86's long double holds them exactly and the quotient, rounded to its 64 bits and then to a
// double, is the nearest double but at exact ties: a tick on a bound gives the bound itself,
// and every tick of an interval a time point inside it. (Where long double is no wider than
// double, ticks beyond 2^53 round first and may come out an ulp away.)
inline double timeOfTick(std::int64_t tick, std::int64_t ticksPerUnit) {
    return static_cast<double>(static_cast<long double>(tick) / static_cast<long double>(ticksPerUnit));
}

// The largest whole number t with t / ticksPerUnit <= bound, the bound read as its shortest
// decimal; below every tick for NaN and -infinity, above every tick for +infinity and
// beyond.
std::int64_t ticksAtOrBelow(double bound, std::int64_t ticksPerUnit);

// The continuous time first + width u / 2^64 (u a 64-bit fraction) as a whole number of
// 2^-64 ticks: exact, between first * 2^64 and (first + width) * 2^64.
inline WideTick continuousTick(std::int64_t first, std::int64_t width, std::uint64_t u) {
    return static_cast<WideTick>(first) * (static_cast<WideTick>(1) << 64) +
           static_cast<WideTick>(width) * static_cast<WideTick>(u);
}

// The nearest double (but at exact ties, as timeOfTick) to the continuous time.
double timeOfContinuousTick(WideTick tick, std::int64_t ticksPerUnit);

// The largest continuous time t (in 2^-64 ticks) with t <= bound, the bound read as its
// shortest decimal; below or above every time as ticksAtOrBelow.
WideTick continuousTicksAtOrBelow(double bound, std::int64_t ticksPerUnit);

}  // namespace tempora::detail
