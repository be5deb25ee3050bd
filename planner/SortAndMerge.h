#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "PackedPlan.h"

namespace tempora::planner_detail {

// Sorts entries of one Word (a 64-bit word or Wide) by their bits under identity (its low
// bits), least significant digit first (a radix sort, memory read and written in order),
// then keeps one entry per identity, the largest: the bits above the identity rank the
// entries of one node. scratch is the other half of the sort; both keep their capacity for
// the next call. Once abandoned() (asked every LOOK entries) is true, it returns at once, and
// entries holds what it held, in no given order, or fewer of them.
struct NeverAbandoned {
    bool operator()() const { return false; }
};

template <class Word, class Abandoned = NeverAbandoned>
void sortAndMerge(std::vector<Word>& entries, std::vector<Word>& scratch, Word identity,
                  const Abandoned& abandoned = {}) {
    constexpr std::size_t LOOK = std::size_t{1} << 16;
    const auto givenUp = [&abandoned](std::size_t at) { return (at & (LOOK - 1)) == 0 && abandoned(); };
    constexpr unsigned DIGIT_BITS = 11;
    constexpr std::size_t DIGITS = std::size_t{1} << DIGIT_BITS;
    // Below this many entries a comparison sort is the cheaper: a radix sort clears and reads
    // DIGITS counters per pass whatever the number of entries.
    constexpr std::size_t RADIX_FROM = 1024;
    const std::size_t n = entries.size();
    if (n > 1 && n < RADIX_FROM) {
        std::sort(entries.begin(), entries.end(),
                  [identity](Word x, Word y) { return (x & identity) < (y & identity); });
    } else if (n > 1) {
        const auto passes = (bitWidth(identity) + DIGIT_BITS - 1) / DIGIT_BITS;
        const auto digit = [](Word key, unsigned pass) {
            return static_cast<std::size_t>(key >> (pass * DIGIT_BITS)) & (DIGITS - 1);
        };
        std::vector<std::size_t> counts(static_cast<std::size_t>(passes) * DIGITS, 0);
        for (std::size_t at = 0; at < n; ++at) {
            if (givenUp(at)) {
                return;
            }
            const Word key = entries[at] & identity;
            for (unsigned p = 0; p < passes; ++p) {
                ++counts[p * DIGITS + digit(key, p)];
            }
        }
        scratch.resize(n);
        for (unsigned p = 0; p < passes; ++p) {
            std::size_t* count = counts.data() + static_cast<std::size_t>(p) * DIGITS;
            if (count[digit(entries[0] & identity, p)] == n) {
                continue;  // every entry has the same digit here
            }
            std::size_t offset = 0;
            for (std::size_t d = 0; d < DIGITS; ++d) {
                const std::size_t here = count[d];
                count[d] = offset;
                offset += here;
            }
            Word* out = scratch.data();
            for (std::size_t at = 0; at < n; ++at) {
                if (givenUp(at)) {
                    return;
                }
                const Word entry = entries[at];
                out[count[digit(entry & identity, p)]++] = entry;
            }
            entries.swap(scratch);
        }
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (givenUp(i)) {
            entries.resize(kept);
            return;
        }
        const Word entry = entries[i];
        if (kept != 0 && (entries[kept - 1] & identity) == (entry & identity)) {
            entries[kept - 1] = std::max(entries[kept - 1], entry);
        } else {
            entries[kept++] = entry;
        }
    }
    entries.resize(kept);
}

}  // namespace tempora::planner_detail
