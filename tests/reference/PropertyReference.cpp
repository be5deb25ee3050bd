/*
 * Decides by exhaustion, in exact fractions, how likely a run is to reach a goal of a property,
 * and whether some order of the events has time points that reach one. propertyProbability and
 * planExistence both play every permutation of the events with verdictInOrder. The orders that
 * reach a goal are then integrated by orderProbability or stamped by earliestTimes. The work grows
 * with the factorial of the number of events, so instances have to be small.
 */
#include "PropertyReference.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>

namespace tempora::reference {

namespace {

void refuseOverflow(bool overflowed) {
    if (overflowed) {
        throw std::overflow_error("a fraction of the reference does not fit 128 bits");
    }
}
Int times(Int a, Int b) {
    Int product = 0;
    refuseOverflow(__builtin_mul_overflow(a, b, &product));
    return product;
}
Int plus(Int a, Int b) {
    Int sum = 0;
    refuseOverflow(__builtin_add_overflow(a, b, &sum));
    return sum;
}
Int absolute(Int a) { return a < 0 ? -a : a; }
Int gcd(Int a, Int b) {
    a = absolute(a);
    b = absolute(b);
    while (b != 0) {
        const Int rest = a % b;
        a = b;
        b = rest;
    }
    return a;
}

}  // namespace

// Keeps the fraction reduced with the sign in the numerator: 6/-4 is stored as -3/2, zero as 0/1.
// operator< reads only a numerator's sign and depends on this.
Fraction::Fraction(Int numerator, Int denominator) {
    if (denominator == 0) {
        throw std::domain_error("a fraction with denominator 0");
    }
    if (denominator < 0) {
        numerator = -numerator;
        denominator = -denominator;
    }
    const Int common = std::max<Int>(gcd(numerator, denominator), 1);
    num_ = numerator / common;
    den_ = denominator / common;
}

// A finite double is a whole number over a power of two and doubling it is exact: 0.75 becomes
// 1.5, then 3, over 4. The double 0.3 needs more than 40 doublings and is refused.
Fraction Fraction::ofDouble(double value) {
    if (!std::isfinite(value)) {
        throw std::domain_error("the reference takes finite bounds only");
    }
    Int denominator = 1;
    for (int k = 0; value != std::floor(value); ++k) {
        if (k == 40) {
            throw std::domain_error("the reference takes bounds that are fractions of 2^40 at most");
        }
        value *= 2;
        denominator *= 2;
    }
    // Checked before the cast, because converting a double outside the integer's range is
    // undefined.
    if (std::fabs(value) > 0x1p100) {
        throw std::domain_error("the reference takes bounds below 2^100 times their denominator");
    }
    return Fraction(static_cast<Int>(value), denominator);
}

std::string Fraction::text() const {
    const auto digits = [](Int value) {
        std::string text;
        const bool negative = value < 0;
        value = absolute(value);
        do {
            text.insert(text.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
            value /= 10;
        } while (value != 0);
        return negative ? "-" + text : text;
    };
    return den_ == 1 ? digits(num_) : digits(num_) + "/" + digits(den_);
}

// Works over the least common denominator to keep the products small: 1/4 + 1/6 has scales 3 and
// 2, which gives (3 + 2)/12.
Fraction operator+(const Fraction& a, const Fraction& b) {
    const Int common = gcd(a.den_, b.den_);
    const Int scaleA = b.den_ / common;
    const Int scaleB = a.den_ / common;
    return Fraction(plus(times(a.num_, scaleA), times(b.num_, scaleB)), times(a.den_, scaleA));
}
Fraction operator-(const Fraction& a, const Fraction& b) { return a + Fraction(-b.num_, b.den_); }
Fraction operator*(const Fraction& a, const Fraction& b) {
    // Cross-reduced first, so that the products stay as small as the result allows.
    const Int g1 = std::max<Int>(gcd(a.num_, b.den_), 1);
    const Int g2 = std::max<Int>(gcd(b.num_, a.den_), 1);
    return Fraction(times(a.num_ / g1, b.num_ / g2), times(a.den_ / g2, b.den_ / g1));
}
Fraction operator/(const Fraction& a, const Fraction& b) { return a * Fraction(b.den_, b.num_); }
bool operator<(const Fraction& a, const Fraction& b) { return (a - b).num_ < 0; }

namespace {

// A polynomial in t by its coefficients, lowest power first.
using Polynomial = std::vector<Fraction>;

Fraction valueAt(const Polynomial& p, const Fraction& t) {
    Fraction value;
    for (auto c = p.rbegin(); c != p.rend(); ++c) {
        value = value * t + *c;
    }
    return value;
}

// The antiderivative of p / width that is 0 at `from`, plus `start`.
Polynomial integralFrom(const Polynomial& p, const Fraction& width, const Fraction& from, const Fraction& start) {
    Polynomial integral(p.size() + 1);
    for (std::size_t k = 0; k < p.size(); ++k) {
        integral[k + 1] = p[k] / (width * Fraction(static_cast<std::int64_t>(k + 1)));
    }
    // Set last: while integral[0] is still 0, valueAt gives the antiderivative's own value at the
    // left end, which the constant then shifts to start.
    integral[0] = start - valueAt(integral, from);
    return integral;
}

struct Bounds {
    Fraction low;
    Fraction high;
};

Bounds boundsOf(const Event& event) {
    const Fraction a = Fraction::ofDouble(event.earliestTimePoint);
    const Fraction b = Fraction::ofDouble(event.latestTimePoint);
    return b < a ? Bounds{b, a} : Bounds{a, b};
}

}  // namespace

// The chance that the events of the order up to the k-th all occurred by t, in that order, as
// a function of t: a polynomial on each piece between two bounds of the instance. Each event
// multiplies by its density and integrates from the left (a point event takes the value at its
// point).
Fraction orderProbability(const TemporalInstance& instance, const std::vector<std::size_t>& order) {
    std::vector<Fraction> cuts;
    for (const Event& event : instance.vectOfEvents) {
        cuts.push_back(boundsOf(event).low);
        cuts.push_back(boundsOf(event).high);
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    // Piece j lies between cuts[j - 1] and cuts[j]; piece 0 before the first cut, the last after
    // the last one.
    const std::size_t m = cuts.size();
    // Before any event is placed the chance is 1 everywhere. For X on [0, 2] then Y on [1, 3], X
    // gives t/2 up to 2 and 1 after it; Y collects 3/8 between 1 and 2 and 1/2 between 2 and 3, so
    // the order has chance 7/8.
    std::vector<Polynomial> byTime(m + 1, Polynomial{Fraction(1)});
    for (const std::size_t e : order) {
        const Bounds bounds = boundsOf(instance.vectOfEvents[e]);
        std::vector<Polynomial> next(m + 1);
        Fraction running;
        for (std::size_t j = 0; j <= m; ++j) {
            // Both ends of each interval are cuts, so a piece lies wholly inside or wholly outside
            // it. The tests on j come first to keep the indexing of cuts in range.
            const bool inside = j >= 1 && j < m && !(cuts[j - 1] < bounds.low) && !(bounds.high < cuts[j]);
            // The value comes from the piece that ends at the point, so a second event at the same
            // point finds 0 there: the first has no chance of having occurred earlier.
            if (bounds.low == bounds.high && j >= 1 && cuts[j - 1] == bounds.low) {
                running = valueAt(byTime[j - 1], bounds.low);
            }
            if (inside && bounds.low < bounds.high) {
                next[j] = integralFrom(byTime[j], bounds.high - bounds.low, cuts[j - 1], running);
                running = valueAt(next[j], cuts[j]);
            } else {
                next[j] = Polynomial{running};
            }
        }
        byTime = std::move(next);
    }
    // The last piece is never inside an interval, so it is a constant; with no events it is still
    // the initial 1.
    return byTime[m][0];
}

namespace {

std::uint16_t bitsOf(const VarBitset& bits) { return static_cast<std::uint16_t>(bits.to_ulong()); }

// Positive 0011 with negative 0100 accepts 1011 and refuses 0111. A condition with both masks
// empty holds in every state.
bool meets(const ConditionMasks& condition, std::uint16_t s) {
    return (s & condition.positive) == condition.positive && (s & condition.negative) == 0;
}
bool meetsAny(const std::vector<ConditionMasks>& conditions, std::uint16_t s) {
    return std::any_of(conditions.begin(), conditions.end(), [s](const ConditionMasks& c) { return meets(c, s); });
}

// Applies at most one rule, the last in the list whose preconditions hold. With none, the event
// still occurs and leaves the state as it was.
std::uint16_t played(const Event& event, std::uint16_t s) {
    for (auto rule = event.vectOfCausalRules.rbegin(); rule != event.vectOfCausalRules.rend(); ++rule) {
        const ConditionMasks pre{bitsOf(rule->preConditions.positiveVarBitset),
                                 bitsOf(rule->preConditions.negativeVarBitset)};
        if (meets(pre, s)) {
            return static_cast<std::uint16_t>((s | bitsOf(rule->postConditions.positiveVarBitset)) &
                                              ~bitsOf(rule->postConditions.negativeVarBitset));
        }
    }
    return s;
}

// std::next_permutation reaches all n! orders only from the sorted one, which iota provides. For n
// = 0 the empty order is visited once.
template <class Visit>
void everyOrder(std::size_t n, const Visit& visit) {
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    do {
        visit(order);
    } while (std::next_permutation(order.begin(), order.end()));
}

}  // namespace

// The step counts the events played, 0 meaning that the initial state is already avoided. Goals
// are tested only after an event, so a reached verdict has a step of at least 1, which
// planExistence needs for its index.
RunVerdict verdictInOrder(const TemporalInstance& instance, const Property& property,
                          const std::vector<std::size_t>& order) {
    std::uint16_t s = bitsOf(instance.initialState.stateBitset);
    if (meetsAny(property.avoided, s)) {
        return RunVerdict{PropertyVerdict::failed, 0};
    }
    for (std::size_t k = 0; k < order.size(); ++k) {
        s = played(instance.vectOfEvents[order[k]], s);
        // Avoided states are tested first: one that also meets a goal counts as failed.
        if (meetsAny(property.avoided, s)) {
            return RunVerdict{PropertyVerdict::failed, k + 1};
        }
        if (meetsAny(property.goals, s)) {
            return RunVerdict{PropertyVerdict::reached, k + 1};
        }
    }
    return RunVerdict{PropertyVerdict::open, order.size()};
}

std::optional<Fraction> propertyProbability(const TemporalInstance& instance, const Property& property) {
    const std::size_t n = instance.vectOfEvents.size();
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            const Bounds a = boundsOf(instance.vectOfEvents[i]);
            const Bounds b = boundsOf(instance.vectOfEvents[j]);
            // When two events share a fixed time, orderProbability gives 0 for every order, so no
            // value is returned rather than a misleading 0.
            if (a.low == a.high && b.low == b.high && a.low == b.low) {
                return std::nullopt;
            }
        }
    }
    Fraction total;
    everyOrder(n, [&](const std::vector<std::size_t>& order) {
        if (verdictInOrder(instance, property, order).verdict == PropertyVerdict::reached) {
            total = total + orderProbability(instance, order);
        }
    });
    return total;
}

// Places each event as early as the previous one allows, which leaves the most room for the rest,
// so a failure means that no time points fit this order. justAfter ranks steps that follow one
// another at the same value: [8, 10] then [0, 10] gives {8, 0} and {8, 1}.
std::optional<std::vector<StepTime>> earliestTimes(const TemporalInstance& instance,
                                                   const std::vector<std::size_t>& order) {
    std::vector<StepTime> stamped;
    for (const std::size_t e : order) {
        const Bounds bounds = boundsOf(instance.vectOfEvents[e]);
        StepTime t{bounds.low, 0};
        if (!stamped.empty() && !(stamped.back().value < bounds.low)) {
            t = StepTime{stamped.back().value, stamped.back().justAfter + 1};
        }
        // The interval includes its end but nothing beyond it: after a step at 5, an event on [0,
        // 5] would get {5, 1} and is refused.
        if (bounds.high < t.value || (t.value == bounds.high && t.justAfter > 0)) {
            return std::nullopt;
        }
        stamped.push_back(t);
    }
    return stamped;
}

PlanExistence planExistence(const TemporalInstance& instance, const Property& property) {
    PlanExistence existence;
    everyOrder(instance.vectOfEvents.size(), [&](const std::vector<std::size_t>& order) {
        const RunVerdict verdict = verdictInOrder(instance, property, order);
        if (verdict.verdict != PropertyVerdict::reached) {
            return;
        }
        // The whole order is stamped, so events after the goal have to fit their intervals too.
        const std::optional<std::vector<StepTime>> stamped = earliestTimes(instance, order);
        if (!stamped) {
            return;
        }
        existence.exists = true;
        const StepTime goal = (*stamped)[verdict.step - 1];
        if (!existence.earliestGoal || goal < *existence.earliestGoal) {
            existence.earliestGoal = goal;
        }
    });
    return existence;
}

}  // namespace tempora::reference
