// The specified planner's depth-first search asked a property: hand cases, the property of the
// instance's own goal searched as the goal is, and on generated instances and properties plans
// that keep away from the avoided states, found wherever a run succeeds.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "GeneratedInstances.h"
#include "InstanceBuilders.h"
#include "PropertyReference.h"
#include "SearchStrategy.h"
#include "tempora/instance/Condition.h"
#include "tempora/plan/Plan.h"
#include "tempora/plan/Validate.h"
#include "tempora/planner/SearchPlan.h"
#include "tempora/util/Output.h"

namespace tempora {
namespace {

// A plan the specified planner may give (read with any rule; the goal is the property's) whose
// states never meet an avoided condition and of which the last, and only it, meets a goal (the
// initial state for the empty plan).
void expectPlanOfProperty(const TemporalInstance& instance, const Property& property, const Plan& plan,
                          const std::string& where) {
    std::vector<Diagnostic> findings = validate(instance, plan, ValidationReading::any_rule);
    std::erase_if(findings, [](const Diagnostic& d) { return d.code == DiagnosticCode::goal_not_reached; });
    EXPECT_TRUE(isValidPlan(findings)) << where;
    std::vector<std::uint16_t> states{stateBits(instance.initialState.stateBitset)};
    for (const Step& step : playPlan(instance, plan)) {
        states.push_back(stateBits(step.after.stateBitset));
    }
    for (std::size_t k = 0; k < states.size(); ++k) {
        const PropertyVerdict expected = k + 1 == states.size() ? PropertyVerdict::reached : PropertyVerdict::open;
        EXPECT_EQ(property.verdict(states[k]), expected) << where << ", state " << k;
    }
}

TEST(SearchProperty, HandCases) {
    struct Case {
        const char* name;
        const char* description;
        std::vector<std::string> goals;
        std::vector<std::string> avoided;
        bool found;
        std::size_t steps;
    };
    const char* race =
        "Variables: x, done\nGoal: done\n"
        "Event bad happens between 1 and 3\nthen x\nEvent good happens between 1 and 3\nthen done\n";
    const char* start = "Variables: a, b\nInitial State: a\nGoal: b\nEvent e happens between 1 and 2\nthen b\n";
    const char* two =
        "Variables: a, b\nGoal: a\n"
        "Event ea happens between 5 and 6\nthen a\nEvent eb happens between 1 and 2\nthen b\n";
    const std::vector<Case> cases = {
        {"avoided initial state", start, {}, {"a"}, false, 0},
        {"a goal in the initial state: the empty plan", start, {"a"}, {}, true, 0},
        {"the initial state meets a goal and an avoided condition", start, {"a"}, {"a"}, false, 0},
        {"race, the bad state avoided", race, {}, {"x"}, true, 1},
        {"race, the good order avoided", race, {}, {"done, not x"}, true, 2},
        {"every state after good avoided", race, {}, {"done"}, false, 0},
        {"a disjunction of goals", two, {"a", "b"}, {}, true, 1},
        {"a disjunction, both avoided", two, {"a", "b"}, {"a", "b"}, false, 0},
    };
    for (const Case& c : cases) {
        const TemporalInstance instance = testing::instanceOfText(c.description);
        const PropertyRead read = readProperty(instance, c.goals, c.avoided);
        ASSERT_TRUE(read.ok()) << c.name;
        const SearchResult result = searchPlan(instance, SearchLimits{}, read.property, discardStream());
        ASSERT_EQ(result.outcome, c.found ? SearchOutcome::found : SearchOutcome::not_found) << c.name;
        if (c.found) {
            EXPECT_EQ(result.plan.steps.size(), c.steps) << c.name;
            expectPlanOfProperty(instance, read.property, result.plan, c.name);
        }
    }
}

// Asked the instance's own goal, nothing avoided, the search is the depth-first search alone:
// the same outcome, nodes and plan.
TEST(SearchProperty, TheInstancesGoalIsTheDepthFirstSearch) {
    planner_detail::SearchStrategy alone;
    alone.depthFirstAloneNodes = NO_NODE_LIMIT;
    SearchLimits limits;  // both stop at the same node when the space is larger
    limits.maxStoredNodes = 100000;
    for (std::uint32_t seed = 0; seed < 400; ++seed) {
        testing::Draws draws(seed);
        constexpr testing::Family FAMILIES[] = {testing::Family::mixed, testing::Family::shared,
                                                testing::Family::many_rules, testing::Family::long_chains,
                                                testing::Family::small};
        const TemporalInstance instance = testing::generateInstance(draws, FAMILIES[seed % 5]);
        const std::string where = "the instance of seed " + std::to_string(seed);
        Solution plain;
        const SearchResult expected = planner_detail::searchPlan(instance, plain, limits, alone, discardStream());
        Solution asked;
        const Property property = Property::ofGoal(instance);
        const SearchResult result =
            planner_detail::searchPlan(instance, asked, limits, alone, &property, discardStream());
        ASSERT_EQ(result.outcome, expected.outcome) << where;
        EXPECT_EQ(result.nodesStored, expected.nodesStored) << where;
        ASSERT_EQ(asked.steps.size(), plain.steps.size()) << where;
        EXPECT_EQ(asked.timePoints, plain.timePoints) << where;
        for (std::size_t k = 0; k < plain.steps.size(); ++k) {
            EXPECT_EQ(asked.steps[k].eventId, plain.steps[k].eventId) << where;
            EXPECT_EQ(asked.steps[k].ruleIndex, plain.steps[k].ruleIndex) << where;
        }
    }
}

// A run that succeeds, its events each with a rule, is a plan of the specified planner too:
// where one exists (the brute force over event orders), the search finds a plan, and every
// plan it finds holds.
TEST(SearchProperty, FindsAPlanWhereARunSucceedsOnGeneratedProperties) {
    int checked = 0;
    int found = 0;
    for (std::uint32_t seed = 0; seed < 4000; ++seed) {
        testing::Draws draws(seed);
        const TemporalInstance instance =
            testing::generateInstance(draws, seed % 2 == 0 ? testing::Family::small : testing::Family::mixed);
        if (instance.vectOfEvents.size() > 7) {
            continue;
        }
        const Property property = testing::generateProperty(draws, instance);
        const std::string where = "the instance of seed " + std::to_string(seed);
        const SearchResult result = searchPlan(instance, SearchLimits{}, property, discardStream());
        if (result.outcome == SearchOutcome::inconsistent_intervals) {
            continue;
        }
        ++checked;
        ASSERT_NE(result.outcome, SearchOutcome::limit_reached) << where;
        // (An event of the mixed family may have no rule, which a run passes through and the
        // specified planner's steps, each a rule, cannot.)
        if (seed % 2 == 0 && reference::planExistence(instance, property).exists) {
            EXPECT_EQ(result.outcome, SearchOutcome::found) << where;
        }
        if (result.outcome == SearchOutcome::found) {
            ++found;
            expectPlanOfProperty(instance, property, result.plan, where);
        }
    }
    EXPECT_GT(checked, 3000);
    EXPECT_GT(found, 1000);
    EXPECT_LT(found, checked - 500);
}

}  // namespace
}  // namespace tempora
