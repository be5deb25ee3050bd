// The one replay of a plan, and the Solution's conversion to and from a plan.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "GeneratedInstances.h"
#include "InstanceBuilders.h"
#include "PlanBuilders.h"
#include "tempora/plan/Plan.h"
#include "tempora/plan/Solution.h"

namespace tempora {
namespace {

using testing::makeEvent;
using testing::makeInstance;
using testing::makeRule;
using testing::planOfSteps;
using testing::step;

// p is set by A; q by B once p holds. The goal is p and q.
TemporalInstance pqInstance() {
    // A gets id 0 and B id 1, while p is bit 0 of a state and q is bit 1. The plans and expected
    // states below are written with these numbers. The intervals overlap from 5 to 10, so B at 6
    // and then A at 7 lies within both.
    return makeInstance(
        {"p", "q"},
        {makeEvent("A", 0, 10, {makeRule({}, {}, {0}, {})}), makeEvent("B", 5, 15, {makeRule({0}, {}, {1}, {})})},
        {0, 1});
}

std::string statesOf(const std::vector<Step>& steps) {
    // A space follows each number, the last one too, so the expected strings end in a space, and a
    // replay that played nothing gives the empty string.
    std::string text;
    for (const Step& s : steps) {
        text += std::to_string(s.after.stateBitset.to_ulong()) + " ";
    }
    return text;
}

// Replay ends at the first step whose event or rule the instance lacks, but keeps the steps played
// before it. A rule whose pre-conditions fail does not end it: that step is played and leaves the
// state as it was.
TEST(PlayPlan, PlaysEachStepFromTheStateBeforeAndStopsAtOneItCannotPlay) {
    const TemporalInstance instance = pqInstance();
    struct Case {
        const char* title;
        Plan plan;
        std::string states;  // after each step played, p weighing 1 and q 2
        bool playable;
    };
    // In "B first", B finds p false and the state stays 0, then A sets p and gives 1.
    // NO_RULE_APPLIED and NO_RULE differ: the first is a playable step without effect, the second
    // ends the replay.
    const std::vector<Case> cases = {
        {"A then B", planOfSteps({step(0, 0, 1.0), step(1, 0, 6.0)}), "1 3 ", true},
        {"B first: its rule does not hold", planOfSteps({step(1, 0, 6.0), step(0, 0, 7.0)}), "0 1 ", true},
        {"no rule applied", planOfSteps({step(0, NO_RULE_APPLIED, 1.0), step(1, 0, 6.0)}), "0 0 ", true},
        {"no steps", planOfSteps({}), "", true},
        {"an event the instance lacks", planOfSteps({step(0, 0, 1.0), step(2, 0, 2.0), step(1, 0, 6.0)}), "1 ", false},
        {"a rule the event lacks", planOfSteps({step(0, 1, 1.0), step(1, 0, 6.0)}), "", false},
        {"a rule shown that no event has", planOfSteps({step(0, 0, 1.0), step(1, NO_RULE, 6.0)}), "1 ", false},
    };
    for (const Case& c : cases) {
        const std::vector<Step> played = playPlan(instance, c.plan);
        EXPECT_EQ(statesOf(played), c.states) << c.title;
        EXPECT_EQ(isPlayable(instance, c.plan), c.playable) << c.title;
        // The loop runs over the played steps, which may be fewer than the plan's. They are a
        // prefix of the plan, so index k means the same step in both.
        for (std::size_t k = 0; k < played.size(); ++k) {
            EXPECT_EQ(played[k].event, c.plan.steps[k].event) << c.title;
            EXPECT_EQ(played[k].timePoint, c.plan.steps[k].time) << c.title;
            EXPECT_EQ(played[k].before.stateBitset, (k == 0 ? instance.initialState : played[k - 1].after).stateBitset)
                << c.title;
        }
    }
}

TEST(PlanOfSolution, TheStepsInTimeOrderAndBackAgain) {
    const TemporalInstance instance = pqInstance();
    // As the search leaves it: B at 14.5 reached the goal, after A at 9.5 without a rule.
    Solution solution{&instance, true, {}, {14.5, 9.5}};
    // The steps go in last first, and each one pairs with the time point at its own index: B with
    // 14.5, A with 9.5.
    solution.steps.push_back(TraceBack{SearchNode{}, EventId{1}, 0, false});
    solution.steps.push_back(TraceBack{SearchNode{}, EventId{0}, 0, true});
    const std::optional<Plan> plan = planOf(solution);
    ASSERT_TRUE(plan.has_value());
    ASSERT_EQ(plan->steps.size(), 2u);
    EXPECT_EQ(plan->steps[0].event, EventId{0});
    // The flag on the trace becomes a marker in the plan's rule field, and the trace's rule index
    // of 0 is not carried over as rule 0.
    EXPECT_EQ(plan->steps[0].rule, NO_RULE_APPLIED);
    EXPECT_EQ(plan->steps[0].time, 9.5);
    EXPECT_EQ(plan->steps[0].name, "A");
    EXPECT_EQ(plan->steps[1].event, EventId{1});
    EXPECT_EQ(plan->steps[1].rule, 0u);
    EXPECT_EQ(plan->steps[1].name, "B");

    const Solution again = solutionOf(instance, *plan);
    // The Solution holds a pointer to the caller's instance, so that instance must outlive it.
    EXPECT_EQ(again.instance, &instance);
    // Found here means that the plan could be played, not that it reaches the goal: without A's
    // rule p stays false, so B's rule has no effect and the final state is 0.
    EXPECT_TRUE(again.solutionFound);
    EXPECT_EQ(again.timePoints, solution.timePoints);
    ASSERT_EQ(again.steps.size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) {
        EXPECT_EQ(again.steps[k].eventId, solution.steps[k].eventId);
        EXPECT_EQ(again.steps[k].ruleIndex, solution.steps[k].ruleIndex);
        EXPECT_EQ(again.steps[k].noRuleApplied, solution.steps[k].noRuleApplied);
    }

    // A found solution of no steps is a plan of no steps; one not found is none.
    EXPECT_TRUE(planOf(Solution{&instance, true, {}, {}}).has_value());
    EXPECT_FALSE(planOf(Solution{&instance, false, {}, {}}).has_value());
    EXPECT_FALSE(planOf(Solution{}).has_value());
}

TEST(SolutionOfPlan, APlanItCannotPlayIsNotFound) {
    const TemporalInstance instance = pqInstance();
    // The first plan has a playable step before the unknown event 5. Unlike playPlan, solutionOf
    // keeps nothing of such a prefix.
    for (const Plan& plan : {planOfSteps({step(0, 0, 1.0), step(5, 0, 6.0)}), planOfSteps({step(1, 3, 6.0)}),
                             planOfSteps({step(1, NO_RULE, 6.0)})}) {
        const Solution solution = solutionOf(instance, plan);
        EXPECT_FALSE(solution.solutionFound);
        EXPECT_TRUE(solution.steps.empty());
        EXPECT_TRUE(solution.timePoints.empty());
    }
}

// The steps of a Solution as the solution text replays it: from the last element back to the
// first, each rule's post-conditions taking effect where its pre-conditions hold.
std::vector<Step> replayedBackwards(const Solution& solution) {
    const TemporalInstance& instance = *solution.instance;
    std::vector<Step> steps;
    SystemState state = instance.initialState;
    // The test comes before the decrement, so k runs from size - 1 down to 0, and an empty
    // solution skips the loop without the unsigned index wrapping.
    for (std::size_t k = solution.steps.size(); k-- > 0;) {
        const TraceBack& trace = solution.steps[k];
        // The rule index is read only where a rule was applied. An event without rules has nothing
        // to index, so its steps must carry the flag.
        const CausalRule* rule =
            trace.noRuleApplied ? nullptr : &instance.event(trace.eventId).vectOfCausalRules[trace.ruleIndex];
        Step s{trace.eventId, solution.timePoints[k], rule, state, rule != nullptr ? rule->getNextState(state) : state};
        state = s.after;
        steps.push_back(s);
    }
    return steps;
}

// On drawn instances and drawn solutions over them (any event, any rule or none, in any
// order), the plan of a solution plays the very steps the solution's own replay gave.
TEST(PlayPlan, AgreesWithTheReplayOfTheSolutionOnDrawnInstances) {
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        testing::Draws draws(seed);
        const TemporalInstance instance = testing::generateInstance(draws);
        // Without events there is no id to draw for a step.
        if (instance.vectOfEvents.empty()) {
            continue;
        }
        Solution solution{&instance, true, {}, {}};
        // The length runs from 0 to one more than the number of events, so empty solutions and
        // repeated events both occur.
        const unsigned length = draws.below(static_cast<unsigned>(instance.vectOfEvents.size()) + 2);
        for (unsigned k = 0; k < length; ++k) {
            const EventId event{draws.below(static_cast<unsigned>(instance.vectOfEvents.size()))};
            const std::size_t rules = instance.event(event).vectOfCausalRules.size();
            // An event without rules always gets none; otherwise about one step in four does.
            const bool none = rules == 0 || draws.below(4) == 0;
            const auto rule = static_cast<std::uint16_t>(none ? 0 : draws.below(static_cast<unsigned>(rules)));
            solution.steps.push_back(TraceBack{SearchNode{}, event, rule, none});
            // Eighths are exact in a double, and run from 0 to 124.875. They are drawn in no order
            // and without regard to the event's interval, so the conversion has to reverse the
            // steps, not sort them by time.
            solution.timePoints.push_back(static_cast<double>(draws.below(1000)) / 8.0);
        }
        const std::vector<Step> expected = replayedBackwards(solution);
        const std::optional<Plan> plan = planOf(solution);
        ASSERT_TRUE(plan.has_value()) << "seed " << seed;
        const std::vector<Step> played = playPlan(instance, *plan);
        ASSERT_EQ(played.size(), expected.size()) << "seed " << seed;
        for (std::size_t k = 0; k < played.size(); ++k) {
            EXPECT_EQ(played[k].event, expected[k].event) << "seed " << seed << " step " << k;
            EXPECT_EQ(played[k].timePoint, expected[k].timePoint) << "seed " << seed << " step " << k;
            // This compares pointers: both replays must name the same rule object inside the
            // instance, or null where no rule was applied. A rule that had no effect is still
            // named.
            EXPECT_EQ(played[k].rule, expected[k].rule) << "seed " << seed << " step " << k;
            EXPECT_EQ(played[k].before.stateBitset, expected[k].before.stateBitset) << "seed " << seed;
            EXPECT_EQ(played[k].after.stateBitset, expected[k].after.stateBitset) << "seed " << seed;
        }
    }
}

}  // namespace
}  // namespace tempora
