#pragma once

// The chances within one segment [a, b] of the exact sweep, for the events open across it:
// that a pending event falls in the segment, that it does not, and that the events still
// pending when the goal is reached fall where they may.

#include <array>
#include <cstdint>
#include <vector>

#include "ExactMass.h"

namespace tempora::detail {

// Roundings of the factors, counted as ExactMass.h counts them.
inline constexpr std::uint32_t FALL_ROUNDINGS = 3;  // (b - a) / (high - a)
inline constexpr std::uint32_t STAY_ROUNDINGS = 3;  // (high - b) / (high - a)
// A coefficient times an event's fall.
inline constexpr std::uint32_t STEP_ROUNDINGS = FALL_ROUNDINGS + 1;

// 1 / k! for k from 0 to MAX_OPEN_EVENTS + 1, each with k roundings (one division a step).
struct InverseFactorials {
    std::array<long double, MAX_OPEN_EVENTS + 2> values{};
    constexpr InverseFactorials() {
        values[0] = 1.0L;
        for (std::size_t k = 1; k < values.size(); ++k) {
            values[k] = values[k - 1] / static_cast<long double>(k);
        }
    }
    constexpr long double operator[](std::size_t k) const { return values[k]; }
};
inline constexpr InverseFactorials INVERSE_FACTORIALS;

struct SegmentChances {
    std::array<long double, MAX_OPEN_EVENTS> fall{};  // l / R(j): falls in the segment, given pending
    std::array<long double, MAX_OPEN_EVENTS> stay{};  // 1 - l / R(j), computed without the subtraction
    std::uint64_t endingSlots = 0;                    // slots whose interval ends at b: stay is 0

    // For every slot of `openSlots`, whose interval ends at highs[slot].
    void set(double a, double b, std::uint64_t openSlots, const std::array<double, MAX_OPEN_EVENTS>& highs);
};

// Given that the k-th event of the segment (k >= 1) has just occurred and `rest` is the set
// of slots still pending, F is the chance that none of `rest` occurred in the segment before
// it, relative to the weight of the k events in order (the product of l / R over them, over
// k!). With T the fraction of the segment at the k-th event (density k t^(k-1) on [0, 1]),
// it is the mean of the product of (1 - fall(j) T) over `rest`, that is
//     k * integral over [0, 1] of t^(k-1) * prod over rest of ((1 - t) + stay(j) t) dt
//   = sum over m of e_m(stay over rest) * k (k+m-1)! (r-m)! / (k+r)!,  r = |rest|,
// a sum of non-negative terms (e_m the elementary symmetric polynomials). The sweep keeps
// the k! out of its coefficients, so a completion is F / k!.
struct Completion {
    long double chance = 1.0L;
    std::uint32_t roundings = 0;
};

// Completions of one segment, remembered by (k, rest): many states share them.
class CompletionCache {
public:
    // Forgets every entry: the chances of a new segment begin.
    void startSegment(const SegmentChances& segment);
    Completion completion(unsigned k, std::uint64_t rest);

private:
    struct Entry {
        std::uint64_t key = ~std::uint64_t{0};
        std::uint64_t stamp = 0;  // the segment that filled it; entries of others are stale
        Completion value;
    };
    static constexpr std::size_t ENTRIES = 4096;

    Completion compute(unsigned k, std::uint64_t rest) const;

    const SegmentChances* chances = nullptr;
    std::uint64_t segmentStamp = 0;
    std::vector<Entry> entries;
};

}  // namespace tempora::detail
