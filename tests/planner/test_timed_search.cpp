// The timed search: its plans hold (validate() on generated instances) and it finds one
// wherever an exhaustive enumeration does; the examples' plans of both searches checked by
// validate() and read back from their solution text.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Examples.h"
#include "GeneratedInstances.h"
#include "InstanceBuilders.h"
#include "PlanBuilders.h"
#include "tempora/plan/Plan.h"
#include "tempora/plan/PlanReader.h"
#include "tempora/plan/SolutionReport.h"
#include "tempora/plan/TimeStamps.h"
#include "tempora/plan/Validate.h"
#include "tempora/planner/SearchPlan.h"
#include "tempora/planner/TimedSearch.h"

namespace tempora {
namespace {

using testing::codesOf;
using testing::loadExample;
using testing::makeEvent;
using testing::makeInstance;
using testing::makeRule;
using testing::step;

// The planner stamps time points back from each event's end: they are never compared with an
// event's start, and events whose interval closes before the last step are not in the plan.
TEST(Validate, ThePlannersSolutionsOfTheExamples) {
    struct Case {
        const char* file;
        std::multiset<std::string> errors;
    };
    const std::vector<Case> cases = {
        {"lamp.txt", {}},
        {"coffee_machine.txt", {}},
        {"traffic_light.txt", {}},
        // closeValve [3, 7] is left out, and stopPump is stamped at 8.9.
        {"pump_station.txt", {"missing-event"}},
    };
    for (const Case& c : cases) {
        const TemporalInstance instance = loadExample(c.file);
        const SearchResult searched = searchPlan(instance, SearchLimits{}, discardStream());
        ASSERT_EQ(searched.outcome, SearchOutcome::found);
        const std::vector<Diagnostic> findings = validate(instance, searched.plan);
        EXPECT_EQ(codesOf(findings, Severity::error), c.errors) << c.file;

        // The timed search finds a plan for every example, and it holds.
        const TimedSearchResult timed = searchTimedPlan(instance, SearchLimits{}, discardStream());
        ASSERT_EQ(timed.outcome, SearchOutcome::found) << c.file;
        EXPECT_TRUE(isValidPlan(validate(instance, timed.plan))) << c.file;
    }
}

// The solution text of a plan reads back into the same plan, states and lines included.
TEST(PlanReader, TheSolutionTextReadsBackIntoItsPlan) {
    for (const char* file : {"lamp.txt", "coffee_machine.txt", "traffic_light.txt", "pump_station.txt"}) {
        const TemporalInstance instance = loadExample(file);
        const TimedSearchResult timed = searchTimedPlan(instance, SearchLimits{}, discardStream());
        std::ostringstream text;
        printSolution(solutionOf(instance, timed.plan), text);
        std::istringstream in(text.str());
        const PlanReading reading = readSolutionText(instance, in, "plan.txt");
        ASSERT_TRUE(reading.isPlan) << file;
        EXPECT_TRUE(reading.diagnostics.empty()) << file;
        ASSERT_EQ(reading.plan.steps.size(), timed.plan.steps.size()) << file;
        const std::vector<Step> replayed = playPlan(instance, timed.plan);
        for (std::size_t k = 0; k < timed.plan.steps.size(); ++k) {
            const PlanStep& read = reading.plan.steps[k];
            EXPECT_EQ(read.event, timed.plan.steps[k].event) << file;
            EXPECT_EQ(read.rule, timed.plan.steps[k].rule) << file;
            EXPECT_NEAR(read.time, timed.plan.steps[k].time, 1e-5) << file;
            ASSERT_TRUE(read.shownState.has_value());
            EXPECT_EQ(read.shownState->stateBitset, replayed[k].after.stateBitset) << file;
            // Lines from 1: the heading's two empty lines, three, the 16 state lines, a row.
            EXPECT_GT(read.line, 20) << file;
        }
        EXPECT_TRUE(isValidPlan(validate(instance, reading.plan))) << file;
    }
}

// Whether some plan passes validate(): every order of every subset of the events, with every
// choice of rules or none, each step at its earliest time after the previous one (a later time
// point never makes a plan valid that the earliest one does not).
bool someTimedPlanExists(const TemporalInstance& instance) {
    const std::size_t n = instance.vectOfEvents.size();
    Plan plan;
    std::vector<bool> used(n, false);
    std::function<bool()> extend = [&]() -> bool {
        Plan stamped = plan;
        if (stampEarliestTimes(instance, stamped) && isValidPlan(validate(instance, stamped))) {
            return true;
        }
        for (std::uint32_t e = 0; e < n; ++e) {
            if (used[e]) {
                continue;
            }
            used[e] = true;
            const std::size_t numOfRules = instance.vectOfEvents[e].vectOfCausalRules.size();
            for (std::size_t r = 0; r <= numOfRules; ++r) {
                plan.steps.push_back(step(e, r == numOfRules ? NO_RULE_APPLIED : r, 0.0));
                Plan prefix = plan;
                // A prefix that cannot be stamped cannot be extended into a plan.
                if (stampEarliestTimes(instance, prefix) && extend()) {
                    return true;
                }
                plan.steps.pop_back();
            }
            used[e] = false;
        }
        return false;
    };
    return extend();
}

TEST(TimedSearch, EveryPlanValidatesOnGeneratedInstances) {
    int found = 0;
    for (std::uint32_t seed = 0; seed < 4000; ++seed) {
        testing::Draws draws(seed);
        const TemporalInstance instance = testing::generateInstance(draws, testing::Family::small);
        const TimedSearchResult result = searchTimedPlan(instance, SearchLimits{}, discardStream());
        ASSERT_NE(result.outcome, SearchOutcome::inconsistent_intervals);
        if (result.outcome == SearchOutcome::found) {
            ++found;
            const std::vector<Diagnostic> findings = validate(instance, result.plan);
            ASSERT_TRUE(isValidPlan(findings)) << "the instance of seed " << seed << ": " << findings.front().message;
        }
    }
    // Both verdicts are common among these instances.
    EXPECT_GT(found, 400);
    EXPECT_LT(found, 3600);
}

// Instances of up to four events, so that trying every plan stays quick.
TEST(TimedSearch, NoPlanFoundMeansNoneExists) {
    int tried = 0;
    int none = 0;
    for (std::uint32_t seed = 100000; tried < 1500; ++seed) {
        testing::Draws draws(seed);
        const TemporalInstance instance = testing::generateInstance(draws, testing::Family::small);
        if (instance.vectOfEvents.size() > 4) {
            continue;
        }
        ++tried;
        const TimedSearchResult result = searchTimedPlan(instance, SearchLimits{}, discardStream());
        const bool exists = someTimedPlanExists(instance);
        ASSERT_EQ(result.outcome == SearchOutcome::found, exists) << "the instance of seed " << seed;
        none += exists ? 0 : 1;
    }
    EXPECT_GT(none, 100);
}

TEST(TimedSearch, NodeLimitAndRefusedIntervals) {
    const TemporalInstance instance = loadExample("coffee_machine.txt");
    SearchLimits limits;
    limits.maxStoredNodes = 2;
    EXPECT_EQ(searchTimedPlan(instance, limits, discardStream()).outcome, SearchOutcome::limit_reached);

    // An interval that ends before it begins is refused; one of a single point is an event at
    // a fixed time, as in a run.
    const TemporalInstance refused = makeInstance({"a"}, {makeEvent("X", 5, 4, {CausalRule{}})}, {0});
    std::ostringstream out;
    EXPECT_EQ(searchTimedPlan(refused, SearchLimits{}, out).outcome, SearchOutcome::inconsistent_intervals);
    EXPECT_EQ(out.str(), "Event X: Inconsistent time interval information\nNo solution found!\n");
    CausalRule makesA;
    makesA.postConditions.positiveVarBitset.set(0);
    const TemporalInstance fixed = makeInstance({"a"}, {makeEvent("X", 5, 5, {makesA})}, {0});
    const TimedSearchResult atFive = searchTimedPlan(fixed, SearchLimits{}, discardStream());
    ASSERT_EQ(atFive.outcome, SearchOutcome::found);
    ASSERT_EQ(atFive.plan.steps.size(), 1u);
    EXPECT_EQ(atFive.plan.steps[0].time, 5.0);
    EXPECT_TRUE(isValidPlan(validate(fixed, atFive.plan, ValidationReading::run)));
    // Two events at one fixed time cannot both occur in a run: no plan.
    const TemporalInstance shared =
        makeInstance({"a"}, {makeEvent("X", 5, 5, {makesA}), makeEvent("Y", 5, 5, {makesA})}, {0});
    EXPECT_EQ(searchTimedPlan(shared, SearchLimits{}, discardStream()).outcome, SearchOutcome::not_found);
}

// 0.3 and 0.30000000000000004 are neighbouring numbers: the step just after the second is
// stamped at the next number after it, and the plan found validates as a run.
TEST(TimedSearch, AStepJustAfterANeighbouringNumberStaysAfterIt) {
    const TemporalInstance instance = testing::instanceOfText(
        "Variables: a, b\nInitial State: not a, not b\nGoal: b\n"
        "Event e happens between 0.30000000000000004 and 8\nthen a\n"
        "Event f happens between 0.3 and 8\nIf a\nthen b\n");
    const TimedSearchResult result = searchTimedPlan(instance, SearchLimits{}, discardStream());
    ASSERT_EQ(result.outcome, SearchOutcome::found);
    ASSERT_EQ(result.plan.steps.size(), 2u);
    EXPECT_LT(result.plan.steps[0].time, result.plan.steps[1].time);
    EXPECT_TRUE(isValidPlan(validate(instance, result.plan)));
}

// Four events must follow one another, the last by 0.30000000000000004 (two numbers after
// 0.3, where the other three begin): exact time points hold the order, numbers of double
// precision do not. The search says it cannot decide, with no plan, rather than a plan that is
// no run.
TEST(TimedSearch, AnOrderTheNumbersCannotHoldIsUndecided) {
    const TemporalInstance instance = testing::instanceOfText(
        "Variables: a, b, c, d\nInitial State: not a, not b, not c, not d\nGoal: d\n"
        "Event p happens between 0.3 and 8\nthen a\n"
        "Event q happens between 0.3 and 8\nIf a\nthen b\n"
        "Event r happens between 0.3 and 8\nIf b\nthen c\n"
        "Event s happens between 0.3 and 0.30000000000000004\nIf c\nthen d\n");
    const TimedSearchResult result = searchTimedPlan(instance, SearchLimits{}, discardStream());
    EXPECT_EQ(result.outcome, SearchOutcome::limit_reached);
    EXPECT_TRUE(result.timePointsTooClose);
    EXPECT_TRUE(result.plan.steps.empty());

    // Here the numbers hold the steps, but the second lands on the end of y, which a run then
    // needs before it: the plan is a run, or there is none and the search is undecided.
    const TemporalInstance closing = testing::instanceOfText(
        "Variables: a, b, d\nInitial State: not a, not b, not d\nGoal: d\n"
        "Event y happens between 0.3 and 0.30000000000000004\nthen a\n"
        "Event p happens between 0.3 and 8\nthen a\n"
        "Event q happens between 0.3 and 8\nIf a\nthen b\n"
        "Event r happens between 0.3 and 8\nIf b\nthen d\n");
    const TimedSearchResult closed = searchTimedPlan(closing, SearchLimits{}, discardStream());
    if (closed.outcome == SearchOutcome::found) {
        EXPECT_TRUE(isValidPlan(validate(closing, closed.plan)));
    } else {
        EXPECT_EQ(closed.outcome, SearchOutcome::limit_reached);
        EXPECT_TRUE(closed.timePointsTooClose);
        EXPECT_TRUE(closed.plan.steps.empty());
    }
}

// A node keeps the earliest time it was reached at. P [0, 10] and R [8, 10] stand in two
// chains: P then R reaches {P, R} at 8, R then P just after 8. The search goes layer by layer,
// so that every node is expanded once, with the earliest of its arrivals; the goal (q) is out
// of reach, so the whole space is expanded.
TEST(TimedSearch, ANodeIsExpandedOnceAtItsEarliestArrival) {
    const TemporalInstance instance = makeInstance(
        {"p", "r", "q"},
        {makeEvent("P", 0, 10, {makeRule({}, {}, {0}, {})}), makeEvent("R", 8, 10, {makeRule({}, {}, {1}, {})})}, {2});
    const TimedSearchResult result = searchTimedPlan(instance, SearchLimits{}, discardStream());
    EXPECT_EQ(result.outcome, SearchOutcome::not_found);
    EXPECT_EQ(result.nodesStored, 4U);
    EXPECT_EQ(result.expansions, 4U);
}

}  // namespace
}  // namespace tempora
