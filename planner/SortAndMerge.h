#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "PackedPlan.h"

namespace tempora::planner_detail {

struct NeverAbandoned {
    bool operator()() const { return false; }
};

// Entries between two questions whether to give up.
inline constexpr std::size_t ABANDON_LOOK_ENTRIES = std::size_t{1} << 16;

// The bits of one digit of the radix sort, and the digits.
inline constexpr unsigned RADIX_DIGIT_BITS = 11;
inline constexpr std::size_t RADIX_DIGITS = std::size_t{1} << RADIX_DIGIT_BITS;

// Runs task(part) for every part below `parts`, one after another.
struct PartsInTurn {
    template <class Task>
    void operator()(unsigned parts, const Task& task) const {
        for (unsigned part = 0; part < parts; ++part) {
            task(part);
        }
    }
};

// Sorts entries by key(entry), a number below 2^bits (a 64-bit word or Wide), least
// significant digit first (a radix sort, memory read and written in order); entries with one
// key keep their order. scratch is the other half of the sort; both keep their capacity for
// the next call. Once abandoned() (asked every ABANDON_LOOK_ENTRIES entries) is true, it
// returns false at once, entries holding what they held, in no given order.
//
// With parts above 1, each digit's pass is split into that many slices of the entries, which
// runParts(parts, task) runs (at once, on the passes' threads): every slice counts its digits,
// and then moves its entries to where the counts of the slices before it leave them, so that
// the order is the one a single slice gives. A single slice counts the digits of every pass
// in one reading instead, since its counts do not depend on the order.
template <class T, class Key, class Abandoned = NeverAbandoned, class RunParts = PartsInTurn>
bool radixSort(std::vector<T>& entries, std::vector<T>& scratch, unsigned bits, const Key& key,
               const Abandoned& abandoned = {}, unsigned parts = 1, const RunParts& runParts = {}) {
    constexpr std::size_t DIGITS = RADIX_DIGITS;
    const auto givenUp = [&abandoned](std::size_t at) { return (at & (ABANDON_LOOK_ENTRIES - 1)) == 0 && abandoned(); };
    const auto digit = [&key](const T& entry, unsigned pass) {
        return static_cast<std::size_t>(key(entry) >> (pass * RADIX_DIGIT_BITS)) & (DIGITS - 1);
    };
    const std::size_t n = entries.size();
    if (n < 2) {
        return true;
    }
    const unsigned passes = (bits + RADIX_DIGIT_BITS - 1) / RADIX_DIGIT_BITS;
    parts = static_cast<unsigned>(std::clamp<std::size_t>(parts, 1, n));
    const auto from = [n, parts](unsigned part) { return n / parts * part + std::min<std::size_t>(part, n % parts); };
    // The counts of pass p (0 for every pass but with one slice) of slice `part`, digit by digit.
    const unsigned countedPasses = parts == 1 ? passes : 1;
    std::vector<std::size_t> counts(static_cast<std::size_t>(countedPasses) * parts * DIGITS);
    const auto countsOf = [&counts, parts](unsigned p, unsigned part) {
        return counts.data() + (static_cast<std::size_t>(p) * parts + part) * DIGITS;
    };
    std::vector<char> gaveUp(parts, 0);
    const auto anyGaveUp = [&gaveUp] { return std::find(gaveUp.begin(), gaveUp.end(), 1) != gaveUp.end(); };
    // Counts the digits of passes first to first + countedPasses - 1 into the counts of pass 0 on.
    const auto countDigits = [&](unsigned first) {
        runParts(parts, [&](unsigned part) {
            for (unsigned q = 0; q < countedPasses; ++q) {
                std::fill(countsOf(q, part), countsOf(q, part) + DIGITS, 0);
            }
            for (std::size_t at = from(part); at < from(part + 1); ++at) {
                if (givenUp(at)) {
                    gaveUp[part] = 1;
                    return;
                }
                for (unsigned q = 0; q < countedPasses; ++q) {
                    ++countsOf(q, part)[digit(entries[at], first + q)];
                }
            }
        });
    };
    if (parts == 1) {
        countDigits(0);
    }
    scratch.resize(n);
    for (unsigned p = 0; p < passes; ++p) {
        if (parts > 1) {
            countDigits(p);
        }
        if (anyGaveUp()) {
            return false;
        }
        // Digit by digit, slice by slice: where each slice's entries of a digit go.
        const unsigned counted = parts == 1 ? p : 0;
        std::size_t offset = 0;
        bool oneDigit = false;
        for (std::size_t d = 0; d < DIGITS; ++d) {
            const std::size_t before = offset;
            for (unsigned part = 0; part < parts; ++part) {
                std::size_t& count = countsOf(counted, part)[d];
                const std::size_t here = count;
                count = offset;
                offset += here;
            }
            oneDigit = oneDigit || offset - before == n;
        }
        if (oneDigit) {
            continue;  // every entry has the same digit here
        }
        runParts(parts, [&](unsigned part) {
            std::size_t* count = countsOf(counted, part);
            T* out = scratch.data();
            for (std::size_t at = from(part); at < from(part + 1); ++at) {
                if (givenUp(at)) {
                    gaveUp[part] = 1;
                    return;
                }
                out[count[digit(entries[at], p)]++] = entries[at];
            }
        });
        if (anyGaveUp()) {
            return false;
        }
        entries.swap(scratch);
    }
    return true;
}

// Sorts entries of one Word (a 64-bit word or Wide) by their bits under identity (its low
// bits), then keeps one entry per identity, the largest: the bits above the identity rank the
// entries of one node. scratch is the other half of the sort. Once abandoned() is true it
// returns at once, and entries holds what it held, in no given order, or fewer of them.
template <class Word, class Abandoned = NeverAbandoned>
void sortAndMerge(std::vector<Word>& entries, std::vector<Word>& scratch, Word identity,
                  const Abandoned& abandoned = {}) {
    // Below this many entries a comparison sort is the cheaper: a radix sort clears and reads
    // its counters per pass whatever the number of entries.
    constexpr std::size_t RADIX_FROM = 1024;
    const std::size_t n = entries.size();
    if (n < RADIX_FROM) {
        std::sort(entries.begin(), entries.end(),
                  [identity](Word x, Word y) { return (x & identity) < (y & identity); });
    } else if (!radixSort(
                   entries, scratch, bitWidth(identity), [identity](Word entry) { return entry & identity; },
                   abandoned)) {
        return;
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if ((i & (ABANDON_LOOK_ENTRIES - 1)) == 0 && abandoned()) {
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
