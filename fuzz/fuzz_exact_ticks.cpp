// Fuzz target: the exact ticks of the sound sampler (ExactTicks.h) on an arbitrary
// description. The first byte picks the granularity scale, the rest is the description. Every
// bound's shortest decimal must read back as the bound; ticks that fit must put every slice
// midpoint inside its interval, at the bounds' own ticks, near the midpoint computed in
// floating point; small decimal bounds must fit; and the sound runs must give every event a
// distinct time point inside its interval, or say that the ticks do not fit exactly when
// exactTicks refuses the instance.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "ExactTicks.h"
#include "tempora/instance/TemporalInstance.h"
#include "tempora/simulation/Simulation.h"
#include "tempora/simulation/Xoshiro256.h"

namespace {

using tempora::detail::ExactTicks;
using tempora::detail::TICK_LIMIT;

// Wide enough for a tick plus any multiple of a step up to the scale.
__extension__ typedef __int128 Wide;

void fail(const char* what, std::size_t event) {
    std::fprintf(stderr, "exact ticks: %s (event %zu)\n", what, event);
    __builtin_trap();
}

// The decimal's text read back by the standard library.
double readBack(const tempora::detail::ShortestDecimal& decimal) {
    const std::string text =
        (decimal.negative ? "-" : "") + std::to_string(decimal.digits) + "e" + std::to_string(decimal.exponent);
    return std::strtod(text.c_str(), nullptr);
}

void checkShortestDecimal(double bound, std::size_t event) {
    const auto decimal = tempora::detail::shortestDecimal(bound);
    if (!std::isfinite(bound)) {
        if (decimal) {
            fail("a decimal for a bound that is no finite number", event);
        }
        return;
    }
    if (!decimal || decimal->digits >= 100000000000000000ULL || readBack(*decimal) != bound) {
        fail("the shortest decimal does not read back as the bound", event);
    }
}

// A bound with at most six decimals and at most 10^6 in magnitude always fits at these scales.
bool small(double bound) {
    const auto decimal = tempora::detail::shortestDecimal(bound);
    return decimal && std::fabs(bound) <= 1e6 && decimal->exponent >= -6;
}

void checkFittingTicks(const tempora::TemporalInstance& instance, const ExactTicks& ticks, int scale) {
    const std::int64_t perUnit = ticks.ticksPerUnit;
    if (perUnit <= 0 || perUnit > TICK_LIMIT || perUnit % (2 * static_cast<std::int64_t>(scale)) != 0 ||
        ticks.events.size() != instance.vectOfEvents.size()) {
        fail("the tick unit", 0);
    }
    for (std::size_t i = 0; i < ticks.events.size(); ++i) {
        const tempora::Event& event = instance.vectOfEvents[i];
        const double a = event.earliestTimePoint;
        const double b = event.latestTimePoint;
        const std::int64_t first = ticks.events[i].first;
        const std::int64_t step = ticks.events[i].step;
        const Wide last = Wide{first} + Wide{step} * (scale - 1);
        const Wide tickA = tempora::detail::ticksAtOrBelow(a, perUnit);
        const Wide tickB = tempora::detail::ticksAtOrBelow(b, perUnit);
        if (first > TICK_LIMIT || first < -TICK_LIMIT || last > TICK_LIMIT || last < -TICK_LIMIT) {
            fail("a tick beyond the limit", i);
        }
        if ((a == b) != (step == 0)) {
            fail("a step for a single point, or none for an interval", i);
        }
        // ticksAtOrBelow caps its result just beyond the limit: a bound there has no own tick.
        const bool boundsHaveTicks =
            tickA >= -TICK_LIMIT && tickA <= TICK_LIMIT && tickB >= -TICK_LIMIT && tickB <= TICK_LIMIT;
        // Slice k lies at 2 s a + (b - a)(2k + 1) in units where a bound is 2 s times itself.
        if (boundsHaveTicks && (Wide{step} * scale != tickB - tickA || Wide{first} * 2 != tickA * 2 + step)) {
            fail("the slices are not the bounds' own ticks", i);
        }
        const Wide low = std::min(tickA, tickB);
        const Wide high = std::max(tickA, tickB);
        if (boundsHaveTicks && step != 0 &&
            (std::min<Wide>(first, last) <= low || std::max<Wide>(first, last) >= high)) {
            fail("a midpoint outside its interval", i);
        }
        const double span = std::max({std::fabs(a), std::fabs(b), 1e-300});
        for (const int k : {0, scale / 2, scale - 1}) {
            const double midpoint = a + (b - a) * (2.0 * k + 1.0) / (2.0 * scale);
            const auto at = static_cast<std::int64_t>(Wide{first} + Wide{step} * k);
            const double tick = tempora::detail::timeOfTick(at, perUnit);
            if (std::fabs(tick - midpoint) > 1e-9 * span) {
                fail("a tick far from its midpoint", i);
            }
        }
    }
}

// Sound runs: time points inside the intervals, distinct and in time order where a double
// tells the ticks apart.
void checkRuns(const tempora::TemporalInstance& instance, const ExactTicks& ticks, int scale, std::uint32_t seed) {
    for (std::uint64_t run = 0; run < 4; ++run) {
        tempora::Xoshiro256 random = tempora::Xoshiro256::forRun(seed, run);
        const tempora::SimulationRecord record = tempora::recordSimulation(instance, scale, random);
        const bool noTicks = !record.draw.complete && record.draw.reason == tempora::NotRunReason::no_exact_ticks;
        if (noTicks != !ticks.fits || (noTicks && record.draw.blockedEventId != ticks.refusedEvent)) {
            fail("the run and exactTicks disagree on whether the ticks fit", record.draw.blockedEventId.index());
        }
        if (!record.draw.complete) {
            continue;
        }
        // Distinct ticks below 2^51 are distinct doubles; beyond, a double may stand for several.
        const auto exactDouble = [&ticks](double t) {
            return std::fabs(t) * static_cast<double>(ticks.ticksPerUnit) < 0x1p51;
        };
        std::set<double> taken;
        for (std::size_t i = 0; i < instance.vectOfEvents.size(); ++i) {
            const tempora::Event& event = instance.vectOfEvents[i];
            const double t = record.eventTimePoints[i];
            const double low = std::min(event.earliestTimePoint, event.latestTimePoint);
            const double high = std::max(event.earliestTimePoint, event.latestTimePoint);
            if (!(t >= low && t <= high) || (!taken.insert(t).second && exactDouble(t))) {
                std::fprintf(stderr, "event %zu at %.17g in [%.17g, %.17g], scale %d\n", i, t, event.earliestTimePoint,
                             event.latestTimePoint, scale);
                fail("a time point outside its interval or shared", i);
            }
        }
        for (std::size_t s = 1; s < record.steps.size(); ++s) {
            const double before = record.steps[s - 1].timePoint;
            const double t = record.steps[s].timePoint;
            if (!(before < t || (before == t && !exactDouble(t)))) {
                fail("steps out of time order", s);
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const int scales[] = {1, 2, 3, 7, 10, 100, 1000, 32768, 1000000, 2147483647};
    const int scale = scales[data[0] % 10];
    const std::string description(reinterpret_cast<const char*>(data + 1), size - 1);
    tempora::TemporalInstance instance;
    if (!instance.load(tempora::LoadSource::text(description)).loaded || instance.vectOfEvents.size() > 300) {
        return 0;
    }

    bool allSmall = scale <= 1000000;
    for (std::size_t i = 0; i < instance.vectOfEvents.size(); ++i) {
        const tempora::Event& event = instance.vectOfEvents[i];
        checkShortestDecimal(event.earliestTimePoint, i);
        checkShortestDecimal(event.latestTimePoint, i);
        allSmall = allSmall && small(event.earliestTimePoint) && small(event.latestTimePoint);
    }
    const ExactTicks ticks = tempora::detail::exactTicks(instance.vectOfEvents, scale);
    if (ticks.fits) {
        checkFittingTicks(instance, ticks, scale);
    } else if (allSmall || ticks.refusedEvent.index() >= instance.vectOfEvents.size()) {
        fail("small bounds refused, or the refused event is none", ticks.refusedEvent.index());
    }
    checkRuns(instance, ticks, scale, static_cast<std::uint32_t>(size));
    return 0;
}
