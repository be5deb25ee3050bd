#pragma once

// The draw of a run in continuous time: every event's time uniform on its interval, to 64
// bits of its width, kept as a whole number of 2^-64 ticks so that times compare exactly as
// the decimals of the bounds order them. The non-template parts are in ContinuousRun.cpp.

#include <algorithm>
#include <cstdint>

#include "QuietRun.h"

namespace tempora {

namespace detail {

// 64 uniform bits: one draw of the sound generator, or five of the console's (15 bits each).
inline std::uint64_t uniformBits(Xoshiro256& random) { return random.next(); }

inline std::uint64_t uniformBits(RandomSource& random) {
    std::uint64_t bits = 0;
    for (int i = 0; i < 5; ++i) {
        bits = (bits << 15) | static_cast<std::uint64_t>(random.draw());
    }
    return bits;
}

}  // namespace detail

template <class Source>
TimePointDraw QuietRunner::drawContinuous(Source& random) {
    if (noExactTicks) {
        return TimePointDraw{false, eventWithoutTicks, NotRunReason::no_exact_ticks};
    }
    if (clashingPoints) {
        return TimePointDraw{false, clashingEvent};
    }
    // Two times of events of some width are equal with a chance of 2^-64 at most, and two
    // one-point events never (the layout refuses them): a run with equal times is drawn again
    // whole, which leaves the chance of every set of times apart as it was.
    for (;;) {
        for (std::uint32_t i = 0; i < events.size(); ++i) {
            continuousDrawn[i] = ContinuousEntry{
                detail::continuousTick(events[i].firstTick, events[i].tickStep, detail::uniformBits(random)), i};
        }
        std::sort(continuousDrawn.begin(), continuousDrawn.end(),
                  [](const ContinuousEntry& a, const ContinuousEntry& b) { return a.key < b.key; });
        const auto same = [](const ContinuousEntry& a, const ContinuousEntry& b) { return a.key == b.key; };
        if (std::adjacent_find(continuousDrawn.begin(), continuousDrawn.end(), same) == continuousDrawn.end()) {
            return TimePointDraw{};
        }
    }
}

}  // namespace tempora
