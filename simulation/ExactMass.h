#pragma once

// Probability mass as the exact sweep carries it: a state's mass with the count of roundings
// that bounds its error, the table that sums the mass reaching each state, and the
// compensated sum of the mass that reached the goal.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace tempora::detail {

// A sum of products of non-negative numbers whose longest chain of operations holds n
// roundings lies within gamma(n) = n u / (1 - n u) of its exact value, relatively.
inline constexpr long double UNIT_ROUNDOFF = std::numeric_limits<long double>::epsilon() / 2;

inline long double gammaOf(std::uint64_t roundings) {
    const long double nu = static_cast<long double>(roundings) * UNIT_ROUNDOFF;
    return nu < 1.0L ? nu / (1.0L - nu) : std::numeric_limits<long double>::infinity();
}

// The state key: bits 0-15 the variables, bits 16-62 which open events have occurred (bit
// 16 + slot); bit 63 is never set, so that ~0 marks an empty slot.
inline constexpr std::uint64_t EMPTY_KEY = ~std::uint64_t{0};
inline constexpr unsigned MAX_OPEN_EVENTS = 47;

struct Carried {
    long double mass = 0.0L;
    std::uint64_t key = EMPTY_KEY;
    std::uint32_t roundings = 0;  // along the longest chain of operations that built the mass
    std::uint32_t slotHash = 0;   // the low half of hashOf(key): where the key's slot lies
};

// Spreads every bit of the key over the whole word: the top bits pick the shard, the low bits
// the slot within it.
inline std::uint64_t hashOf(std::uint64_t key) {
    key ^= key >> 33;
    key *= 0xFF51AFD7ED558CCDull;
    key ^= key >> 33;
    key *= 0xC4CEB9FE1A85EC53ull;
    key ^= key >> 33;
    return key;
}

// Saturating, so that a count never wraps into a smaller bound.
inline std::uint32_t plusRoundings(std::uint32_t roundings, std::uint64_t more) {
    const std::uint64_t total = roundings + more;
    return total > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(total);
}

// The sum of a term into a state's mass: one more rounding than the larger count.
inline void addMass(Carried& into, long double mass, std::uint32_t roundings) {
    into.mass += mass;
    into.roundings = plusRoundings(std::max(into.roundings, roundings), 1);
}

// States and the mass summed onto each, by open addressing with linear probing. The order of
// its entries depends only on the keys and the order in which they were added.
class MassTable {
public:
    std::size_t size() const { return count; }
    std::size_t bytes() const { return slots.capacity() * sizeof(Carried); }

    enum class Added { onto, inserted, refused };

    // Asks for the slot of a term about to be added, so that its memory is on the way.
    void prefetch(const Carried& term) const {
        if (!slots.empty()) {
            __builtin_prefetch(&slots[term.slotHash & mask]);
        }
    }

    // Adds onto the key's entry; a key not yet there is put in only when `mayGrow`.
    Added add(const Carried& term, bool mayGrow) {
        if (slots.empty()) {
            if (!mayGrow) {
                return Added::refused;
            }
            slots.assign(INITIAL_SLOTS, Carried{});
            mask = INITIAL_SLOTS - 1;
        }
        for (std::size_t slot = term.slotHash & mask;; slot = (slot + 1) & mask) {
            Carried& entry = slots[slot];
            if (entry.key == term.key) {
                addMass(entry, term.mass, term.roundings);
                return Added::onto;
            }
            if (entry.key == EMPTY_KEY) {
                if (!mayGrow) {
                    return Added::refused;
                }
                entry = term;
                if (++count * 4 > slots.size() * 3) {
                    grow();
                }
                return Added::inserted;
            }
        }
    }
    // Appends the entries in slot order to `out` and empties the table, keeping its slots.
    void drainInto(Carried* out) {
        if (count == 0) {
            return;
        }
        for (Carried& entry : slots) {
            if (entry.key != EMPTY_KEY) {
                *out++ = entry;
                entry = Carried{};
            }
        }
        count = 0;
    }

private:
    static constexpr std::size_t INITIAL_SLOTS = 64;  // a table holds at most 2^32 slots

    void grow() {
        std::vector<Carried> old(slots.size() * 2, Carried{});
        old.swap(slots);
        mask = slots.size() - 1;
        for (const Carried& entry : old) {
            if (entry.key != EMPTY_KEY) {
                std::size_t slot = entry.slotHash & mask;
                while (slots[slot].key != EMPTY_KEY) {
                    slot = (slot + 1) & mask;
                }
                slots[slot] = entry;
            }
        }
    }

    std::vector<Carried> slots;
    std::size_t mask = 0;
    std::size_t count = 0;
};

// Neumaier's compensated sum of non-negative terms, with the largest rounding count of a
// term and the number of terms, for the error bound of the total.
struct GoalMass {
    long double sum = 0.0L;
    long double compensation = 0.0L;
    std::uint32_t roundings = 0;
    std::uint64_t terms = 0;

    void add(long double term, std::uint32_t termRoundings) {
        const long double total = sum + term;
        compensation += std::fabs(sum) >= std::fabs(term) ? (sum - total) + term : (term - total) + sum;
        sum = total;
        roundings = std::max(roundings, termRoundings);
        ++terms;
    }
    // Another sum's terms, after this one's: its total and its compensation.
    void add(const GoalMass& other) {
        const std::uint64_t before = terms;
        add(other.sum, other.roundings);
        add(other.compensation, other.roundings);
        terms = before + other.terms;
    }
    long double total() const { return sum + compensation; }
};

}  // namespace tempora::detail
