#pragma once

// Probability mass as the exact sweep carries it. Within a segment a state carries one mass
// for every number k of events that occurred in the segment before it was reached (its
// coefficients, each kept times k!): the weights of the segment's later events depend on k,
// and keeping the k apart in one entry sums the mass of a state in one place. Every state
// comes with the count of roundings that bounds the error of its masses. Here are the lists
// of states and the compensated sum of the mass that reached the goal.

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

// Saturating, so that a count never wraps into a smaller bound.
inline std::uint32_t plusRoundings(std::uint32_t roundings, std::uint64_t more) {
    const std::uint64_t total = roundings + more;
    return total > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(total);
}

// The state key: bits 0-15 the variables, bits 16-62 which open events have occurred (bit
// 16 + slot). Keys in ascending order put the states of one set of occurred events together.
inline constexpr unsigned MAX_OPEN_EVENTS = 47;
inline constexpr unsigned MASK_SHIFT = 16;
inline constexpr std::uint64_t VARIABLES = 0xFFFF;

inline std::uint64_t occurredOf(std::uint64_t key) { return key >> MASK_SHIFT; }
inline std::uint16_t variablesOf(std::uint64_t key) { return static_cast<std::uint16_t>(key & VARIABLES); }
inline std::uint64_t keyOf(std::uint64_t occurred, std::uint16_t variables) {
    return (occurred << MASK_SHIFT) | variables;
}

// States in ascending key order, each a key, a rounding count and `width` coefficients.
struct StateList {
    unsigned width = 1;
    std::vector<std::uint64_t> keys;
    std::vector<std::uint32_t> roundings;
    std::vector<long double> coefficients;

    std::size_t size() const { return keys.size(); }
    bool empty() const { return keys.empty(); }
    void reset(unsigned newWidth) {
        width = newWidth;
        keys.clear();
        roundings.clear();
        coefficients.clear();
    }
    const long double* coefficientsOf(std::size_t i) const { return coefficients.data() + i * width; }
    long double* coefficientsOf(std::size_t i) { return coefficients.data() + i * width; }
    // Appends a state and gives its coefficients to fill in.
    long double* append(std::uint64_t key, std::uint32_t stateRoundings) {
        keys.push_back(key);
        roundings.push_back(stateRoundings);
        coefficients.resize(coefficients.size() + width);
        return coefficients.data() + coefficients.size() - width;
    }
    // Appends every state of `other`, which has the same width.
    void appendAll(const StateList& other) {
        keys.insert(keys.end(), other.keys.begin(), other.keys.end());
        roundings.insert(roundings.end(), other.roundings.begin(), other.roundings.end());
        coefficients.insert(coefficients.end(), other.coefficients.begin(), other.coefficients.end());
    }
    // The first state whose key is not below `key`.
    std::size_t lowerBound(std::uint64_t key) const {
        return static_cast<std::size_t>(std::lower_bound(keys.begin(), keys.end(), key) - keys.begin());
    }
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
