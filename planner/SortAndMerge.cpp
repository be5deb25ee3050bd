/*
 * Sorts 64-bit entries by their bits under a mask, then keeps one entry for each masked value, the
 * largest. Small inputs go through a comparison sort and larger ones through a radix sort from the
 * lowest digit up; either way equal keys end up adjacent, which the final merge relies on.
 */
#include "SortAndMerge.h"

#include <algorithm>
#include <bit>
#include <cstddef>

namespace tempora::planner_detail {

namespace {

constexpr unsigned DIGIT_BITS = 11;
constexpr std::size_t DIGITS = std::size_t{1} << DIGIT_BITS;
// Below this many entries a comparison sort is the cheaper: a radix sort clears and reads
// DIGITS counters per pass whatever the number of entries.
constexpr std::size_t RADIX_FROM = 1024;

}  // namespace

void sortAndMerge(std::vector<std::uint64_t>& entries, std::vector<std::uint64_t>& scratch, std::uint64_t identity) {
    const std::size_t n = entries.size();
    if (n > 1 && n < RADIX_FROM) {
        std::sort(entries.begin(), entries.end(),
                  [identity](std::uint64_t x, std::uint64_t y) { return (x & identity) < (y & identity); });
    } else if (n > 1) {
        // Rounds up to whole digits: an identity 30 bits wide takes (30 + 10) / 11 = 3 passes.
        const auto passes = static_cast<unsigned>((std::bit_width(identity) + DIGIT_BITS - 1) / DIGIT_BITS);
        // One reading fills the counters of all passes, since reordering the entries does not
        // change how often a digit occurs.
        std::vector<std::size_t> counts(static_cast<std::size_t>(passes) * DIGITS, 0);
        for (const std::uint64_t entry : entries) {
            const std::uint64_t key = entry & identity;
            for (unsigned p = 0; p < passes; ++p) {
                ++counts[p * DIGITS + ((key >> (p * DIGIT_BITS)) & (DIGITS - 1))];
            }
        }
        scratch.resize(n);
        for (unsigned p = 0; p < passes; ++p) {
            std::size_t* count = counts.data() + static_cast<std::size_t>(p) * DIGITS;
            const unsigned shift = p * DIGIT_BITS;
            if (count[((entries[0] & identity) >> shift) & (DIGITS - 1)] == n) {
                continue;  // every entry has the same digit here
            }
            std::size_t offset = 0;
            for (std::size_t d = 0; d < DIGITS; ++d) {
                const std::size_t here = count[d];
                // Turns counts into start positions: counts 2, 0, 3 become 0, 2, 2.
                count[d] = offset;
                offset += here;
            }
            std::uint64_t* out = scratch.data();
            for (const std::uint64_t entry : entries) {
                // Entries with the same digit keep their order, which preserves the work of the
                // lower digits.
                out[count[((entry & identity) >> shift) & (DIGITS - 1)]++] = entry;
            }
            entries.swap(scratch);
        }
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t entry = entries[i];
        if (kept != 0 && (entries[kept - 1] & identity) == (entry & identity)) {
            // The identities are equal here, so the bits outside the mask decide which entry is
            // larger.
            entries[kept - 1] = std::max(entries[kept - 1], entry);
        } else {
            entries[kept++] = entry;
        }
    }
    entries.resize(kept);
}

}  // namespace tempora::planner_detail
