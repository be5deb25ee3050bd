#pragma once

// The generator of the sound sampler: xoshiro256** 1.0 (Blackman and Vigna, "Scrambled
// linear pseudorandom number generators", ACM TOMS 47, 2021), seeded through SplitMix64 as
// its authors advise, with unbiased bounded draws and a stream of its own for every run.

#include <array>
#include <cstdint>

namespace tempora {

// The increment of SplitMix64 (the odd integer nearest 2^64 / golden ratio).
inline constexpr std::uint64_t SPLITMIX64_GAMMA = 0x9E3779B97F4A7C15ull;

// SplitMix64's output function (Steele, Lea and Flood, 2014): a bijection of 64-bit words.
// SplitMix64 from state z gives splitMix64Mix(z + k * SPLITMIX64_GAMMA) as its k-th output.
constexpr std::uint64_t splitMix64Mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The key of run `runIndex` (from 0) of seed `seed`: with base the first output of SplitMix64
// from state seed, the (runIndex + 1)-th output of SplitMix64 from state base. The keys of
// one seed are thus one SplitMix64 sequence, and those of different seeds lie in different
// places of the sequence.
constexpr std::uint64_t runStreamKey(std::uint32_t seed, std::uint64_t runIndex) {
    const std::uint64_t base = splitMix64Mix(std::uint64_t{seed} + SPLITMIX64_GAMMA);
    return splitMix64Mix(base + (runIndex + 1) * SPLITMIX64_GAMMA);
}

class Xoshiro256 {
public:
    using State = std::array<std::uint64_t, 4>;

    // The state is the first four outputs of SplitMix64 from state streamKey; four outputs
    // of a bijection at four distinct inputs are never all zero.
    explicit constexpr Xoshiro256(std::uint64_t streamKey)
        : state{splitMix64Mix(streamKey + SPLITMIX64_GAMMA), splitMix64Mix(streamKey + 2 * SPLITMIX64_GAMMA),
                splitMix64Mix(streamKey + 3 * SPLITMIX64_GAMMA), splitMix64Mix(streamKey + 4 * SPLITMIX64_GAMMA)} {}

    // The generator of one run: its draws depend on (seed, runIndex) alone, so that a run can
    // be played again by itself and runs give the same results on any number of threads.
    static constexpr Xoshiro256 forRun(std::uint32_t seed, std::uint64_t runIndex) {
        return Xoshiro256(runStreamKey(seed, runIndex));
    }

    constexpr std::uint64_t next() {
        const std::uint64_t result = rotateLeft(state[1] * 5, 7) * 9;
        const std::uint64_t t = state[1] << 17;
        state[2] ^= state[0];
        state[3] ^= state[1];
        state[1] ^= state[2];
        state[0] ^= state[3];
        state[2] ^= t;
        state[3] = rotateLeft(state[3], 45);
        return result;
    }

    // The next 32 bits: the high half of an output, then its low half.
    constexpr std::uint32_t next32() {
        if (lowHalfPending) {
            lowHalfPending = false;
            return static_cast<std::uint32_t>(lowHalf);
        }
        const std::uint64_t output = next();
        lowHalf = output;
        lowHalfPending = true;
        return static_cast<std::uint32_t>(output >> 32);
    }

    // A draw from 0 to bound - 1, each value equally likely, for bound >= 1: the next 32 bits
    // times bound, over 2^32, the bits rejected (and drawn again) in the 2^32 mod bound cases
    // that would favour some values (Lemire, "Fast random integer generation in an interval",
    // ACM TOMACS 29, 2019).
    constexpr std::uint32_t below(std::uint32_t bound) {
        std::uint64_t product = std::uint64_t{next32()} * bound;
        auto low = static_cast<std::uint32_t>(product);
        if (low < bound) {
            const std::uint32_t rejected = (0u - bound) % bound;
            while (low < rejected) {
                product = std::uint64_t{next32()} * bound;
                low = static_cast<std::uint32_t>(product);
            }
        }
        return static_cast<std::uint32_t>(product >> 32);
    }

    friend constexpr bool operator==(const Xoshiro256&, const Xoshiro256&) = default;

    State state;
    // The low half of the last output, while next32 has not given it yet.
    std::uint64_t lowHalf = 0;
    bool lowHalfPending = false;

private:
    static constexpr std::uint64_t rotateLeft(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
};

}  // namespace tempora
