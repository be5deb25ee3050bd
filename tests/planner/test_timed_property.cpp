// The timed search asked a property (goals, avoided conditions) and the earliest goal time:
// hand cases, and generated instances held against the brute force over event orders.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "GeneratedInstances.h"
#include "InstanceBuilders.h"
#include "PropertyReference.h"
#include "tempora/instance/Condition.h"
#include "tempora/plan/Validate.h"
#include "tempora/planner/TimedSearch.h"
#include "tempora/util/Output.h"

namespace tempora {
namespace {

using reference::Fraction;

TimedSearchRequest requestOf(const TemporalInstance& instance, const std::vector<std::string>& goals,
                             const std::vector<std::string>& avoided, bool fastest) {
    const PropertyRead read = readProperty(instance, goals, avoided);
    EXPECT_TRUE(read.ok());
    TimedSearchRequest request;
    request.property = read.property;
    request.fastest = fastest;
    return request;
}

// The events of the plan in its order, then the others: the run in that order is decided at
// the plan's last step, whatever follows.
std::vector<std::size_t> orderOf(const TemporalInstance& instance, const Plan& plan) {
    std::vector<std::size_t> order;
    std::vector<bool> taken(instance.vectOfEvents.size(), false);
    for (const PlanStep& step : plan.steps) {
        order.push_back(step.event.index());
        taken[step.event.index()] = true;
    }
    for (std::size_t e = 0; e < taken.size(); ++e) {
        if (!taken[e]) {
            order.push_back(e);
        }
    }
    return order;
}

// A plan that is a run's beginning (its timing and rules; the goal is the property's) and
// reaches a goal at its last step, never meeting an avoided state before.
void expectPlanOfProperty(const TemporalInstance& instance, const Property& property, const Plan& plan,
                          const std::string& where) {
    ASSERT_FALSE(plan.steps.empty()) << where;
    std::vector<Diagnostic> findings = validate(instance, plan, ValidationReading::run);
    std::erase_if(findings, [](const Diagnostic& d) { return d.code == DiagnosticCode::goal_not_reached; });
    EXPECT_TRUE(isValidPlan(findings)) << where;
    const RunVerdict verdict = reference::verdictInOrder(instance, property, orderOf(instance, plan));
    EXPECT_EQ(verdict.verdict, PropertyVerdict::reached) << where;
    EXPECT_EQ(verdict.step, plan.steps.size()) << where;
}

TEST(TimedProperty, HandCases) {
    struct Case {
        const char* name;
        const char* description;
        std::vector<std::string> goals;
        std::vector<std::string> avoided;
        bool fastest;
        std::vector<std::string> steps;  // empty: no plan
        TimedPoint goalTime;
    };
    // Two events race; the bad one first meets the avoided state.
    const char* race =
        "Variables: x, done\nGoal: done\n"
        "Event bad happens between 1 and 3\nthen x\nEvent good happens between 1 and 3\nthen done\n";
    // The bad event always comes first.
    const char* ordered =
        "Variables: x, done\nGoal: done\n"
        "Event bad happens between 1 and 2\nthen x\nEvent good happens between 3 and 4\nthen done\n";
    // Each goal of its own event; eb's interval closes before ea's opens.
    const char* two =
        "Variables: a, b\nGoal: a\n"
        "Event ea happens between 5 and 6\nthen a\nEvent eb happens between 1 and 2\nthen b\n";
    // One step reaches g at 3; two reach it just after 1.
    const char* slowOrFast =
        "Variables: x, g\nGoal: g\n"
        "Event slow happens between 3 and 10\nthen g\nEvent first happens between 1 and 10\nthen x\n"
        "Event second happens between 1 and 10\nIf x\nthen g\n";
    const std::vector<Case> cases = {
        {"avoided initial state",
         "Variables: a, b\nInitial State: a\nGoal: b\nEvent e happens between 1 and 2\nthen b\n",
         {},
         {"a"},
         false,
         {},
         {}},
        {"initial state not avoided",
         "Variables: a, b\nInitial State: a\nGoal: b\nEvent e happens between 1 and 2\nthen b\n",
         {},
         {"not a"},
         false,
         {"e"},
         {1.0, 0}},
        {"race, the bad order avoided", race, {}, {"x"}, false, {"good"}, {1.0, 0}},
        {"race, the good order avoided", race, {}, {"done, not x"}, false, {"bad", "good"}, {1.0, 1}},
        {"the bad order always", ordered, {}, {"x"}, false, {}, {}},
        {"a state meeting goal and avoided fails", ordered, {}, {"done"}, false, {}, {}},
        {"the file's goal", two, {}, {}, false, {"eb", "ea"}, {5.0, 0}},
        {"a disjunction of goals", two, {"a", "b"}, {}, false, {"eb"}, {1.0, 0}},
        {"a disjunction, one avoided", two, {"a", "b"}, {"b"}, false, {}, {}},
        {"fewest steps", slowOrFast, {}, {}, false, {"slow"}, {3.0, 0}},
        {"earliest goal", slowOrFast, {}, {}, true, {"first", "second"}, {1.0, 1}},
        {"earliest goal, x avoided", slowOrFast, {}, {"x"}, true, {"slow"}, {3.0, 0}},
    };
    for (const Case& c : cases) {
        const TemporalInstance instance = testing::instanceOfText(c.description);
        const TimedSearchRequest request = requestOf(instance, c.goals, c.avoided, c.fastest);
        const TimedSearchResult result = searchTimedPlan(instance, SearchLimits{}, request, discardStream());
        if (c.steps.empty()) {
            EXPECT_EQ(result.outcome, SearchOutcome::not_found) << c.name;
            EXPECT_FALSE(result.goalTime.has_value()) << c.name;
            continue;
        }
        ASSERT_EQ(result.outcome, SearchOutcome::found) << c.name;
        std::vector<std::string> names;
        for (const PlanStep& step : result.plan.steps) {
            names.push_back(step.name);
        }
        EXPECT_EQ(names, c.steps) << c.name;
        ASSERT_TRUE(result.goalTime.has_value()) << c.name;
        EXPECT_EQ(result.goalTime->start, c.goalTime.start) << c.name;
        EXPECT_EQ(result.goalTime->justAfter, c.goalTime.justAfter) << c.name;
        expectPlanOfProperty(instance, *request.property, result.plan, c.name);
    }
}

// The request without a property is the search without one: the same outcome, plan and nodes.
TEST(TimedProperty, NoPropertyIsTheSearchOfTheGoal) {
    for (std::uint32_t seed = 0; seed < 300; ++seed) {
        testing::Draws draws(seed);
        const TemporalInstance instance = testing::generateInstance(draws, testing::Family::small);
        const TimedSearchResult plain = searchTimedPlan(instance, SearchLimits{}, discardStream());
        TimedSearchRequest request;
        request.property = Property::ofGoal(instance);
        const TimedSearchResult asked = searchTimedPlan(instance, SearchLimits{}, request, discardStream());
        ASSERT_EQ(asked.outcome, plain.outcome) << "the instance of seed " << seed;
        ASSERT_EQ(asked.plan.steps.size(), plain.plan.steps.size()) << "the instance of seed " << seed;
        for (std::size_t k = 0; k < plain.plan.steps.size(); ++k) {
            EXPECT_EQ(asked.plan.steps[k].event, plain.plan.steps[k].event) << "the instance of seed " << seed;
            EXPECT_EQ(asked.plan.steps[k].time, plain.plan.steps[k].time) << "the instance of seed " << seed;
        }
    }
}

// On generated instances (the small family and the mixed one up to seven events) and
// properties: a plan exactly when some order succeeds, each plan a run's beginning that
// succeeds at its last step, and the fastest one's goal time the earliest of every order.
TEST(TimedProperty, AgreesWithTheBruteForceOnGeneratedProperties) {
    constexpr std::uint32_t INSTANCES = 5000;
    int checked = 0;
    int found = 0;
    int earlier = 0;  // the fastest plan reaches its goal before the fewest steps do
    for (std::uint32_t seed = 0; seed < INSTANCES; ++seed) {
        testing::Draws draws(seed);
        const TemporalInstance instance =
            testing::generateInstance(draws, seed % 2 == 0 ? testing::Family::small : testing::Family::mixed);
        if (instance.vectOfEvents.size() > 7) {
            continue;
        }
        TimedSearchRequest request;
        request.property = testing::generateProperty(draws, instance);
        const std::string where = "the instance of seed " + std::to_string(seed);
        const reference::PlanExistence existence = reference::planExistence(instance, *request.property);
        const TimedSearchResult fewest = searchTimedPlan(instance, SearchLimits{}, request, discardStream());
        if (fewest.outcome == SearchOutcome::inconsistent_intervals) {
            continue;  // an interval that ends before it begins: no run
        }
        ++checked;
        request.fastest = true;
        const TimedSearchResult fastest = searchTimedPlan(instance, SearchLimits{}, request, discardStream());
        for (const TimedSearchResult* result : {&fewest, &fastest}) {
            ASSERT_NE(result->outcome, SearchOutcome::limit_reached) << where;
            ASSERT_EQ(result->outcome == SearchOutcome::found, existence.exists) << where;
        }
        if (!existence.exists) {
            continue;
        }
        ++found;
        expectPlanOfProperty(instance, *request.property, fewest.plan, where);
        expectPlanOfProperty(instance, *request.property, fastest.plan, where);
        EXPECT_LE(fewest.plan.steps.size(), fastest.plan.steps.size()) << where;
        ASSERT_TRUE(fastest.goalTime.has_value() && fewest.goalTime.has_value()) << where;
        const reference::StepTime earliest = *existence.earliestGoal;
        EXPECT_EQ(Fraction::ofDouble(fastest.goalTime->start), earliest.value) << where;
        EXPECT_EQ(fastest.goalTime->justAfter, earliest.justAfter) << where;
        const reference::StepTime ofFewest{Fraction::ofDouble(fewest.goalTime->start), fewest.goalTime->justAfter};
        EXPECT_FALSE(ofFewest < earliest) << where;
        earlier += earliest < ofFewest ? 1 : 0;
    }
    // Enough of each kind to mean something: runnable instances, plans, and plans whose
    // earliest goal takes more steps than the fewest.
    EXPECT_GT(checked, 4000);
    EXPECT_GT(found, 1000);
    EXPECT_LT(found, checked - 1000);
    EXPECT_GT(earlier, 50);
}

}  // namespace
}  // namespace tempora
