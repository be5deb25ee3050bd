/*
 * Checks the planner's search on small instances whose results can be worked out by hand: how
 * search nodes are ordered, how the time step is derived, which steps and time points a search
 * records, and how a node is printed. Most tests build an instance with the builders, run search
 * into a Solution and an output stream, and compare both with a table of cases. Found plans are
 * compared from the goal back to the start, the order in which search records them. The last test
 * carries a solution on through planOf and playPlan into a timeline.
 */
#include <gtest/gtest.h>

#include <optional>
#include <sstream>

#include "Examples.h"
#include "InstanceBuilders.h"
#include "tempora/plan/TimeStamps.h"
#include "tempora/planner/Planner.h"
#include "tempora/simulation/Timeline.h"

namespace tempora {
namespace {

using testing::makeEvent;
using testing::makeInstance;
using testing::makeRule;

// Builds a node straight from the indices of its true variables and its progress per chain,
// without checking either against an instance, so ordering and printing can be tried on nodes no
// search would produce.
SearchNode node(const std::vector<std::uint16_t>& trueVariables, const std::vector<std::uint32_t>& progress) {
    SearchNode result;
    result.systemState = testing::stateOf(trueVariables);
    result.chainProgress = progress;
    return result;
}

struct NodeOrderCase {
    const char* title;
    SearchNode left;
    SearchNode right;
    bool less;
    bool greater;  // right < left
    bool equal;
};

TEST(SearchNodeOrder, StatesFirstThenProgress) {
    // A state compares like a binary number in which variable v weighs 2^v: {0, 1, 2} gives 7 and
    // {15} gives 32768, so the second is greater. Progress is compared only between equal states,
    // entry by entry from the front, and a proper prefix is less than the longer list.
    const std::vector<NodeOrderCase> cases = {
        {"state decides whatever the progress", node({0}, {5, 5}), node({1}, {0, 0}), true, false, false},
        {"variable 1 outweighs 0 and 2 below it", node({0}, {}), node({1}, {}), true, false, false},
        {"high variable outweighs low ones", node({0, 1, 2}, {0}), node({15}, {0}), true, false, false},
        {"equal states, later entry decides", node({}, {1, 0}), node({}, {1, 2}), true, false, false},
        {"equal states, first entry decides", node({}, {1, 2}), node({}, {2, 0}), true, false, false},
        {"same node", node({3}, {1, 2}), node({3}, {1, 2}), false, false, true},
        {"shorter progress with a common prefix is less", node({}, {1}), node({}, {1, 0}), true, false, false},
        {"common part decides before length", node({}, {2}), node({}, {1, 5}), false, true, false},
        {"empty progress", node({}, {}), node({}, {}), false, false, true},
    };
    for (const NodeOrderCase& c : cases) {
        EXPECT_EQ(c.left < c.right, c.less) << c.title;
        // Both directions are asked, so that an order which calls two equal nodes less than each
        // other, or two different nodes equivalent, is caught.
        EXPECT_EQ(c.right < c.left, c.greater) << c.title;
        EXPECT_EQ(c.left == c.right, c.equal) << c.title;
        EXPECT_EQ(c.left != c.right, !c.equal) << c.title;
    }
}

struct TimeStepCase {
    const char* title;
    std::vector<std::pair<double, double>> intervals;
    double expected;
};

// The expected step is the smallest non-zero gap between the sorted interval ends, divided by a
// power of ten greater than the number of events. For {0, 10} and {5, 10.5} the ends are 0, 5, 10,
// 10.5, so the gap is 0.5 and the step 0.5 / 10 = 0.05.
TEST(MinimalTimeStep, SmallestGapOverAPowerOfTen) {
    // Ten adjoining intervals of length 10: with ten events the divisor goes from 10 to 100, so
    // the gap of 10 gives 0.1 where a single event gives 1.0.
    std::vector<std::pair<double, double>> ten;
    for (int i = 0; i < 10; ++i) {
        ten.emplace_back(10.0 * i, 10.0 * i + 10.0);
    }
    const std::vector<TimeStepCase> cases = {
        {"no events", {}, 0.0},
        {"one event", {{0, 10}}, 1.0},
        {"smallest gap between two events", {{0, 10}, {5, 10.5}}, 0.05},
        {"equal neighbours do not count", {{0, 10}, {0, 20}}, 1.0},
        {"ten events scale by 100", ten, 0.1},
    };
    for (const TimeStepCase& c : cases) {
        const TemporalInstance instance = makeInstance({}, testing::intervalEvents(c.intervals));
        EXPECT_DOUBLE_EQ(minimalTimeStep(instance), c.expected) << c.title;
    }
}

// Two events may occur in either order; p is set by A and q by B only once p holds.
TemporalInstance workedExample() {
    return makeInstance(
        {"p", "q"},
        {makeEvent("A", 0, 10, {makeRule({}, {}, {0}, {})}), makeEvent("B", 5, 15, {makeRule({0}, {}, {1}, {})})},
        {0, 1});
}

// One expected step: the event by its position in the instance, and the rule by its position
// within that event.
struct Step {
    std::uint32_t eventId;
    std::uint16_t ruleIndex;
    double timePoint;
};

void expectSolution(const Solution& solution, const TemporalInstance& instance, const std::vector<Step>& expected) {
    // The solution keeps the address of the instance, not a copy, so callers must pass the very
    // object they searched and keep it alive as long as the solution is used.
    EXPECT_EQ(solution.instance, &instance);
    EXPECT_TRUE(solution.solutionFound);
    // Both sizes are asserted before the loop, which indexes steps and time points with the same
    // k.
    ASSERT_EQ(solution.steps.size(), expected.size());
    ASSERT_EQ(solution.timePoints.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(solution.steps[k].eventId.value(), expected[k].eventId) << "step " << k;
        EXPECT_EQ(solution.steps[k].ruleIndex, expected[k].ruleIndex) << "step " << k;
        EXPECT_DOUBLE_EQ(solution.timePoints[k], expected[k].timePoint) << "step " << k;
    }
}

TEST(Search, WorkedExpansionGoesBackFromTheGoal) {
    const TemporalInstance instance = workedExample();
    Solution solution;
    std::ostringstream out;
    EXPECT_TRUE(search(instance, solution, out));
    // The interval ends 0, 5, 10, 15 give a time step of 5 / 10 = 0.5. Going back from the goal, B
    // gets its end less one step, 15 - 0.5 = 14.5. A gets the smaller of its own end and B's time
    // point, less one step: 10 - 0.5 = 9.5.
    expectSolution(solution, instance, {{1, 0, 14.5}, {0, 0, 9.5}});
    // Each step holds the node it was taken from: B left the node where p holds and A's chain has
    // advanced by one, and A left the start node. The two intervals overlap, so each event has a
    // chain of its own.
    EXPECT_EQ(solution.steps[0].previousNode, node({0}, {1, 0}));
    EXPECT_EQ(solution.steps[1].previousNode, node({}, {0, 0}));
    EXPECT_EQ(out.str(), "");
}

struct FoundCase {
    const char* title;
    TemporalInstance instance;
    std::vector<Step> steps;  // from the goal back
};

TEST(Search, FoundPlansOfSmallInstances) {
    // In the case of X and Y the ends 0, 30, 50 give a step of 20 / 10 = 2. Y lies at 30 - 2 = 28,
    // and X, though it may last until 50, must come before Y and so lies at 28 - 2 = 26.
    const std::vector<FoundCase> cases = {
        {"both orders reach the goal; depth-first from the back of the store takes B first",
         makeInstance(
             {"a", "b"},
             {makeEvent("A", 0, 10, {makeRule({}, {}, {0}, {})}), makeEvent("B", 0, 10, {makeRule({}, {}, {1}, {})})},
             {0, 1}),
         {{0, 0, 9.0}, {1, 0, 8.0}}},
        {"time points of one chain",
         makeInstance(
             {"a", "c"},
             {makeEvent("A", 0, 10, {makeRule({}, {}, {0}, {})}), makeEvent("C", 10, 20, {makeRule({}, {}, {1}, {})})},
             {0, 1}),
         {{1, 0, 19.0}, {0, 0, 9.0}}},
        {"a later step's event ending earlier bounds the earlier step",
         makeInstance(
             {"x", "y"},
             {makeEvent("X", 0, 50, {makeRule({}, {}, {0}, {})}), makeEvent("Y", 0, 30, {makeRule({0}, {}, {1}, {})})},
             {1}),
         {{1, 0, 28.0}, {0, 0, 26.0}}},
        // Both rules of A leave the state as it is (the first one does not apply): they lead to
        // the same node, and only the first is kept for it.
        {"the first rule reaching a node is remembered",
         makeInstance({"p", "q"},
                      {makeEvent("A", 0, 10, {makeRule({1}, {}, {0}, {}), makeRule({}, {}, {}, {})}),
                       makeEvent("B", 10, 20, {makeRule({}, {}, {0}, {})})},
                      {0}),
         {{1, 0, 19.0}, {0, 0, 9.0}}},
        {"the start node already at the goal",
         makeInstance({"p"}, {makeEvent("A", 0, 10, {makeRule({}, {}, {}, {0})})}, {0}, {}, {0}),
         {}},
    };
    for (const FoundCase& c : cases) {
        // The checks in expectSolution name only the step, so the trace adds the title of the case
        // to their messages.
        SCOPED_TRACE(c.title);
        // What an earlier search left in the record is replaced.
        Solution solution;
        // Two stale steps also cover the last case, where the start node meets the goal and a
        // found solution must end up with no steps at all.
        solution.steps.resize(2);
        solution.timePoints = {1.0, 2.0};
        std::ostringstream out;
        EXPECT_TRUE(search(c.instance, solution, out));
        EXPECT_EQ(out.str(), "");
        expectSolution(solution, c.instance, c.steps);
    }
}

struct NotFoundCase {
    const char* title;
    TemporalInstance instance;
};

TEST(Search, UnreachableGoalLeavesAnEmptySolution) {
    // In the second case B alone would set p, but A comes before it in the same chain and offers
    // no rule to advance by. In the third, no rule makes q true, so the search ends only once each
    // reachable node has been visited.
    const std::vector<NotFoundCase> cases = {
        {"no events", makeInstance({"p"}, {}, {0})},
        {"an event without rules blocks its chain",
         makeInstance({"p"}, {makeEvent("A", 0, 10), makeEvent("B", 10, 20, {makeRule({}, {}, {0}, {})})}, {0})},
        {"whole space explored",
         makeInstance({"p", "q"},
                      {makeEvent("A", 0, 10, {makeRule({}, {}, {0}, {}), makeRule({}, {}, {}, {0})}),
                       makeEvent("B", 0, 10, {makeRule({0}, {}, {}, {1})})},
                      {1})},
    };
    for (const NotFoundCase& c : cases) {
        Solution solution;
        // The record starts out as if a plan had been found, so the checks below show that a
        // failed search resets it rather than leaving it untouched.
        solution.solutionFound = true;
        solution.steps.resize(1);
        solution.timePoints = {1.0};
        std::ostringstream out;
        EXPECT_FALSE(search(c.instance, solution, out)) << c.title;
        EXPECT_EQ(solution.instance, &c.instance) << c.title;
        EXPECT_FALSE(solution.solutionFound) << c.title;
        EXPECT_TRUE(solution.steps.empty()) << c.title;
        EXPECT_TRUE(solution.timePoints.empty()) << c.title;
        // An exhausted search reports through its return value and the solution only; the message
        // about no solution belongs to inconsistent intervals.
        EXPECT_EQ(out.str(), "") << c.title;
    }
}

TEST(Search, OnlyRulesASixteenBitIndexCanNameAreTried) {
    // The one rule that reaches the goal is the 65537th: no step could record it truly.
    std::vector<CausalRule> rules(65536, makeRule({}, {}, {}, {}));
    // This rule has index 65536, one more than the 16-bit ruleIndex can hold; narrowed, it would
    // read as 0 and name a rule that does nothing.
    rules.push_back(makeRule({}, {}, {0}, {}));
    TemporalInstance instance = makeInstance({"p"}, {makeEvent("A", 0, 10, rules)}, {0});
    Solution solution;
    std::ostringstream out;
    EXPECT_FALSE(search(instance, solution, out));
    EXPECT_FALSE(solution.solutionFound);

    // The rules before this one change no variable and so all lead to one node without p; only the
    // rule at index 65535 leads to a node that meets the goal.
    rules[65535] = makeRule({}, {}, {0}, {});  // the last rule an index can name
    instance = makeInstance({"p"}, {makeEvent("A", 0, 10, rules)}, {0});
    EXPECT_TRUE(search(instance, solution, out));
    ASSERT_EQ(solution.steps.size(), 1u);
    EXPECT_EQ(solution.steps[0].ruleIndex, 65535);
}

TEST(Search, InconsistentIntervalsSearchNothing) {
    // A is empty because its ends are equal, and B ends before it starts. C is consistent and
    // could reach the goal alone, yet one bad interval is enough to keep the whole instance from
    // being searched.
    const TemporalInstance instance =
        makeInstance({"p"},
                     {makeEvent("A", 5, 5, {makeRule({}, {}, {0}, {})}), makeEvent("B", 7, 3),
                      makeEvent("C", 0, 0.5, {makeRule({}, {}, {0}, {})})},
                     {0});
    const TemporalInstance other;
    Solution solution;
    solution.instance = &other;
    solution.solutionFound = true;
    solution.steps.resize(1);
    solution.timePoints = {4.0};
    std::ostringstream out;
    EXPECT_FALSE(search(instance, solution, out));
    EXPECT_EQ(out.str(),
              "Event A: Inconsistent time interval information\n"
              "Event B: Inconsistent time interval information\n"
              "No solution found!\n");
    // Unlike an unreachable goal, a refused instance leaves the record as it was, even with
    // solutionFound still true. After such a call only the return value tells that nothing was
    // found.
    EXPECT_EQ(solution.instance, &other);
    EXPECT_TRUE(solution.solutionFound);
    EXPECT_EQ(solution.steps.size(), 1u);
    EXPECT_EQ(solution.timePoints, std::vector<double>{4.0});
}

TEST(PrintSearchNode, StateThenProgress) {
    const TemporalInstance instance = makeInstance({"p", "q"}, {});
    std::ostringstream out;
    // The instance has no events, so the three progress entries come from the node alone. Each
    // entry is followed by a space, the last one too, which is why the expected text has one
    // before the line break.
    printSearchNode(instance, node({1}, {2, 0, 13}), out);
    EXPECT_EQ(out.str(), "\n**** SearchNode Information ******\nSystem State:\n" +
                             testing::stateText({"p", "q"}, "01") + "Chain Progress\n\t2 0 13 \n\n");
}

// The timeline of the planner's plan: the events the search did not need are left out.
TEST(Timeline, ThePlannersPlanLeavesOutTheEventsItDoesNotUse) {
    const TemporalInstance instance = testing::loadExample("lamp.txt");
    Solution solution;
    std::ostringstream messages;
    // Asserted rather than expected, because the next statement takes the value of the plan made
    // from this solution.
    ASSERT_TRUE(search(instance, solution, messages));
    const Timeline timeline = timelineOfSteps(instance, playPlan(instance, planOf(solution).value()));
    ASSERT_EQ(solution.steps.size(), 1u);
    EXPECT_TRUE(timeline.rows[0].occurred);
    // Compared exactly, without a tolerance: the time point must pass from the solution through
    // the plan and its playing into the timeline unchanged.
    EXPECT_EQ(timeline.rows[0].timePoint, solution.timePoints[0]);
    EXPECT_EQ(timeline.rows[1].ruleLabel, "left out");
    EXPECT_EQ(timeline.rows[2].ruleLabel, "left out");
    // With a single step in the plan, the goal first holds at the very time point of that step.
    EXPECT_EQ(timeline.goalFirstHolds, std::optional<double>(solution.timePoints[0]));
}

}  // namespace
}  // namespace tempora
