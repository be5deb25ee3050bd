// The sum over event orders in exact fractions (tests/reference), held against cases computed
// by hand and against the exact sweep on generated instances, so that the tests of goals and
// avoided conditions can trust it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "GeneratedInstances.h"
#include "PropertyReference.h"
#include "TextInstances.h"
#include "tempora/exact/ExactProbability.h"

namespace tempora {
namespace {

using reference::Fraction;

ConditionMasks named(const TemporalInstance& instance, const std::string& name, bool negated = false) {
    const auto bit = static_cast<std::uint16_t>(1U << instance.mapVarNameToVarId.at(name));
    return negated ? ConditionMasks{0, bit} : ConditionMasks{bit, 0};
}

TEST(PropertyReference, OrderProbabilitiesComputedByHand) {
    // The events of each description are written in the order of their starts, the order of
    // their indices once loaded.
    struct OrderCase {
        const char* description;
        std::vector<std::size_t> order;
        Fraction probability;
    };
    const std::vector<OrderCase> cases = {
        {"Event A happens between 0 and 1\nthen a\nEvent B happens between 0 and 1\nthen a\n", {0, 1}, Fraction(1, 2)},
        // B before A needs both in [1, 2] (1/4), then B first (1/2).
        {"Event A happens between 0 and 2\nthen a\nEvent B happens between 1 and 3\nthen a\n", {1, 0}, Fraction(1, 8)},
        {"Event A happens between 0 and 2\nthen a\nEvent B happens between 1 and 3\nthen a\n", {0, 1}, Fraction(7, 8)},
        {"Event B happens between 0 and 4\nthen a\nEvent A happens between 1 and 1\nthen a\n", {1, 0}, Fraction(3, 4)},
        // A reversed interval is taken between its numbers (and sorted by its first).
        {"Event B happens between 1 and 1\nthen a\nEvent A happens between 4 and 0\nthen a\n", {0, 1}, Fraction(3, 4)},
        {"Event A happens between 0 and 1\nthen a\nEvent B happens between 2 and 3\nthen a\n", {1, 0}, Fraction(0)},
        {"Event A happens between 0 and 1\nthen a\nEvent B happens between 0 and 1\nthen a\n"
         "Event C happens between 0 and 1\nthen a\n",
         {2, 0, 1},
         Fraction(1, 6)},
        {"Event A happens between 0 and 0.5\nthen a\nEvent B happens between 0.25 and 1\nthen a\n",
         {1, 0},
         Fraction(1, 12)},
    };
    for (const OrderCase& c : cases) {
        const TemporalInstance instance = testing::loadText(std::string("Variables: a\nGoal: a\n") + c.description);
        EXPECT_EQ(reference::orderProbability(instance, c.order), c.probability)
            << c.description << " gives " << reference::orderProbability(instance, c.order).text();
    }
}

TEST(PropertyReference, PropertyProbabilitiesComputedByHand) {
    // Two events race; one leads to the service, the other to a split brain.
    const TemporalInstance race = testing::loadText(
        "Variables: up, split\nGoal: up\nEvent recover happens between 0 and 1\nIf not split\nthen up\n"
        "Event partition happens between 0 and 1\nIf not up\nthen split\n");
    const Property file = Property::ofGoal(race);
    const Property avoiding = Property::of(race, {}, {named(race, "split")});
    const Property either = Property::of(race, {named(race, "up"), named(race, "split")}, {});
    EXPECT_EQ(*reference::propertyProbability(race, file), Fraction(1, 2));
    EXPECT_EQ(*reference::propertyProbability(race, avoiding), Fraction(1, 2));
    EXPECT_EQ(*reference::propertyProbability(race, either), Fraction(1));

    // An avoided initial state fails every run; a goal that holds from the start counts after
    // the first event.
    const TemporalInstance started = testing::loadText(
        "Variables: up\nInitial State: up\nGoal: up\nEvent e happens between 0 and 1\nIf not up\nthen up\n");
    EXPECT_EQ(*reference::propertyProbability(started, Property::ofGoal(started)), Fraction(1));
    EXPECT_EQ(*reference::propertyProbability(started, Property::of(started, {}, {named(started, "up")})), Fraction(0));

    // Two events at the same single point cannot be run.
    const TemporalInstance shared = testing::loadText(
        "Variables: a\nGoal: a\nEvent A happens between 1 and 1\nthen a\nEvent B happens between 1 and 1\nthen a\n");
    EXPECT_FALSE(reference::propertyProbability(shared, Property::ofGoal(shared)).has_value());
}

// Instances of the small family (up to six events), each with its own goal and with every goal
// of one variable: the orders' probabilities add up to one exactly, and the probability of the
// goal is the sweep's within its bound.
ExactResult exactOf(const TemporalInstance& instance, const Property& property) {
    ExactRequest request;
    request.property = property;
    return exactGoalProbability(instance, request);
}

// The sweep's probability of `property` lies within its stated bound of the reference's exact
// value; true when that value is neither 0 nor 1 (the order of the events decides it).
bool sweepMatchesReference(const TemporalInstance& instance, const Property& property, std::uint32_t seed) {
    const std::optional<Fraction> expected = reference::propertyProbability(instance, property);
    EXPECT_TRUE(expected.has_value()) << "the instance of seed " << seed;
    const ExactResult result = exactOf(instance, property);
    EXPECT_EQ(result.status, ExactStatus::done) << "the instance of seed " << seed;
    if (!expected || result.status != ExactStatus::done) {
        return false;
    }
    const long double error = std::fabs(static_cast<long double>(result.probability) - expected->value());
    EXPECT_LE(error, static_cast<long double>(result.errorBound) + 1e-18L)
        << "the instance of seed " << seed << ": " << expected->text();
    return expected->numerator() != 0 && !(*expected == Fraction(1));
}

TEST(PropertyReference, AgreesWithTheExactSweepOnGeneratedInstances) {
    int compared = 0;
    int orderMatters = 0;
    for (std::uint32_t seed = 0; seed < 600; ++seed) {
        testing::Draws draws(seed);
        TemporalInstance instance = testing::generateInstance(draws, testing::Family::small);
        const std::size_t n = instance.vectOfEvents.size();
        std::vector<std::size_t> order(n);
        std::iota(order.begin(), order.end(), 0);
        Fraction total;
        do {
            total = total + reference::orderProbability(instance, order);
        } while (std::next_permutation(order.begin(), order.end()));
        ASSERT_EQ(total, Fraction(1)) << "the instance of seed " << seed;

        std::vector<ConditionSet> goals{instance.goal};
        for (std::size_t v = 0; v < instance.mapVarNameToVarId.size(); ++v) {
            for (const bool negated : {false, true}) {
                ConditionSet goal;
                (negated ? goal.negativeVarBitset : goal.positiveVarBitset).set(v);
                goals.push_back(goal);
            }
        }
        for (const ConditionSet& goal : goals) {
            instance.goal = goal;
            ++compared;
            orderMatters += sweepMatchesReference(instance, Property::ofGoal(instance), seed) ? 1 : 0;
        }
    }
    // Of the 3600 or so, a few hundred are decided by the order of their events.
    EXPECT_GT(compared, 3000);
    EXPECT_GT(orderMatters, 200);
}

// Goals and avoided conditions through the exact sweep: the cases above, then generated
// instances with drawn goals and avoided conditions against the reference.
TEST(PropertyReference, TheSweepAsksTheProperty) {
    const TemporalInstance race = testing::loadText(
        "Variables: up, split\nGoal: up\nEvent recover happens between 0 and 1\nIf not split\nthen up\n"
        "Event partition happens between 0 and 1\nIf not up\nthen split\n");
    EXPECT_NEAR(exactOf(race, Property::of(race, {}, {named(race, "split")})).probability, 0.5, 1e-15);
    EXPECT_NEAR(exactOf(race, Property::of(race, {named(race, "up"), named(race, "split")}, {})).probability, 1.0,
                1e-15);
    EXPECT_EQ(exactOf(race, Property::of(race, {}, {named(race, "up", true)})).probability, 0.0);
    // Recovery first and by 0.5: the integral of 1 - t over [0, 0.5].
    ExactRequest request;
    request.property = Property::of(race, {}, {named(race, "split")});
    const ExactCurve curve = exactGoalCurve(race, {0.5, std::numeric_limits<double>::infinity()}, request);
    ASSERT_EQ(curve.points.size(), 2U);
    EXPECT_NEAR(curve.points[0].probability, 0.375, 1e-15);
    EXPECT_NEAR(curve.points[1].probability, 0.5, 1e-15);
    const TemporalInstance started = testing::loadText(
        "Variables: up\nInitial State: up\nGoal: up\nEvent e happens between 0 and 1\nIf not up\nthen up\n");
    EXPECT_EQ(exactOf(started, Property::of(started, {}, {named(started, "up")})).probability, 0.0);
    EXPECT_NEAR(exactOf(started, Property::ofGoal(started)).probability, 1.0, 1e-15);
}

TEST(PropertyReference, AgreesWithTheSweepOnGeneratedProperties) {
    int compared = 0;
    int orderMatters = 0;
    for (std::uint32_t seed = 0; seed < 4000; ++seed) {
        testing::Draws draws(seed);
        const TemporalInstance instance = testing::generateInstance(draws, testing::Family::small);
        const Property property = testing::generateProperty(draws, instance);
        ++compared;
        orderMatters += sweepMatchesReference(instance, property, seed) ? 1 : 0;
    }
    EXPECT_EQ(compared, 4000);
    // About one in twenty is decided by the order of its events.
    EXPECT_GT(orderMatters, 150);
}

}  // namespace
}  // namespace tempora
