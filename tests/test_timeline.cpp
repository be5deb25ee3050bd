// The timeline of a history and the goal curve, against an independent count over the
// recorded runs.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tempora/planner/Planner.h"
#include "tempora/simulation/GoalCurve.h"
#include "tempora/simulation/Simulation.h"
#include "tempora/simulation/Timeline.h"

namespace tempora {
namespace {

// Parses a description held in the test itself and returns the instance by value, so a test owns
// what it changes or reads. The tests then name events and rules by their position in the
// description, not by name.
TemporalInstance load(const std::string& description) {
    TemporalInstance instance;
    instance.load(LoadSource::text(description));
    return instance;
}

// The ids used below rest on the order of this text: switchOn is event 0, powerCut 1, powerBack 2;
// power is variable 0 and lamp variable 1. Each event has one rule, so 0 is the single valid rule
// index. Reordering the events or adding a rule would shift the expected values.
const char* const LAMP =
    "Variables: power, lamp\nInitial State: power, not lamp\nGoal: lamp\n"
    "Event switchOn happens between 1 and 5\nIf power and not lamp\nthen lamp\n"
    "Event powerCut happens between 3.5 and 8\nIf power\nthen not power, not lamp\n"
    "Event powerBack happens between 6 and 10\nIf not power\nthen power\n";

// A plain aggregate, so that a plan can be written as nested braces: {1, 0, 4.0} is event 1 with
// its rule 0 at time 4. The event stays a bare number until planned() wraps it in an EventId.
struct Planned {
    std::uint32_t event;
    std::size_t rule;
    double time;
};

// Plays the plan step by step into one vector, each step continuing from the state the one before
// it left. EXPECT is used because ASSERT cannot return from a function with a result: a refused
// step fails the test, but the remaining steps are still tried.
std::vector<Step> planned(const TemporalInstance& instance, const std::vector<Planned>& plan) {
    std::vector<Step> steps;
    for (const Planned& p : plan) {
        EXPECT_TRUE(appendPlannedStep(instance, steps, EventId{p.event}, p.rule, p.time));
    }
    return steps;
}

TEST(Timeline, RowsLanesAndTheGoalOfAPlan) {
    const TemporalInstance instance = load(LAMP);
    // switchOn at 2, powerCut at 4: the lamp is on from 2 to 4; powerBack is left out.
    const Timeline timeline = timelineOfSteps(instance, planned(instance, {{0, 0, 2.0}, {1, 0, 4.0}}));

    // ASSERT rather than EXPECT, since the lines below index the rows and would read past the end
    // of a shorter vector. There is a row for each event, played or not.
    ASSERT_EQ(timeline.rows.size(), 3u);
    EXPECT_EQ(timeline.rows[0].eventName, "switchOn");
    EXPECT_TRUE(timeline.rows[0].occurred);
    EXPECT_EQ(timeline.rows[0].timePoint, 2.0);
    EXPECT_EQ(timeline.rows[0].rule, std::optional<std::size_t>(0));
    EXPECT_EQ(timeline.rows[0].ruleLabel, "rule 0");
    EXPECT_EQ(timeline.rows[0].ruleText, "rule 0: if power, not lamp then lamp");
    EXPECT_EQ(timeline.rows[1].ruleText, "rule 0: if power then not power, not lamp");
    EXPECT_FALSE(timeline.rows[2].occurred);
    EXPECT_EQ(timeline.rows[2].ruleLabel, "left out");
    // A row without a step still carries its event's interval, here [6, 10] of powerBack.
    EXPECT_EQ(timeline.rows[2].earliest, 6.0);
    EXPECT_EQ(timeline.rows[2].latest, 10.0);

    ASSERT_EQ(timeline.lanes.size(), 2u);
    EXPECT_EQ(timeline.lanes[0].variableName, "power");
    EXPECT_TRUE(timeline.lanes[0].initialValue);
    // The goal does not mention power, which must show as no goal value and not as a goal of
    // false.
    EXPECT_FALSE(timeline.lanes[0].goalValue.has_value());
    // switchOn at 2 leaves power alone, so the lane's one change comes from powerCut at 4.
    ASSERT_EQ(timeline.lanes[0].changes.size(), 1u);
    EXPECT_EQ(timeline.lanes[0].changes[0].timePoint, 4.0);
    EXPECT_FALSE(timeline.lanes[0].changes[0].value);
    EXPECT_EQ(timeline.lanes[1].goalValue, std::optional<bool>(true));
    ASSERT_EQ(timeline.lanes[1].changes.size(), 2u);
    EXPECT_EQ(timeline.lanes[1].changes[1].timePoint, 4.0);

    // The first time the goal holds is kept although powerCut takes the lamp away again at 4.
    EXPECT_EQ(timeline.goalFirstHolds, std::optional<double>(2.0));
    EXPECT_EQ(timeline.start, 0.0);
    // The end is powerBack's latest time, 10, even though that event is left out and the last step
    // is at 4. The start is 0, before the earliest interval opens at 1.
    EXPECT_EQ(timeline.end, 10.0);
}

TEST(Timeline, WhenTheGoalHolds) {
    struct Case {
        const char* name;
        std::string description;
        std::vector<Planned> plan;
        std::optional<double> goalFirstHolds;
    };
    // Shared by the cases: on is event 0 and off is event 1. No case gives an initial state, so
    // the lamp starts out off.
    const std::string events =
        "Event on happens between 1 and 5\nIf not lamp\nthen lamp\n"
        "Event off happens between 2 and 6\nIf lamp\nthen not lamp\n";
    // In the case "never", off is played while the lamp is already off, so its rule does not apply
    // and the lamp stays off. In "at the start" the goal "not lamp" holds before any step, which
    // gives 0.0 and not the 3.0 of the first step.
    const std::vector<Case> cases = {
        {"reached by the first step", "Variables: lamp\nGoal: lamp\n" + events, {{0, 0, 3.0}, {1, 0, 4.0}}, 3.0},
        {"never", "Variables: lamp\nGoal: lamp\n" + events, {{1, 0, 2.5}}, std::nullopt},
        {"at the start", "Variables: lamp\nGoal: not lamp\n" + events, {{0, 0, 3.0}}, 0.0},
        {"without steps", "Variables: lamp\nGoal: lamp\n" + events, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        const TemporalInstance instance = load(c.description);
        EXPECT_EQ(timelineOfSteps(instance, planned(instance, c.plan)).goalFirstHolds, c.goalFirstHolds) << c.name;
    }
}

TEST(Timeline, AStepWhoseRuleDoesNotApplyChangesNothing) {
    const TemporalInstance instance = load(LAMP);
    // powerBack's rule needs the power off; played first it applies no change, and the step
    // is labelled as a run's step where no rule holds.
    const Timeline timeline = timelineOfSteps(instance, planned(instance, {{2, 0, 6.5}}));
    // The step counts as occurred even though it had no effect; only the rule label tells the two
    // apart.
    EXPECT_TRUE(timeline.rows[2].occurred);
    EXPECT_EQ(timeline.rows[2].ruleLabel, "no rule applied");
    EXPECT_TRUE(timeline.lanes[0].changes.empty());
    EXPECT_TRUE(timeline.lanes[1].changes.empty());
}

TEST(Timeline, ARunShowsItsOwnSteps) {
    const TemporalInstance instance = load(LAMP);
    RandomSource random(7);
    const SimulationRecord record = recordSimulation(instance, 100, random);
    // The rows are compared with the drawn time points, so the test needs a run for which the draw
    // succeeded.
    ASSERT_TRUE(record.draw.complete);
    const Timeline timeline = timelineOfSteps(instance, record.steps);
    // A complete run plays every event, whether or not one of its rules applied, so no row may be
    // left out here. Both the rows and eventTimePoints are indexed by event.
    for (std::size_t k = 0; k < instance.vectOfEvents.size(); ++k) {
        EXPECT_TRUE(timeline.rows[k].occurred);
        EXPECT_EQ(timeline.rows[k].timePoint, record.eventTimePoints[k]);
    }
    // A step without an applicable rule says so.
    const Step none = playStep(EventId{1}, 4.0, nullptr, instance.initialState);
    const Timeline noRule = timelineOfSteps(instance, {none});
    EXPECT_EQ(noRule.rows[1].ruleLabel, "no rule applied");
    EXPECT_FALSE(noRule.rows[1].rule.has_value());
}

TEST(Timeline, PlannedStepsNamingNoEventOrRuleAreRefused) {
    const TemporalInstance instance = load(LAMP);
    std::vector<Step> steps;
    // LAMP has the events 0 to 2 with one rule each, so event 3 and rule 1 are the first values
    // out of range. A refusal must also leave the vector as it was, which the check for empty
    // steps shows.
    EXPECT_FALSE(appendPlannedStep(instance, steps, EventId{3}, 0, 1.0));
    EXPECT_FALSE(appendPlannedStep(instance, steps, EventId{0}, 1, 1.0));
    EXPECT_TRUE(steps.empty());
    EXPECT_TRUE(appendPlannedStep(instance, steps, EventId{0}, 0, 1.0));
    EXPECT_TRUE(appendPlannedStep(instance, steps, EventId{1}, 0, 5.0));
    // The second step has to start from the state the first one reached, not from the initial
    // state again.
    EXPECT_EQ(steps.back().before.stateBitset, steps.front().after.stateBitset);
}

TEST(Timeline, APlanOfSteps) {
    // A type local to this test: playPlannedSteps has to take any step type with these three
    // members, not one fixed struct.
    struct PlanStep {
        EventId event;
        std::size_t rule;
        double time;
    };
    const TemporalInstance instance = load(LAMP);
    const std::optional<std::vector<Step>> steps =
        playPlannedSteps(instance, std::vector<PlanStep>{{EventId{0}, 0, 2.0}, {EventId{1}, 0, 4.0}});
    ASSERT_TRUE(steps.has_value());
    ASSERT_EQ(steps->size(), 2u);
    // Bit 1 is the lamp: on after switchOn, off again after powerCut.
    EXPECT_TRUE((*steps)[0].after.stateBitset[1]);
    EXPECT_FALSE((*steps)[1].after.stateBitset[1]);
    // One bad step refuses the whole plan: the first step is fine, but switchOn has no rule 5, so
    // the result is empty instead of a list with one step.
    EXPECT_FALSE(playPlannedSteps(instance, std::vector<PlanStep>{{EventId{0}, 0, 2.0}, {EventId{0}, 5, 3.0}}));
}

TEST(Timeline, ThePlannersPlanLeavesOutTheEventsItDoesNotUse) {
    const TemporalInstance instance = load(LAMP);
    Solution solution;
    std::ostringstream messages;
    ASSERT_TRUE(search(instance, solution, messages));
    const Timeline timeline = timelineOfSteps(instance, stepsInTimeOrder(solution));
    ASSERT_EQ(solution.steps.size(), 1u);
    EXPECT_TRUE(timeline.rows[0].occurred);
    // The expected time is read from the solution, so the test does not depend on where in [1, 5]
    // the planner puts switchOn.
    EXPECT_EQ(timeline.rows[0].timePoint, solution.timePoints[0]);
    EXPECT_EQ(timeline.rows[1].ruleLabel, "left out");
    EXPECT_EQ(timeline.rows[2].ruleLabel, "left out");
    EXPECT_EQ(timeline.goalFirstHolds, std::optional<double>(solution.timePoints[0]));
}

TEST(Timeline, TheAxisCoversEveryIntervalAndStep) {
    const TemporalInstance instance = load(LAMP);
    // switchOn closes at 5, yet a step at 12.5 is accepted; it lies beyond the last interval's end
    // of 10 and so moves the end of the axis.
    const Timeline late = timelineOfSteps(instance, planned(instance, {{0, 0, 12.5}}));
    EXPECT_EQ(late.start, 0.0);
    EXPECT_EQ(late.end, 12.5);
    const TemporalInstance empty = load("Variables: a\nGoal: a\n");
    // Without events or steps the span falls back to [0, 1], which keeps the axis from having zero
    // width. The lane of the one variable is still there.
    const TimeSpan span = instanceTimeSpan(empty);
    EXPECT_EQ(span.start, 0.0);
    EXPECT_EQ(span.end, 1.0);
    EXPECT_TRUE(timelineOfSteps(empty, {}).rows.empty());
    EXPECT_EQ(timelineOfSteps(empty, {}).lanes.size(), 1u);
}

// The time point at which each recorded run first reached the goal, counted by time point,
// as the curve must count them; runs that could not run are not counted.
struct FirstHolds {
    // Keyed by the exact time point. That works because the curve and this count replay the same
    // seed and so meet the same doubles.
    std::map<double, std::uint64_t> atTime;
    std::uint64_t runs = 0;
    std::uint64_t notRun = 0;
    std::uint64_t quietlyReached = 0;  // the verdicts of the quiet runs on the same draws
};

// Builds the independent count: each round plays a recorded run and a quiet run from two sources
// with the same seed, then looks through the recorded states for the first one that satisfies the
// goal.
FirstHolds countFirstHolds(const TemporalInstance& instance, int scale, int runs, std::uint32_t seed) {
    FirstHolds holds;
    RandomSource random(seed);
    RandomSource quiet(seed);
    const double start = instanceTimeSpan(instance).start;
    for (int r = 0; r < runs; ++r) {
        const SimulationRecord record = recordSimulation(instance, scale, random);
        // The quiet run has to come before the continue statements below. Skipping it in a round
        // that could not run would leave its source behind the other, and all later verdicts would
        // belong to different draws.
        const SimulationOutcome verdict = simulateQuietly(instance, scale, quiet);
        holds.quietlyReached += verdict == SimulationOutcome::GOAL_ACCOMPLISHED ? 1 : 0;
        if (!record.draw.complete) {
            ++holds.notRun;
            continue;
        }
        ++holds.runs;
        // A goal that holds initially counts at the start of the span, before the steps are looked
        // at.
        if (instance.goal.isSatisfiedBy(instance.initialState)) {
            ++holds.atTime[start];
            continue;
        }
        for (const Step& step : record.steps) {
            if (instance.goal.isSatisfiedBy(step.after)) {
                ++holds.atTime[step.timePoint];
                // A run counts once, at its first success; losing the goal later does not take it
                // back.
                break;
            }
        }
    }
    return holds;
}

// Runs the estimate and the count from the same seed and compares them point by point. It returns
// void so that ASSERT can be used inside.
void expectCurveCounts(const TemporalInstance& instance, int scale, int runs, std::uint32_t seed,
                       const std::string& what) {
    RandomSource random(seed);
    const GoalCurve curve = estimateGoalCurve(instance, scale, static_cast<std::uint64_t>(runs), random);
    const FirstHolds holds = countFirstHolds(instance, scale, runs, seed);
    EXPECT_EQ(curve.runs, holds.runs) << what;
    EXPECT_EQ(curve.notRun, holds.notRun) << what;
    EXPECT_EQ(curve.firstNotRun.has_value(), holds.notRun > 0) << what;
    // With no run to divide by there is no probability, so the curve has to be empty.
    if (holds.runs == 0) {
        EXPECT_TRUE(curve.points.empty()) << what;
        return;
    }
    ASSERT_GE(curve.points.size(), 2u) << what;
    EXPECT_EQ(curve.points.front().timePoint, curve.start) << what;
    EXPECT_EQ(curve.points.back().timePoint, curve.end) << what;
    std::uint64_t previous = 0;
    for (const GoalCurvePoint& point : curve.points) {
        // The curve is cumulative. With 3 runs first reaching the goal at 2 and 5 at 4, the point
        // at 2 must show 3 and the point at 4 must show 8.
        std::uint64_t expected = 0;
        for (const auto& [time, count] : holds.atTime) {
            expected += time <= point.timePoint ? count : 0;
        }
        EXPECT_EQ(point.goalReached, expected) << what << " at " << point.timePoint;
        EXPECT_GE(point.goalReached, previous) << what;
        // The share is taken over the runs that ran: of 50 asked for with 10 not run, the divisor
        // is 40.
        EXPECT_DOUBLE_EQ(point.probability, static_cast<double>(expected) / static_cast<double>(holds.runs)) << what;
        EXPECT_LE(point.interval.low, point.probability) << what;
        EXPECT_GE(point.interval.high, point.probability) << what;
        previous = point.goalReached;
    }
    // A point at every time point where the count grows, and nowhere else but the ends.
    for (std::size_t k = 1; k + 1 < curve.points.size(); ++k) {
        // Counts are compared with the point before and times with the point after. The two end
        // points are exempt from growth, since the curve has them even where nothing changes.
        EXPECT_GT(curve.points[k].goalReached, curve.points[k - 1].goalReached) << what;
        EXPECT_LT(curve.points[k].timePoint, curve.points[k + 1].timePoint) << what;
    }
    if (!instance.goal.isSatisfiedBy(instance.initialState)) {
        // Without a goal held from the start, the end of the curve is the verdicts' count.
        EXPECT_EQ(curve.points.back().goalReached, holds.quietlyReached) << what;
    }
}

TEST(GoalCurve, CountsWhatTheRecordedRunsReach) {
    expectCurveCounts(load(LAMP), 10, 500, 1, "lamp at scale 10");
    expectCurveCounts(load(LAMP), 100, 300, 415139642, "lamp at scale 100");
    // The goal holds from the start: every run counts at the start.
    expectCurveCounts(
        load("Variables: a\nInitial State: a\nGoal: a\nEvent e happens between 1 and 2\nIf a\nthen not a\n"), 10, 50, 3,
        "held at the start");
    // Two events sharing one slice: no run can run.
    expectCurveCounts(load("Variables: a\nGoal: a\nEvent e happens between 1 and 2\nthen a\n"
                           "Event f happens between 1 and 2\nthen a\n"),
                      1, 20, 1, "no run runs");
}

TEST(GoalCurve, AgreesWithTheRecordedRunsOnGeneratedInstances) {
    // A fixed seed makes the instances repeatable, and the description is passed on as the failure
    // text, so a failing sample can be loaded by itself.
    std::mt19937 generator(20240611);
    // Gives 0 to n - 1. The remainder is taken directly because the standard fixes the numbers of
    // mt19937 but not those of its distributions.
    const auto below = [&](int n) { return static_cast<int>(generator() % static_cast<unsigned>(n)); };
    for (int sample = 0; sample < 60; ++sample) {
        const int numOfVariables = 1 + below(4);
        std::string description = "Variables:";
        for (int v = 0; v < numOfVariables; ++v) {
            description += " v" + std::to_string(v);
        }
        description += "\nInitial State:";
        for (int v = 0; v < numOfVariables; ++v) {
            description += below(2) == 0 ? " v" + std::to_string(v) : "";
        }
        description += "\nGoal:";
        for (int v = 0; v < numOfVariables; ++v) {
            // Each variable is absent, wanted true or wanted false, so the goal may also turn out
            // empty.
            const int kind = below(3);
            description += kind == 0 ? "" : (kind == 1 ? " v" : " not v") + std::to_string(v);
        }
        description += "\n";
        const int numOfEvents = 1 + below(6);
        for (int e = 0; e < numOfEvents; ++e) {
            // Intervals start at 0 to 7 and are 1 to 5 long, so none has zero width.
            const int earliest = below(8);
            description += "Event e" + std::to_string(e) + " happens between " + std::to_string(earliest) + " and " +
                           std::to_string(earliest + 1 + below(5)) + "\n";
            // The bound is drawn anew at each check: r = 0 passes either way, r = 1 passes only
            // when 1 is drawn, r = 2 fails. An event therefore gets one or two rules.
            for (int r = 0; r < 1 + below(2); ++r) {
                const int pre = below(numOfVariables);
                const int post = below(numOfVariables);
                description += std::string("If ") + (below(2) == 0 ? "not " : "") + "v" + std::to_string(pre) +
                               "\nthen " + (below(2) == 0 ? "not " : "") + "v" + std::to_string(post) + "\n";
            }
        }
        expectCurveCounts(load(description), 2 + below(20), 40, static_cast<std::uint32_t>(generator()), description);
    }
}

}  // namespace
}  // namespace tempora
