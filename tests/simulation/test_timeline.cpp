// The timeline of a history: its rows, lanes and the time the goal first holds.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "InstanceBuilders.h"
#include "tempora/simulation/Simulation.h"
#include "tempora/simulation/Timeline.h"

namespace tempora {
namespace {

using testing::instanceOfText;

// The events stand in order of their earliest times (1, 3.5, 6), so the plans below can name them
// by position: 0 is switchOn, 1 powerCut, 2 powerBack.
const char* const LAMP =
    "Variables: power, lamp\nInitial State: power, not lamp\nGoal: lamp\n"
    "Event switchOn happens between 1 and 5\nIf power and not lamp\nthen lamp\n"
    "Event powerCut happens between 3.5 and 8\nIf power\nthen not power, not lamp\n"
    "Event powerBack happens between 6 and 10\nIf not power\nthen power\n";

// One planned step: the event by its index in the instance, the rule by its index within that
// event, and the time to play it at.
struct Planned {
    std::uint32_t event;
    std::size_t rule;
    double time;
};

// The steps of a plan, each played from the state the last one reached.
std::vector<Step> planned(const TemporalInstance& instance, const std::vector<Planned>& plan) {
    std::vector<Step> steps;
    for (const Planned& p : plan) {
        const EventId event{p.event};
        // The reference may point into steps, where push_back can move the elements. It is taken
        // anew in each round and read by playStep before push_back runs.
        const SystemState& before = steps.empty() ? instance.initialState : steps.back().after;
        // at() throws if the plan names a rule the event lacks. The time is not checked against
        // the event's interval, which lets a test below play switchOn at 12.5 although its
        // interval ends at 5.
        steps.push_back(playStep(event, p.time, &instance.event(event).vectOfCausalRules.at(p.rule), before));
    }
    return steps;
}

TEST(Timeline, RowsLanesAndTheGoalOfAPlan) {
    const TemporalInstance instance = instanceOfText(LAMP);
    // switchOn at 2, powerCut at 4: the lamp is on from 2 to 4; powerBack is left out.
    const Timeline timeline = timelineOfSteps(instance, planned(instance, {{0, 0, 2.0}, {1, 0, 4.0}}));

    // Two steps give three rows, since an event without a step keeps its row. The ASSERT guards
    // the indexing that follows.
    ASSERT_EQ(timeline.rows.size(), 3u);
    EXPECT_EQ(timeline.rows[0].eventName, "switchOn");
    EXPECT_TRUE(timeline.rows[0].occurred);
    EXPECT_EQ(timeline.rows[0].timePoint, 2.0);
    EXPECT_EQ(timeline.rows[0].rule, std::optional<std::size_t>(0));
    EXPECT_EQ(timeline.rows[0].ruleLabel, "rule 0");
    EXPECT_EQ(timeline.rows[0].ruleText, "if power, not lamp then lamp");
    EXPECT_EQ(timeline.rows[1].ruleText, "if power then not power, not lamp");
    EXPECT_FALSE(timeline.rows[2].occurred);
    EXPECT_EQ(timeline.rows[2].ruleLabel, "left out");
    // A left-out event still shows the interval of its description, here 6 to 10.
    EXPECT_EQ(timeline.rows[2].earliest, 6.0);
    EXPECT_EQ(timeline.rows[2].latest, 10.0);

    ASSERT_EQ(timeline.lanes.size(), 2u);
    EXPECT_EQ(timeline.lanes[0].variableName, "power");
    EXPECT_TRUE(timeline.lanes[0].initialValue);
    // The goal names only lamp, so the lane of power has no goal value.
    EXPECT_FALSE(timeline.lanes[0].goalValue.has_value());
    // switchOn leaves power alone, so this lane holds just the fall at 4, while lamp's lane holds
    // the rise at 2 and the fall at 4.
    ASSERT_EQ(timeline.lanes[0].changes.size(), 1u);
    EXPECT_EQ(timeline.lanes[0].changes[0].timePoint, 4.0);
    EXPECT_FALSE(timeline.lanes[0].changes[0].value);
    EXPECT_EQ(timeline.lanes[1].goalValue, std::optional<bool>(true));
    ASSERT_EQ(timeline.lanes[1].changes.size(), 2u);
    EXPECT_EQ(timeline.lanes[1].changes[1].timePoint, 4.0);

    // The first time counts, even though the lamp goes off again at 4.
    EXPECT_EQ(timeline.goalFirstHolds, std::optional<double>(2.0));
    // The axis begins at 0 although the earliest interval starts at 1, and ends at 10, the latest
    // bound of powerBack, which was never played.
    EXPECT_EQ(timeline.start, 0.0);
    EXPECT_EQ(timeline.end, 10.0);
}

TEST(Timeline, WhenTheGoalHolds) {
    struct Case {
        const char* name;
        std::string description;
        std::vector<Planned> plan;
        std::optional<double> goalFirstHolds;
    };
    // Event 0 is on and event 1 is off. No initial state is given, so lamp starts false and off,
    // played first, finds its pre-condition unmet.
    const std::string events =
        "Event on happens between 1 and 5\nIf not lamp\nthen lamp\n"
        "Event off happens between 2 and 6\nIf lamp\nthen not lamp\n";
    // A step that changes nothing still counts as a step. In the kept case, off at 2.5 leaves lamp
    // false, and the goal "not lamp" is first reached at 2.5; in the "never" case the same step
    // leaves the goal lamp unreached.
    const std::vector<Case> cases = {
        {"reached by the first step", "Variables: lamp\nGoal: lamp\n" + events, {{0, 0, 3.0}, {1, 0, 4.0}}, 3.0},
        {"never", "Variables: lamp\nGoal: lamp\n" + events, {{1, 0, 2.5}}, std::nullopt},
        // The initial state satisfies the goal: as in a run, it is reached only after a step.
        {"held at the start, lost", "Variables: lamp\nGoal: not lamp\n" + events, {{0, 0, 3.0}}, std::nullopt},
        {"held at the start, kept", "Variables: lamp\nGoal: not lamp\n" + events, {{1, 0, 2.5}}, 2.5},
        {"held at the start, no step", "Variables: lamp\nGoal: not lamp\n" + events, {}, std::nullopt},
        {"without steps", "Variables: lamp\nGoal: lamp\n" + events, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        const TemporalInstance instance = instanceOfText(c.description);
        EXPECT_EQ(timelineOfSteps(instance, planned(instance, c.plan)).goalFirstHolds, c.goalFirstHolds) << c.name;
    }
}

TEST(Timeline, AStepWhoseRuleDoesNotApplyChangesNothing) {
    const TemporalInstance instance = instanceOfText(LAMP);
    // powerBack's rule needs the power off; played first it applies no change, and the step
    // is labelled as a run's step where no rule holds.
    const Timeline timeline = timelineOfSteps(instance, planned(instance, {{2, 0, 6.5}}));
    // Occurring and changing something are separate: the row is marked as played while both lanes
    // stay empty.
    EXPECT_TRUE(timeline.rows[2].occurred);
    EXPECT_EQ(timeline.rows[2].ruleLabel, "no rule applied");
    EXPECT_TRUE(timeline.lanes[0].changes.empty());
    EXPECT_TRUE(timeline.lanes[1].changes.empty());
}

TEST(Timeline, ARunShowsItsOwnSteps) {
    const TemporalInstance instance = instanceOfText(LAMP);
    RandomSource random(7);
    const SimulationRecord record = recordSimulation(instance, 100, random);
    // The loop below expects a step for every event, so an incomplete draw ends the test here.
    ASSERT_TRUE(record.draw.complete);
    const Timeline timeline = timelineOfSteps(instance, record.steps);
    for (std::size_t k = 0; k < instance.vectOfEvents.size(); ++k) {
        EXPECT_TRUE(timeline.rows[k].occurred);
        // Rows and eventTimePoints are both indexed by event, not by the order in which the steps
        // were played.
        EXPECT_EQ(timeline.rows[k].timePoint, record.eventTimePoints[k]);
    }
    // A step without an applicable rule says so.
    const Step none = playStep(EventId{1}, 4.0, nullptr, instance.initialState);
    const Timeline noRule = timelineOfSteps(instance, {none});
    // The label follows from the null rule, not from the state: power is true at the start, so
    // powerCut's own rule would have held.
    EXPECT_EQ(noRule.rows[1].ruleLabel, "no rule applied");
    EXPECT_FALSE(noRule.rows[1].rule.has_value());
}

TEST(Timeline, TheAxisCoversEveryIntervalAndStep) {
    const TemporalInstance instance = instanceOfText(LAMP);
    const Timeline late = timelineOfSteps(instance, planned(instance, {{0, 0, 12.5}}));
    EXPECT_EQ(late.start, 0.0);
    // The step at 12.5 lies beyond the largest bound, 10, and stretches the axis to itself.
    EXPECT_EQ(late.end, 12.5);
    const TemporalInstance empty = instanceOfText("Variables: a\nGoal: a\n");
    // Without events there are no bounds to span, and the result is 0 to 1 rather than a span of
    // no width.
    const TimeSpan span = instanceTimeSpan(empty);
    EXPECT_EQ(span.start, 0.0);
    EXPECT_EQ(span.end, 1.0);
    EXPECT_TRUE(timelineOfSteps(empty, {}).rows.empty());
    // Lanes come from the variables, so one remains even with no events and no steps.
    EXPECT_EQ(timelineOfSteps(empty, {}).lanes.size(), 1u);
}

// Asked a property, the timeline keeps the avoided conditions by their text and where the
// history first met one; a goal reached before it counts, one after it does not, and the
// file's goal asked alone gives the timeline without a property.
TEST(Timeline, TheAvoidedConditionsAndTheStateThatMeetsOne) {
    const TemporalInstance lamp = instanceOfText(LAMP);
    // Gives the condition that the named variable is true, as the bit at its id. The cast is
    // needed because braces refuse to narrow the shift's unsigned result to sixteen bits.
    const auto masks = [&](const std::string& name) {
        return ConditionMasks{static_cast<std::uint16_t>(1U << lamp.mapVarNameToVarId.at(name)), 0};
    };
    const std::uint16_t power = masks("power").positive;
    const std::uint16_t lit = masks("lamp").positive;
    // The masks are positive first, then negative. With power at id 0 and lamp at id 1, power is 1
    // and lit is 2, so dark is {0, 3}: both variables false.
    const ConditionMasks noPower{0, power};
    const ConditionMasks dark{0, static_cast<std::uint16_t>(power | lit)};
    const ConditionMasks poweredDark{power, lit};
    // switchOn at 2 (power, lamp), powerCut at 4 (neither), powerBack at 7 (power).
    const std::vector<Step> steps = planned(lamp, {{0, 0, 2.0}, {1, 0, 4.0}, {2, 0, 7.0}});
    // In each case below exactly one of met and goal is set, because the history is judged by
    // whichever comes first. The condition number in met is an index into avoided.
    struct Case {
        const char* what;
        Property property;
        std::vector<std::string> avoided;
        std::optional<TimelineAvoidedMet> met;
        std::optional<double> goal;
    };
    // The states are power alone at the start, both at 2, neither at 4 and power again at 7. In
    // the third case poweredDark holds at the start, which does not count for a goal; noPower is
    // met at 4, before the goal would return at 7. In the fifth case lamp at 2 is both the
    // instance's goal and an avoided condition, and the avoided condition wins. The last case
    // shows that avoided conditions, unlike goals, are tested on the initial state too, where the
    // met condition has no time point.
    const std::vector<Case> cases = {
        {"nothing avoided", Property::ofGoal(lamp), {}, std::nullopt, 2.0},
        {"met after the goal", Property::of(lamp, {}, {noPower}), {"not power"}, std::nullopt, 2.0},
        {"met before the goal",
         Property::of(lamp, {poweredDark}, {noPower}),
         {"not power"},
         TimelineAvoidedMet{0, 4.0},
         std::nullopt},
        {"goals as a disjunction", Property::of(lamp, {poweredDark, dark}, {}), {}, std::nullopt, 4.0},
        {"the second of two conditions",
         Property::of(lamp, {}, {dark, masks("lamp")}),
         {"not power, not lamp", "lamp"},
         TimelineAvoidedMet{1, 2.0},
         std::nullopt},
        {"the initial state",
         Property::of(lamp, {}, {masks("power")}),
         {"power"},
         TimelineAvoidedMet{0, std::nullopt},
         std::nullopt},
    };
    for (const Case& c : cases) {
        const Timeline timeline = timelineOfSteps(lamp, steps, c.property);
        EXPECT_EQ(timeline.avoided, c.avoided) << c.what;
        // Both sides must agree on whether a condition was met before avoidedMet is dereferenced
        // below.
        ASSERT_EQ(timeline.avoidedMet.has_value(), c.met.has_value()) << c.what;
        if (c.met) {
            EXPECT_EQ(timeline.avoidedMet->condition, c.met->condition) << c.what;
            EXPECT_EQ(timeline.avoidedMet->timePoint, c.met->timePoint) << c.what;
        }
        EXPECT_EQ(timeline.goalFirstHolds, c.goal) << c.what;
    }
    const Timeline plain = timelineOfSteps(lamp, steps);
    const Timeline asked = timelineOfSteps(lamp, steps, Property::ofGoal(lamp));
    EXPECT_EQ(plain.goalFirstHolds, asked.goalFirstHolds);
    // Equal lengths are required first, since the loop indexes both timelines by the lanes of one.
    ASSERT_EQ(plain.lanes.size(), asked.lanes.size());
    for (std::size_t k = 0; k < plain.lanes.size(); ++k) {
        EXPECT_EQ(plain.lanes[k].goalValue, asked.lanes[k].goalValue);
    }
}

}  // namespace
}  // namespace tempora
