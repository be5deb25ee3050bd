#include "SegmentChances.h"

#include <bit>

namespace tempora::detail {

void SegmentChances::set(double a, double b, std::uint64_t openSlots,
                         const std::array<double, MAX_OPEN_EVENTS>& highs) {
    endingSlots = 0;
    // The differences of two doubles, each rounded once in long double.
    const long double length = static_cast<long double>(b) - static_cast<long double>(a);
    for (std::uint64_t bits = openSlots; bits != 0; bits &= bits - 1) {
        const auto slot = static_cast<unsigned>(std::countr_zero(bits));
        const long double remaining = static_cast<long double>(highs[slot]) - static_cast<long double>(a);
        const long double after = static_cast<long double>(highs[slot]) - static_cast<long double>(b);
        fall[slot] = length / remaining;
        stay[slot] = after / remaining;
        if (highs[slot] == b) {
            endingSlots |= std::uint64_t{1} << slot;
        }
    }
}

void CompletionCache::startSegment(const SegmentChances& segment) {
    chances = &segment;
    ++segmentStamp;
}

Completion CompletionCache::completion(unsigned k, std::uint64_t rest) {
    if (rest == 0) {
        return Completion{INVERSE_FACTORIALS[k], k};
    }
    // rest holds slots 0 to 46, k at most 48: the key is never that of an unused entry.
    const std::uint64_t key = rest | (std::uint64_t{k} << 48);
    if (entries.empty()) {
        entries.assign(ENTRIES, Entry{});
    }
    Entry& entry = entries[((key * 0x9E3779B97F4A7C15ull) >> 52) & (ENTRIES - 1)];
    if (entry.key != key || entry.stamp != segmentStamp) {
        entry.key = key;
        entry.stamp = segmentStamp;
        entry.value = compute(k, rest);
    }
    return entry.value;
}

Completion CompletionCache::compute(unsigned k, std::uint64_t rest) const {
    // e[m] over the slots whose stay is positive; the others multiply by (1 - t) alone.
    std::array<long double, MAX_OPEN_EVENTS + 1> e{};
    e[0] = 1.0L;
    unsigned degree = 0;
    const auto r = static_cast<unsigned>(std::popcount(rest));
    for (std::uint64_t bits = rest; bits != 0; bits &= bits - 1) {
        const long double stay = chances->stay[static_cast<std::size_t>(std::countr_zero(bits))];
        if (stay > 0.0L) {
            ++degree;
            for (unsigned m = degree; m > 0; --m) {
                e[m] += e[m - 1] * stay;
            }
        }
    }
    // c_0 = k! r! / (k+r)! = 1 / C(k+r, r); c_(m+1) = c_m (k+m) / (r-m).
    long double binomial = 1.0L;
    for (unsigned i = 1; i <= r; ++i) {
        binomial = binomial * static_cast<long double>(k + i) / static_cast<long double>(i);
    }
    long double c = 1.0L / binomial;
    long double sum = e[0] * c;
    for (unsigned m = 0; m < degree; ++m) {
        c = c * static_cast<long double>(k + m) / static_cast<long double>(r - m);
        sum += e[m + 1] * c;
    }
    // e[m]: at most 5 per stay taken in (a product and a sum onto it, each stay 3); c_m: 2 per
    // factor of the binomial, 1 for its inverse, 2 per step; then the product and the sum;
    // then 1 / k! and the product.
    const std::uint64_t roundings = 5ull * degree + (2ull * r + 1 + 2ull * degree) + 1 + degree + k + 1;
    return Completion{sum * INVERSE_FACTORIALS[k], plusRoundings(0, roundings)};
}

}  // namespace tempora::detail
