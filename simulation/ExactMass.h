#pragma once

// Probability mass as the exact sweep carries it. Within a segment a state carries one mass
// for every number k of events that occurred in the segment before it was reached (its
// coefficients): the weights of the segment's later events depend on k, and keeping the k
// apart in one entry sums the mass of a state in one place. Every mass comes with the count
// of roundings that bounds its error. Here are the lists of states, the table that sums the
// mass reaching each state, and the compensated sum of the mass that reached the goal.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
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

// Saturating, so that a count never wraps into a smaller bound.
inline std::uint32_t plusRoundings(std::uint32_t roundings, std::uint64_t more) {
    const std::uint64_t total = roundings + more;
    return total > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(total);
}

// The state key: bits 0-15 the variables, bits 16-62 which open events have occurred (bit
// 16 + slot); bit 63 is never set, so that ~0 marks an empty slot.
inline constexpr std::uint64_t EMPTY_KEY = ~std::uint64_t{0};
inline constexpr unsigned MAX_OPEN_EVENTS = 47;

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

// States, each a key, a rounding count, the low half of its hash and `width` coefficients.
struct StateList {
    unsigned width = 1;
    std::vector<std::uint64_t> keys;
    std::vector<std::uint32_t> roundings;
    std::vector<std::uint32_t> slotHashes;
    std::vector<long double> coefficients;

    std::size_t size() const { return keys.size(); }
    bool empty() const { return keys.empty(); }
    void reset(unsigned newWidth) {
        width = newWidth;
        keys.clear();
        roundings.clear();
        slotHashes.clear();
        coefficients.clear();
    }
    void resize(std::size_t size) {
        keys.resize(size);
        roundings.resize(size);
        slotHashes.resize(size);
        coefficients.resize(size * width);
    }
    const long double* coefficientsOf(std::size_t i) const { return coefficients.data() + i * width; }
    // Appends a state and gives its coefficients to fill in.
    long double* append(std::uint64_t key, std::uint32_t stateRoundings, std::uint32_t slotHash) {
        keys.push_back(key);
        roundings.push_back(stateRoundings);
        slotHashes.push_back(slotHash);
        coefficients.resize(coefficients.size() + width);
        return coefficients.data() + coefficients.size() - width;
    }
};

// States and the mass summed onto each, by open addressing with linear probing. A slot is
// one record: the key, the rounding count and the hash, then the coefficients, so that the
// memory a lookup reads first holds what the sum needs next. The order of its entries
// depends only on the keys and the order in which they were added.
class MassTable {
public:
    enum class Added { onto, inserted, refused };

    std::size_t size() const { return count; }
    unsigned width() const { return stride - HEADER_CELLS; }

    // Empties the table for states of `newWidth` coefficients; slots of the same width are
    // kept, those of another start small again (one level's size says little about the next
    // one's).
    void reset(unsigned newWidth) {
        if (newWidth + HEADER_CELLS != stride) {
            stride = newWidth + HEADER_CELLS;
            cells = {};
            slots = 0;
        } else if (count != 0) {
            for (std::size_t slot = 0; slot < slots; ++slot) {
                setKey(slot, EMPTY_KEY);
            }
        }
        count = 0;
    }

    // Asks for the record of a state about to be added: most of a merge's time is spent
    // waiting for it.
    void prefetch(std::uint32_t slotHash) const {
        if (slots != 0) {
            const auto* record = reinterpret_cast<const char*>(&cells[(slotHash & (slots - 1)) * stride]);
            for (std::size_t offset = 0; offset < stride * sizeof(long double); offset += 64) {
                __builtin_prefetch(record + offset);
            }
        }
    }

    // Adds the coefficients onto the key's entry; a key not yet there is put in only when
    // `mayGrow`. A sum takes one rounding more than the larger count of its terms.
    Added add(std::uint64_t key, std::uint32_t termRoundings, std::uint32_t slotHash, const long double* terms,
              bool mayGrow) {
        if (slots == 0) {
            if (!mayGrow) {
                return Added::refused;
            }
            allocate(INITIAL_SLOTS);
        }
        const unsigned width = stride - HEADER_CELLS;
        for (std::size_t slot = slotHash & (slots - 1);; slot = (slot + 1) & (slots - 1)) {
            const std::uint64_t there = keyOf(slot);
            if (there == key) {
                long double* into = coefficientsOf(slot);
                for (unsigned k = 0; k < width; ++k) {
                    into[k] += terms[k];
                }
                Header header = headerOf(slot);
                header.roundings = plusRoundings(std::max(header.roundings, termRoundings), 1);
                setHeader(slot, header);
                return Added::onto;
            }
            if (there == EMPTY_KEY) {
                if (!mayGrow) {
                    return Added::refused;
                }
                setHeader(slot, Header{key, termRoundings, slotHash});
                std::copy(terms, terms + width, coefficientsOf(slot));
                if (++count * 4 > slots * 3) {
                    grow();
                }
                return Added::inserted;
            }
        }
    }

    // Writes the entries in slot order to out from index `first` on (out has the room and
    // the width) and empties the table, keeping its slots.
    void drainInto(StateList& out, std::size_t first) {
        if (count == 0) {
            return;
        }
        const unsigned width = stride - HEADER_CELLS;
        for (std::size_t slot = 0; slot < slots; ++slot) {
            const Header header = headerOf(slot);
            if (header.key != EMPTY_KEY) {
                out.keys[first] = header.key;
                out.roundings[first] = header.roundings;
                out.slotHashes[first] = header.slotHash;
                std::copy(coefficientsOf(slot), coefficientsOf(slot) + width, &out.coefficients[first * width]);
                setKey(slot, EMPTY_KEY);
                ++first;
            }
        }
        count = 0;
    }

private:
    // Trivial, so that it may be copied in and out of the cells byte for byte.
    struct Header {
        std::uint64_t key;
        std::uint32_t roundings;
        std::uint32_t slotHash;
    };
    // The cells a record's header takes: 16 bytes.
    static constexpr unsigned HEADER_CELLS =
        static_cast<unsigned>((sizeof(Header) + sizeof(long double) - 1) / sizeof(long double));
    static constexpr std::size_t INITIAL_SLOTS = 64;  // a table holds at most 2^32 slots

    Header headerOf(std::size_t slot) const {
        Header header{};
        std::memcpy(&header, &cells[slot * stride], sizeof(Header));
        return header;
    }
    std::uint64_t keyOf(std::size_t slot) const {
        std::uint64_t key = 0;
        std::memcpy(&key, &cells[slot * stride], sizeof(key));
        return key;
    }
    void setHeader(std::size_t slot, const Header& header) {
        std::memcpy(&cells[slot * stride], &header, sizeof(Header));
    }
    void setKey(std::size_t slot, std::uint64_t key) { std::memcpy(&cells[slot * stride], &key, sizeof(key)); }
    long double* coefficientsOf(std::size_t slot) { return &cells[slot * stride + HEADER_CELLS]; }
    const long double* coefficientsOf(std::size_t slot) const { return &cells[slot * stride + HEADER_CELLS]; }

    void allocate(std::size_t newSlots) {
        cells.assign(newSlots * stride, 0.0L);
        slots = newSlots;
        for (std::size_t slot = 0; slot < slots; ++slot) {
            setKey(slot, EMPTY_KEY);
        }
    }

    void grow() {
        const std::vector<long double> old = std::move(cells);
        const std::size_t oldSlots = slots;
        allocate(oldSlots * 2);
        for (std::size_t from = 0; from < oldSlots; ++from) {
            Header header{};
            std::memcpy(&header, &old[from * stride], sizeof(Header));
            if (header.key != EMPTY_KEY) {
                std::size_t slot = header.slotHash & (slots - 1);
                while (keyOf(slot) != EMPTY_KEY) {
                    slot = (slot + 1) & (slots - 1);
                }
                std::copy(&old[from * stride], &old[from * stride] + stride, &cells[slot * stride]);
            }
        }
    }

    unsigned stride = 1 + HEADER_CELLS;  // cells of a record
    std::vector<long double> cells;
    std::size_t slots = 0;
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
