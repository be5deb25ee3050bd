// The brute force over event orders (tests/reference) held against the timed search, which
// decides whether some run reaches the goal, on generated instances: the same verdict, and no
// run of the search reaches the goal before the earliest goal time of every order.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "GeneratedInstances.h"
#include "PropertyReference.h"
#include "tempora/planner/TimedSearch.h"
#include "tempora/util/Output.h"

namespace tempora {
namespace {

using reference::Fraction;

TEST(PlanExistenceReference, AgreesWithTheTimedSearchOnGeneratedInstances) {
    int found = 0;
    int checked = 0;
    for (std::uint32_t seed = 0; seed < 1500; ++seed) {
        testing::Draws draws(seed);
        const TemporalInstance instance = testing::generateInstance(draws, testing::Family::small);
        const Property property = Property::ofGoal(instance);
        const reference::PlanExistence existence = reference::planExistence(instance, property);
        const TimedSearchResult result = searchTimedPlan(instance, SearchLimits{}, discardStream());
        ASSERT_NE(result.outcome, SearchOutcome::limit_reached) << "the instance of seed " << seed;
        ASSERT_EQ(result.outcome == SearchOutcome::found, existence.exists) << "the instance of seed " << seed;
        // A plan exists exactly when runs reach the goal with a positive probability.
        const std::optional<Fraction> probability = reference::propertyProbability(instance, property);
        ASSERT_TRUE(probability.has_value());
        EXPECT_EQ(existence.exists, probability->numerator() > 0) << "the instance of seed " << seed;
        ++checked;
        if (!existence.exists) {
            continue;
        }
        ++found;
        ASSERT_FALSE(result.plan.steps.empty()) << "the instance of seed " << seed;
        // The earliest goal time of all orders is no later than the goal time of the plan found
        // (the fewest steps, at their earliest time points).
        // (A step just after a number is stamped at the next double, which no small fraction
        // holds.)
        EXPECT_GE(static_cast<long double>(result.plan.steps.back().time), existence.earliestGoal->value.value())
            << "the instance of seed " << seed;
    }
    EXPECT_EQ(checked, 1500);
    EXPECT_GT(found, 200);
    EXPECT_LT(found, 1300);
}

}  // namespace
}  // namespace tempora
