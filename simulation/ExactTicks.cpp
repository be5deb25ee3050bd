#include "ExactTicks.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "tempora/simulation/Sampling.h"

namespace tempora::detail {

namespace {

// Wide enough for every product below: at most 17 digits (< 2^57) times 2 s (< 2^33) times a
// power of ten kept under TICK_LIMIT, or values capped on the way.
__extension__ typedef __int128 Wide;
__extension__ typedef unsigned __int128 UnsignedWide;

constexpr Wide WIDE_CAP = Wide{1} << 100;  // any value at or beyond it is beyond every tick

// value * 10^power for power >= 0, capped at WIDE_CAP in magnitude.
Wide timesPowerOfTen(Wide value, int power) {
    for (int i = 0; i < power && value != 0; ++i) {
        if (value >= WIDE_CAP / 10 || value <= -WIDE_CAP / 10) {
            return value > 0 ? WIDE_CAP : -WIDE_CAP;
        }
        value *= 10;
    }
    return value;
}

bool withinTicks(Wide value) { return value <= TICK_LIMIT && value >= -TICK_LIMIT; }

// The decimal times 10^decimals as a whole number (decimals >= decimalsOf(decimal)).
Wide scaledWhole(const ShortestDecimal& decimal, int decimals) {
    const Wide magnitude = timesPowerOfTen(static_cast<Wide>(decimal.digits), decimal.exponent + decimals);
    return decimal.negative ? -magnitude : magnitude;
}

}  // namespace

ExactTicks exactTicks(const std::vector<Event>& events, int granularityScale) {
    ExactTicks ticks;
    const auto refuse = [&ticks](std::size_t i) {
        ticks = ExactTicks{};
        ticks.fits = false;
        ticks.refusedEvent = EventId{static_cast<std::uint32_t>(i)};
        return ticks;
    };
    std::vector<std::pair<ShortestDecimal, ShortestDecimal>> bounds;
    bounds.reserve(events.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        const std::optional<ShortestDecimal> earliest = shortestDecimal(events[i].earliestTimePoint);
        const std::optional<ShortestDecimal> latest = shortestDecimal(events[i].latestTimePoint);
        if (!earliest || !latest) {
            return refuse(i);
        }
        bounds.emplace_back(*earliest, *latest);
        ticks.decimals = std::max({ticks.decimals, decimalsOf(*earliest), decimalsOf(*latest)});
    }
    const bool continuous = granularityScale == CONTINUOUS_TIME;
    const Wide twiceScale = Wide{2} * granularityScale;
    const Wide perUnit = timesPowerOfTen(continuous ? Wide{1} : twiceScale, ticks.decimals);
    if (!withinTicks(perUnit)) {
        // Blame the event that brought the most decimals.
        for (std::size_t i = 0; i < bounds.size(); ++i) {
            if (std::max(decimalsOf(bounds[i].first), decimalsOf(bounds[i].second)) == ticks.decimals) {
                return refuse(i);
            }
        }
        return refuse(0);
    }
    ticks.ticksPerUnit = static_cast<std::int64_t>(perUnit);
    ticks.events.reserve(events.size());
    for (std::size_t i = 0; i < bounds.size(); ++i) {
        const Wide a = scaledWhole(bounds[i].first, ticks.decimals);
        const Wide b = scaledWhole(bounds[i].second, ticks.decimals);
        if (!withinTicks(a) || !withinTicks(b)) {
            return refuse(i);
        }
        if (continuous) {
            if (!withinTicks(b - a)) {
                return refuse(i);
            }
            ticks.events.push_back(EventTicks{static_cast<std::int64_t>(a), static_cast<std::int64_t>(b - a)});
            continue;
        }
        // Slice k at 2 s a + (b - a)(2k + 1): from 2 s a + (b - a) to 2 s b - (b - a).
        const Wide first = twiceScale * a + (b - a);
        const Wide last = twiceScale * b - (b - a);
        if (!withinTicks(first) || !withinTicks(last)) {
            return refuse(i);
        }
        ticks.events.push_back(EventTicks{static_cast<std::int64_t>(first), static_cast<std::int64_t>(2 * (b - a))});
    }
    return ticks;
}

std::int64_t ticksAtOrBelow(double bound, std::int64_t ticksPerUnit) {
    constexpr std::int64_t below = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t above = std::numeric_limits<std::int64_t>::max();
    if (bound != bound) {
        return below;
    }
    const std::optional<ShortestDecimal> decimal = shortestDecimal(bound);
    if (!decimal) {
        return bound > 0 ? above : below;
    }
    // bound * ticksPerUnit = +-digits * ticksPerUnit * 10^exponent, floored.
    const Wide scaled = static_cast<Wide>(decimal->digits) * ticksPerUnit;
    Wide value = 0;
    if (decimal->exponent >= 0) {
        value = timesPowerOfTen(scaled, decimal->exponent);
        value = decimal->negative ? -value : value;
    } else {
        // scaled < 2^57 * 2^62 < 10^36: any power of ten from 10^37 on floors it to 0 (or -1).
        const int power = std::min(-decimal->exponent, 37);
        Wide divisor = 1;
        for (int i = 0; i < power; ++i) {
            divisor *= 10;
        }
        const Wide quotient = scaled / divisor;
        const bool exact = quotient * divisor == scaled;
        value = decimal->negative ? -(quotient + (exact ? 0 : 1)) : quotient;
    }
    return static_cast<std::int64_t>(std::clamp<Wide>(value, -TICK_LIMIT - 1, TICK_LIMIT + 1));
}

double timeOfContinuousTick(WideTick tick, std::int64_t ticksPerUnit) {
    // The tick rounds to long double's 64 bits, the power of two is exact, the quotient rounds
    // once more: every rounding keeps the order, and a whole tick (a bound) gives timeOfTick's.
    const long double units = std::ldexp(static_cast<long double>(tick), -64);
    return static_cast<double>(units / static_cast<long double>(ticksPerUnit));
}

namespace {

// floor(numerator 2^64 / divisor) for 0 <= numerator < divisor < 2^127, by long division.
std::uint64_t fractionBits(UnsignedWide numerator, UnsignedWide divisor) {
    std::uint64_t bits = 0;
    for (int i = 0; i < 64; ++i) {
        numerator <<= 1;
        bits <<= 1;
        if (numerator >= divisor) {
            numerator -= divisor;
            bits |= 1u;
        }
    }
    return bits;
}

}  // namespace

WideTick continuousTicksAtOrBelow(double bound, std::int64_t ticksPerUnit) {
    const std::int64_t whole = ticksAtOrBelow(bound, ticksPerUnit);
    const WideTick base = static_cast<WideTick>(whole) * (static_cast<WideTick>(1) << 64);
    const std::optional<ShortestDecimal> decimal = shortestDecimal(bound);
    if (!decimal || whole > TICK_LIMIT || whole < -TICK_LIMIT || decimal->exponent >= 0) {
        return base;  // beyond every time, or a whole number of ticks
    }
    const Wide scaled = static_cast<Wide>(decimal->digits) * ticksPerUnit;
    const int power = -decimal->exponent;
    if (power > 38) {
        // Below 10^-2 ticks in all: the fraction in long double, which no whole tick can cross.
        const long double fraction =
            static_cast<long double>(bound) * static_cast<long double>(ticksPerUnit) - static_cast<long double>(whole);
        const long double bits = std::floor(std::ldexp(std::clamp(fraction, 0.0L, 1.0L), 64));
        return base + static_cast<WideTick>(std::min<long double>(bits, std::ldexp(1.0L, 64) - 1.0L));
    }
    Wide divisor = 1;
    for (int i = 0; i < power; ++i) {
        divisor *= 10;
    }
    const Wide remainder = scaled % divisor;
    // The part above the floor: r / D above a positive value's floor, (D - r) / D above a
    // negative one's.
    const Wide above = !decimal->negative || remainder == 0 ? remainder : divisor - remainder;
    return base +
           static_cast<WideTick>(fractionBits(static_cast<UnsignedWide>(above), static_cast<UnsignedWide>(divisor)));
}

}  // namespace tempora::detail
