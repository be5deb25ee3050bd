#pragma once

// An independent computation of what a property (goals reached before any avoided condition)
// asks of an instance, by going through every order of its events, for the tests that hold
// the library's sweep, estimate and searches against it. It shares nothing with them but the
// instance and the property's masks: it plays rules and tests conditions on its own, and
// computes with exact fractions.
//
// The model is the runs': every event occurs once, at a time point drawn uniformly from its
// interval (taken between its two numbers; an interval of one point is that point),
// independently of the others, and the events are played in time order, each with the last
// of its rules whose pre-conditions hold. An order of the events has the probability that the
// drawn time points fall in it; a run in that order is judged by the property state by state.
// Meant for a handful of events (every order is visited: n! of them) with finite bounds that
// are whole numbers or fractions of a small power of two.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tempora/instance/Property.h"
#include "tempora/instance/TemporalInstance.h"

namespace tempora::reference {

__extension__ using Int = __int128;

// An exact fraction, always in lowest terms with a positive denominator. An operation whose
// result does not fit 128 bits throws std::overflow_error: the reference gives no answer
// rather than a wrong one.
class Fraction {
public:
    Fraction(std::int64_t numerator = 0) : num_(numerator), den_(1) {}
    Fraction(Int numerator, Int denominator);

    // A double as the fraction it is exactly; throws std::domain_error for one that is not
    // finite or needs more than 2^-40 to be written.
    static Fraction ofDouble(double value);

    Int numerator() const { return num_; }
    Int denominator() const { return den_; }
    long double value() const { return static_cast<long double>(num_) / static_cast<long double>(den_); }
    std::string text() const;

    friend Fraction operator+(const Fraction& a, const Fraction& b);
    friend Fraction operator-(const Fraction& a, const Fraction& b);
    friend Fraction operator*(const Fraction& a, const Fraction& b);
    friend Fraction operator/(const Fraction& a, const Fraction& b);
    friend bool operator==(const Fraction& a, const Fraction& b) { return a.num_ == b.num_ && a.den_ == b.den_; }
    friend bool operator<(const Fraction& a, const Fraction& b);

private:
    Int num_;
    Int den_;
};

// The probability that the event times fall in `order` (event indices, every event once).
Fraction orderProbability(const TemporalInstance& instance, const std::vector<std::size_t>& order);

// The verdict of the run that plays the events in `order` from the initial state.
RunVerdict verdictInOrder(const TemporalInstance& instance, const Property& property,
                          const std::vector<std::size_t>& order);

// The exact probability that a run reaches a goal before it meets an avoided condition, as
// the sum over every order of its probability where the run in that order succeeds. None when
// the instance cannot be run: two events share an interval of one point.
std::optional<Fraction> propertyProbability(const TemporalInstance& instance, const Property& property);

// A time point of a run as the timed search reasons with it: a number, then how many steps
// just after it.
struct StepTime {
    Fraction value;
    std::size_t justAfter = 0;

    friend bool operator<(const StepTime& a, const StepTime& b) {
        return a.value < b.value || (a.value == b.value && a.justAfter < b.justAfter);
    }
    friend bool operator==(const StepTime& a, const StepTime& b) {
        return a.value == b.value && a.justAfter == b.justAfter;
    }
};

// The earliest time points of the events in `order` with each strictly after the one before,
// each in its interval; none when the order cannot be given such time points.
std::optional<std::vector<StepTime>> earliestTimes(const TemporalInstance& instance,
                                                   const std::vector<std::size_t>& order);

// Over every order that time points can be given: whether the run in some order succeeds
// (some run-faithful plan exists), and the earliest time point at which one does, the goal
// reached at that step (none when no order succeeds).
struct PlanExistence {
    bool exists = false;
    std::optional<StepTime> earliestGoal;
};
PlanExistence planExistence(const TemporalInstance& instance, const Property& property);

}  // namespace tempora::reference
