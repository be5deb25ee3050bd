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

// One radix sort (see radixSort): the entries in `parts` slices, and the counts of each
// slice's digits. With one slice the digits of every pass are counted in one reading.
template <class T, class Key, class Abandoned, class RunParts>
class RadixSort {
public:
    RadixSort(std::vector<T>& entries, std::vector<T>& scratch, unsigned bits, const Key& key,
              const Abandoned& abandoned, unsigned parts, const RunParts& runParts)
        : entries_(entries),
          scratch_(scratch),
          key_(key),
          abandoned_(abandoned),
          runParts_(runParts),
          n_(entries.size()),
          passes_((bits + RADIX_DIGIT_BITS - 1) / RADIX_DIGIT_BITS),
          parts_(static_cast<unsigned>(std::clamp<std::size_t>(parts, 1, n_))),
          countedPasses_(parts_ == 1 ? passes_ : 1),
          counts_(static_cast<std::size_t>(countedPasses_) * parts_ * RADIX_DIGITS),
          gaveUp_(parts_, 0) {}

    bool run() {
        if (parts_ == 1) {
            countDigits(0);
        }
        scratch_.resize(n_);
        for (unsigned p = 0; p < passes_; ++p) {
            if (parts_ > 1) {
                countDigits(p);
            }
            if (anyGaveUp()) {
                return false;
            }
            const unsigned counted = parts_ == 1 ? p : 0;
            if (offsetsFrom(counted)) {
                continue;  // every entry has the same digit here
            }
            moveEntries(p, counted);
            if (anyGaveUp()) {
                return false;
            }
            entries_.swap(scratch_);
        }
        return true;
    }

private:
    bool givenUp(std::size_t at) const { return (at & (ABANDON_LOOK_ENTRIES - 1)) == 0 && abandoned_(); }
    std::size_t digit(const T& entry, unsigned pass) const {
        return static_cast<std::size_t>(key_(entry) >> (pass * RADIX_DIGIT_BITS)) & (RADIX_DIGITS - 1);
    }
    std::size_t from(unsigned part) const { return n_ / parts_ * part + std::min<std::size_t>(part, n_ % parts_); }
    // The counts of pass p (0 for every pass but with one slice) of slice `part`, digit by digit.
    std::size_t* countsOf(unsigned p, unsigned part) {
        return counts_.data() + (static_cast<std::size_t>(p) * parts_ + part) * RADIX_DIGITS;
    }
    bool anyGaveUp() const { return std::find(gaveUp_.begin(), gaveUp_.end(), 1) != gaveUp_.end(); }

    // Counts the digits of passes first to first + countedPasses_ - 1 into the counts of pass 0 on.
    void countDigits(unsigned first) {
        runParts_(parts_, [&](unsigned part) {
            // The bounds in locals: the counts written are words that could alias the members.
            const unsigned counted = countedPasses_;
            const std::size_t begin = from(part);
            const std::size_t end = from(part + 1);
            const T* in = entries_.data();
            for (unsigned q = 0; q < counted; ++q) {
                std::fill(countsOf(q, part), countsOf(q, part) + RADIX_DIGITS, 0);
            }
            for (std::size_t at = begin; at < end; ++at) {
                if (givenUp(at)) {
                    gaveUp_[part] = 1;
                    return;
                }
                for (unsigned q = 0; q < counted; ++q) {
                    ++countsOf(q, part)[digit(in[at], first + q)];
                }
            }
        });
    }

    // Digit by digit, slice by slice: the counts of pass `counted` turned into where each
    // slice's entries of a digit go. True when every entry has one digit.
    bool offsetsFrom(unsigned counted) {
        std::size_t offset = 0;
        bool oneDigit = false;
        for (std::size_t d = 0; d < RADIX_DIGITS; ++d) {
            const std::size_t before = offset;
            for (unsigned part = 0; part < parts_; ++part) {
                std::size_t& count = countsOf(counted, part)[d];
                const std::size_t here = count;
                count = offset;
                offset += here;
            }
            oneDigit = oneDigit || offset - before == n_;
        }
        return oneDigit;
    }

    // Every slice moves its entries into scratch by their digit of pass p.
    void moveEntries(unsigned p, unsigned counted) {
        runParts_(parts_, [&](unsigned part) {
            std::size_t* count = countsOf(counted, part);
            const std::size_t begin = from(part);
            const std::size_t end = from(part + 1);
            const T* in = entries_.data();
            T* out = scratch_.data();
            for (std::size_t at = begin; at < end; ++at) {
                if (givenUp(at)) {
                    gaveUp_[part] = 1;
                    return;
                }
                out[count[digit(in[at], p)]++] = in[at];
            }
        });
    }

    std::vector<T>& entries_;
    std::vector<T>& scratch_;
    const Key& key_;
    const Abandoned& abandoned_;
    const RunParts& runParts_;
    std::size_t n_;
    unsigned passes_;
    unsigned parts_;
    unsigned countedPasses_;
    std::vector<std::size_t> counts_;
    std::vector<char> gaveUp_;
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
    if (entries.size() < 2) {
        return true;
    }
    return RadixSort<T, Key, Abandoned, RunParts>(entries, scratch, bits, key, abandoned, parts, runParts).run();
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
