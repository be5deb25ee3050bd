#pragma once

// The draw of a run's time points, once for every layout of the taken points: the slices
// come from a generator, and a placement says whether a slice's point was free (and is now
// the event's), is taken by another event, or is no number at all.

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "tempora/simulation/RandomSource.h"
#include "tempora/simulation/Simulation.h"
#include "tempora/simulation/Xoshiro256.h"

namespace tempora::detail {

// The slices draw from a copy of the generator, which goes back to the caller's when they
// are done: a copy of its own, which nothing else can write, stays in registers.

// The console's slices: the draw modulo the scale, without a division. Both are below 2^16 (a
// draw is at most 32767, and a scale above 32768 is never reached by a draw, whose slice is
// then the draw itself), which 32-bit fixed point computes exactly.
class ConsoleSlices {
public:
    ConsoleSlices(RandomSource& source, int granularityScale)
        : source(source),
          random(source),
          divisor(static_cast<std::uint32_t>(std::clamp(granularityScale, 1, RandomSource::MAX_DRAW + 1))),
          multiplier(0xFFFFFFFFu / divisor + 1u) {}
    ConsoleSlices(const ConsoleSlices&) = delete;
    ConsoleSlices& operator=(const ConsoleSlices&) = delete;
    ~ConsoleSlices() { source = random; }

    std::uint32_t next() {
        const auto draw = static_cast<std::uint32_t>(random.draw());
        return static_cast<std::uint32_t>((static_cast<std::uint64_t>(multiplier * draw) * divisor) >> 32);
    }
    // Only slices below 32768 can ever be drawn.
    std::uint32_t reachable() const { return divisor; }

private:
    RandomSource& source;
    RandomSource random;
    std::uint32_t divisor;
    std::uint32_t multiplier;
};

// The sound slices: every slice of the scale equally likely.
class SoundSlices {
public:
    SoundSlices(Xoshiro256& source, int granularityScale)
        : source(source), random(source), scale(static_cast<std::uint32_t>(std::max(granularityScale, 1))) {}
    SoundSlices(const SoundSlices&) = delete;
    SoundSlices& operator=(const SoundSlices&) = delete;
    ~SoundSlices() { source = random; }

    std::uint32_t next() { return random.below(scale); }
    std::uint32_t reachable() const { return scale; }

private:
    Xoshiro256& source;
    Xoshiro256 random;
    std::uint32_t scale;
};

// Gives each of the events, in order, a time point that no event holds yet: place(i, k) tries
// slice k for event i and answers placed, taken or no_number (an interval whose ends give no
// number: no point can be told apart); a slice whose point is taken is drawn again. everyTaken(i, reachable)
// says whether every point event i can reach is taken, when the first redraw shows that it
// may be (nothing is placed while an event redraws, so one check an event suffices). Gives up
// on the first event that can get no point of its own; the draws made until then stay
// consumed. Inlined into its caller, whose generator and placement then live in registers.
template <class Slices, class Place, class EveryTaken>
[[gnu::always_inline]] inline TimePointDraw drawDistinctTimePoints(std::uint32_t numOfEvents, Slices& slices,
                                                                   Place place, EveryTaken everyTaken) {
    for (std::uint32_t i = 0; i < numOfEvents; ++i) {
        bool exhaustionChecked = false;
        for (;;) {
            const auto placement = place(i, slices.next());
            using Placement = std::remove_cv_t<decltype(placement)>;
            if (placement == Placement::placed) {
                break;
            }
            if (placement == Placement::no_number) {
                return TimePointDraw{false, EventId{i}};
            }
            if (!exhaustionChecked) {
                exhaustionChecked = true;
                if (everyTaken(i, slices.reachable())) {
                    return TimePointDraw{false, EventId{i}};
                }
            }
        }
    }
    return TimePointDraw{};
}

}  // namespace tempora::detail
