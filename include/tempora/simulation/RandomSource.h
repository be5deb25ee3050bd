#pragma once

#include <cstdint>

namespace tempora {

// The system's only source of randomness: a 32-bit linear congruential generator whose
// draws run from 0 to 32767. Its state is 1 at program start and is never seeded.
class RandomSource {
public:
    static constexpr int MAX_DRAW = 32767;

    explicit RandomSource(std::uint32_t initialState = 1) : state(initialState) {}

    int draw() {
        state = state * 214013u + 2531011u;
        return static_cast<int>((state >> 16) & 0x7FFFu);
    }

    friend bool operator==(const RandomSource&, const RandomSource&) = default;

    std::uint32_t state;
};

// The generator that the whole program shares, so that each simulation continues the
// sequence where the previous one left it.
RandomSource& globalRandomSource();

}  // namespace tempora
