// validate() on plans with one fault each, the planner's own solutions, the solution text
// read back, and the timed search checked by validate() and by an exhaustive enumeration.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "PlannerTestSupport.h"
#include "tempora/plan/Plan.h"
#include "tempora/plan/PlanReader.h"
#include "tempora/plan/SolutionReport.h"
#include "tempora/plan/TimeStamps.h"
#include "tempora/plan/Validate.h"
#include "tempora/planner/SearchPlan.h"
#include "tempora/planner/TimedSearch.h"

namespace tempora {
namespace {

using testing::makeEvent;
using testing::makeInstance;
using testing::makeRule;

// Collects the codes of one severity. A multiset ignores the order in which validate() reports but
// still counts repeats, so the same finding given twice does not match an expected single one.
std::multiset<std::string> codesOf(const std::vector<Diagnostic>& findings, Severity severity) {
    std::multiset<std::string> codes;
    for (const Diagnostic& finding : findings) {
        if (finding.severity == severity) {
            codes.insert(std::string(codeText(finding.code)));
        }
    }
    return codes;
}

// Leaves shownState empty, so a plan built from these steps makes no claim about the states it
// reaches. The cases that need such a claim set it afterwards.
PlanStep step(std::uint32_t event, std::size_t rule, double time) {
    PlanStep s;
    s.event = EventId{event};
    s.rule = rule;
    s.time = time;
    return s;
}

// Reads the text from left to right: character i is variable i, so "01" is a false and b true. The
// string constructor of std::bitset reads the other way round. Variables beyond the end of the
// text keep their default.
SystemState stateOf(const std::string& bits) {
    SystemState state;
    for (std::size_t i = 0; i < bits.size(); ++i) {
        state.stateBitset[i] = bits[i] == '1';
    }
    return state;
}

// a, b, c; goal c. Chains: 0 = A [0, 10], B [10, 20]; 1 = E [10, 15]; 2 = C [12, 30]. E and C
// may not begin before A has occurred (they begin where A ends or later).
// A: then a. B: rule 0 then b; rule 1 if a then b. E: then c. C: if b then c.
TemporalInstance faultInstance() {
    // The lists of makeRule are, in order, required true, required false, made true and made
    // false, each holding positions in the name list. No variable is given as initially true, so
    // a, b and c have to be made true by steps.
    return makeInstance(
        {"a", "b", "c"},
        {makeEvent("A", 0, 10, {makeRule({}, {}, {0}, {})}),
         makeEvent("B", 10, 20, {makeRule({}, {}, {1}, {}), makeRule({0}, {}, {1}, {})}),
         makeEvent("E", 10, 15, {makeRule({}, {}, {2}, {})}), makeEvent("C", 12, 30, {makeRule({1}, {}, {2}, {})})},
        {2});
}

// These ids must follow the order of the makeEvent calls above: E comes before C.
constexpr std::uint32_t A = 0, B = 1, E = 2, C = 3;

// Sets only the steps; a case that needs a shown initial state or rounded times changes the
// returned plan.
Plan planOfSteps(std::vector<PlanStep> steps) {
    Plan plan;
    plan.steps = std::move(steps);
    return plan;
}

TEST(Validate, TheFaultInstancesPlainPlanIsClean) {
    const TemporalInstance instance = faultInstance();
    // The base for the broken plans below: A at 1 makes a true, B's rule 1 needs a and makes b
    // true, C needs b and makes c true. E may be left out because its interval runs to 15 and the
    // last step is at 13.
    const std::vector<Diagnostic> findings =
        validate(instance, planOfSteps({step(A, 0, 1), step(B, 1, 11), step(C, 0, 13)}));
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(findings.empty()) << findings.front().message;
}

TEST(Validate, EveryBrokenPlanGivesItsOneFinding) {
    struct Case {
        const char* what;
        std::function<Plan()> plan;
        // The three sets are compared in full: one that is left empty means that no finding of
        // that severity may appear.
        std::multiset<std::string> errors;
        std::multiset<std::string> warnings = {};
        std::multiset<std::string> notes = {};
    };
    const std::vector<Case> cases = {
        {"an event the instance does not have",
         [] {
             // The step with id 99 has no effect on the state, so the other three still make up
             // the base plan and give no further finding.
             return planOfSteps({step(A, 0, 1), step(99, 0, 5), step(B, 1, 11), step(C, 0, 13)});
         },
         {"unknown-event"}},
        {"a rule the event does not have (the state it shows is the one meant)",
         [] {
             Plan plan = planOfSteps({step(A, 0, 1), step(B, 7, 11), step(C, 0, 13)});
             // Rule 7 cannot be played, so the state shown, a and b true, is what the plan goes on
             // from. Without it b would stay false, and C's rule would no longer apply.
             plan.steps[1].shownState = stateOf("11");
             return plan;
         },
         {"unknown-rule"}},
        {"a rule shown that is none of the event's",
         [] {
             Plan plan = planOfSteps({step(A, 0, 1), step(B, NO_RULE, 11), step(C, 0, 13)});
             // NO_RULE marks a rule that was shown but matches none of the event's rules. Here too
             // the shown state supplies the b that C needs.
             plan.steps[1].shownState = stateOf("11");
             return plan;
         },
         {"unknown-rule"}},
        {"an event twice",
         [] {
             // The second A lies inside [0, 10] and after the first, so the repetition is the only
             // fault.
             return planOfSteps({step(A, 0, 1), step(A, 0, 2), step(B, 1, 11), step(C, 0, 13)});
         },
         {"repeated-event"}},
        // Chains follow one another in time: the event skipped has closed by the next step.
        {"a step that is not the next of its chain (A left out, B at A's end)",
         [] {
             // Two errors come from one omission: B is not the next of its chain, and A has closed
             // at 10 before C at 13. B uses rule 0 because rule 1 needs the a that A would have
             // set.
             return planOfSteps({step(B, 0, 10), step(C, 0, 13)});
         },
         {"chain-order", "missing-event"}},
        {"a step the chain selection does not allow (E before A, at A's end)",
         [] { return planOfSteps({step(E, 0, 10)}); },
         {"chain-blocked"}},
        {"time points that do not increase",
         [] {
             // Each time lies inside its own interval, so only the order is wrong. E is not
             // reported as missing: B stands at 15, exactly where E closes, and that is not yet
             // past it.
             return planOfSteps({step(A, 0, 1), step(B, 1, 15), step(C, 0, 14)});
         },
         {"time-order"}},
        {"equal time points",
         [] {
             // Time points must strictly increase; 13 followed by 13 is an error as well.
             return planOfSteps({step(A, 0, 1), step(B, 1, 13), step(C, 0, 13)});
         },
         {"time-order"}},
        {"a time point before its interval",
         [] {
             // C opens at 12. At 11.5 it still follows B at 11, which keeps the order intact.
             return planOfSteps({step(A, 0, 1), step(B, 1, 11), step(C, 0, 11.5)});
         },
         {"outside-interval"}},
        {"a time point after its interval",
         [] {
             // E closes at 15 but needs nothing and sets c, so the goal is reached without C,
             // which stays open until 30.
             return planOfSteps({step(A, 0, 1), step(B, 1, 11), step(E, 0, 15.5)});
         },
         {"outside-interval"}},
        {"an event left out after its interval closed (E by B at 16)",
         [] {
             // B at 16 is the first step past E's end at 15. C at 17 is past it too, but the
             // omission is reported once.
             return planOfSteps({step(A, 0, 1), step(B, 1, 16), step(C, 0, 17)});
         },
         {"missing-event"}},
        {"a state shown that is not the one reached",
         [] {
             Plan plan = planOfSteps({step(A, 0, 1), step(B, 1, 11), step(C, 0, 13)});
             // After B both a and b are true, while "01" claims b alone.
             plan.steps[1].shownState = stateOf("01");
             return plan;
         },
         {"state-mismatch"}},
        {"an initial state shown that is not the instance's",
         [] {
             Plan plan = planOfSteps({step(A, 0, 1), step(B, 1, 11), step(C, 0, 13)});
             // The text claims c is true at the start. The play still begins at the instance's own
             // state, so the three steps add no finding.
             plan.shownInitialState = stateOf("001");
             return plan;
         },
         {"state-mismatch"}},
        {"a final state without the goal",
         [] {
             // At 11 both E and C are still open, so leaving them out is allowed and only the goal
             // is missing.
             return planOfSteps({step(A, 0, 1), step(B, 1, 11)});
         },
         {"goal-not-reached"}},
        {"no steps, and the initial state without the goal", [] { return planOfSteps({}); }, {"goal-not-reached"}},
        {"a rule whose pre-conditions do not hold (a warning only)",
         [] {
             // C at 13 lacks b because B is not played, so it changes nothing. E at 14 then sets
             // c, which keeps the goal reached and leaves the warning alone.
             return planOfSteps({step(A, 0, 1), step(C, 0, 13), step(E, 0, 14)});
         },
         {},
         {"rule-not-applicable"}},
        {"a rule other than the random run's (a note only)",
         [] {
             // With a true both rules of B apply. Rule 0 is taken where the random run takes rule
             // 1; either one sets b, so the rest of the plan is unaffected.
             return planOfSteps({step(A, 0, 1), step(B, 0, 11), step(C, 0, 13)});
         },
         {},
         {},
         {"not-random-rule"}},
        {"two time points the text rounded to the same (a warning only)",
         [] {
             Plan plan = planOfSteps({step(A, 0, 1), step(B, 1, 13), step(C, 0, 13)});
             // The same times as in the case of equal time points, where they are an error. The
             // flag says that the text may have rounded them together, which lowers the finding to
             // a warning.
             plan.roundedTimes = true;
             return plan;
         },
         {},
         {"time-rounded"}},
    };
    const TemporalInstance instance = faultInstance();
    for (const Case& c : cases) {
        // Under this reading a plan may pick any rule of an event, which is why the choice of rule
        // 0 for B is reported as a note and not as an error.
        const std::vector<Diagnostic> findings = validate(instance, c.plan(), ValidationReading::any_rule);
        EXPECT_EQ(codesOf(findings, Severity::error), c.errors) << c.what;
        EXPECT_EQ(codesOf(findings, Severity::warning), c.warnings) << c.what;
        EXPECT_EQ(codesOf(findings, Severity::note), c.notes) << c.what;
        // Only errors make a plan invalid; the cases with just a warning or a note must still
        // count as valid.
        EXPECT_EQ(isValidPlan(findings), c.errors.empty()) << c.what;
        for (const Diagnostic& finding : findings) {
            EXPECT_TRUE(allowsSeverity(finding.code, finding.severity)) << c.what << ": " << codeText(finding.code);
        }
    }
}

TEST(Validate, FindingsNameTheStepEventTimeAndLine) {
    const TemporalInstance instance = faultInstance();
    Plan plan = planOfSteps({step(A, 0, 1), step(B, 1, 16), step(C, 0, 17)});
    plan.file = "p.txt";
    // Only the second step gets a line, so finding 42 again shows that the finding is tied to the
    // step that passed E's end. Messages count steps from 1: index 1 is "step 2".
    plan.steps[1].line = 42;
    const std::vector<Diagnostic> findings = validate(instance, plan);
    ASSERT_EQ(findings.size(), 1U);
    EXPECT_EQ(findings[0].file, "p.txt");
    EXPECT_EQ(findings[0].line, 42);
    EXPECT_EQ(findings[0].message,
              "step 2 (B at 16): E, whose interval [10, 15] closes before this time point, is not in the plan");
}

std::string examplePath(const char* name) { return std::string(TEMPORA_SOURCE_DIR) + "/examples/" + name; }

// A failed load marks the test as failed but still returns the instance, as ASSERT cannot be used
// in a function with a result.
TemporalInstance loadExample(const char* name) {
    TemporalInstance instance;
    EXPECT_TRUE(instance.load(LoadSource::file(examplePath(name))).loaded);
    return instance;
}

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
        Solution solution;
        ASSERT_EQ(searchPlan(instance, solution, SearchLimits{}, discardStream()).outcome, SearchOutcome::found);
        // Only the errors of the planner's plan are compared; warnings and notes are left open.
        const std::vector<Diagnostic> findings = validate(instance, planOf(solution));
        EXPECT_EQ(codesOf(findings, Severity::error), c.errors) << c.file;

        // The timed search finds a plan for every example, and it holds.
        const TimedSearchResult timed = searchTimedPlan(instance, SearchLimits{}, discardStream());
        // The plan is meaningful only for the outcome found, so the test stops here otherwise.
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
        // The plan is played again to get the states, which the text must show after each step.
        const std::vector<Step> replayed = playPlan(instance, timed.plan);
        for (std::size_t k = 0; k < timed.plan.steps.size(); ++k) {
            const PlanStep& read = reading.plan.steps[k];
            EXPECT_EQ(read.event, timed.plan.steps[k].event) << file;
            EXPECT_EQ(read.rule, timed.plan.steps[k].rule) << file;
            // The text prints time points as rounded decimals, so they come back close to the
            // original and not bit for bit.
            EXPECT_NEAR(read.time, timed.plan.steps[k].time, 1e-5) << file;
            ASSERT_TRUE(read.shownState.has_value());
            EXPECT_EQ(read.shownState->stateBitset, replayed[k].after.stateBitset) << file;
            // Lines from 1: the heading's two empty lines, three, the 16 state lines, a row.
            EXPECT_GT(read.line, 20) << file;
        }
        EXPECT_TRUE(isValidPlan(validate(instance, reading.plan))) << file;
    }
}

TEST(PlanReader, TextsThatHoldNoPlan) {
    const TemporalInstance instance = loadExample("lamp.txt");
    std::ostringstream good;
    printSolution(solutionOf(instance, searchTimedPlan(instance, SearchLimits{}, discardStream()).plan), good);
    // The cut and altered cases are made from this valid text. "point 1" has seven characters, so
    // continuing at its position + 7 keeps the line break and everything after it behind the new
    // "point soon".
    const std::string text = good.str();
    struct Case {
        const char* what;
        std::string text;
        const char* code;
        // Counted from 1; 0 means that the line is not checked for this case.
        int line;
    };
    const std::vector<Case> cases = {
        {"an empty file", "", "not-a-plan", 0},
        {"no solution", "Goal is not accomplishable. No solution found:\n\n", "no-plan", 1},
        {"a description instead", "Variables: a\nGoal: a\n", "not-a-plan", 1},
        {"cut inside the initial state", text.substr(0, text.find("lamp\t= 0")), "not-a-plan", 8},
        {"a time point that is no number",
         text.substr(0, text.find("point 1\n")) + "point soon" + text.substr(text.find("point 1\n") + 7), "not-a-plan",
         24},
        {"cut before the goal line", text.substr(0, text.find("*************")), "not-a-plan", 0},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.text);
        const PlanReading reading = readSolutionText(instance, in, "p.txt");
        EXPECT_FALSE(reading.isPlan) << c.what;
        // Reading stops with a single diagnostic, and there has to be one before it is indexed
        // below.
        ASSERT_EQ(reading.diagnostics.size(), 1U) << c.what;
        EXPECT_EQ(codeText(reading.diagnostics[0].code), c.code) << c.what;
        if (c.line != 0) {
            EXPECT_EQ(reading.diagnostics[0].line, c.line) << c.what << ": " << reading.diagnostics[0].message;
        }
    }
}

TEST(PlanReader, EventsAndRulesByWhatTheTextShows) {
    // Two events named T, the second with the rule shown; a rule the instance does not have.
    const TemporalInstance instance = makeInstance(
        {"a", "b"},
        {makeEvent("T", 0, 10, {makeRule({}, {}, {1}, {})}), makeEvent("T", 0, 10, {makeRule({}, {}, {0}, {})})}, {0});
    // Plays the second T, which makes a true. Name and interval are the same for both events, so
    // the reader can tell them apart only by the rule shown: the first T makes b true.
    Plan plan = planOfSteps({step(1, 0, 1)});
    std::ostringstream text;
    printSolution(solutionOf(instance, plan), text);
    std::string shown = text.str();
    std::istringstream in(shown);
    PlanReading reading = readSolutionText(instance, in, "p.txt");
    ASSERT_TRUE(reading.isPlan);
    ASSERT_EQ(reading.plan.steps.size(), 1U);
    EXPECT_EQ(reading.plan.steps[0].event, EventId{1});
    EXPECT_EQ(reading.plan.steps[0].rule, 0U);

    // The rule text changed to "a, not b": no rule of either T.
    const std::string from = "\t\ta,\n";
    // The text still has the form of a plan after this change. The reader therefore accepts it and
    // records NO_RULE, and it is validate() that turns this into the error.
    shown.replace(shown.find(from), from.size(), "\t\ta,not b,\n");
    std::istringstream changed(shown);
    reading = readSolutionText(instance, changed, "p.txt");
    ASSERT_TRUE(reading.isPlan);
    EXPECT_EQ(reading.plan.steps[0].rule, NO_RULE);
    EXPECT_EQ(codesOf(validate(instance, reading.plan), Severity::error), std::multiset<std::string>{"unknown-rule"});
}

// Small instances from a seeded generator: 2 or 3 variables, 1 to `maxEvents` events with
// whole-number intervals in [0, 12] and one or two rules each.
TemporalInstance generatedInstance(std::mt19937& generator, int maxEvents) {
    auto below = [&generator](int n) { return static_cast<int>(generator() % static_cast<unsigned>(n)); };
    const int numOfVariables = 2 + below(2);
    std::vector<std::string> names;
    for (int v = 0; v < numOfVariables; ++v) {
        names.push_back(std::string(1, static_cast<char>('p' + v)));
    }
    // Draws once for each variable: 0 puts it in the first list, 1 in the second, 2 and 3 in
    // neither. A variable is thus never demanded both true and false, and either list may stay
    // empty.
    auto someIds = [&](testing::Ids& positive, testing::Ids& negative) {
        for (int v = 0; v < numOfVariables; ++v) {
            const int pick = below(4);
            if (pick == 0) {
                positive.push_back(static_cast<std::uint16_t>(v));
            } else if (pick == 1) {
                negative.push_back(static_cast<std::uint16_t>(v));
            }
        }
    };
    std::vector<Event> events;
    const int numOfEvents = 1 + below(maxEvents);
    for (int e = 0; e < numOfEvents; ++e) {
        const int earliest = below(10);
        // The latest time is 1 to 4 after the earliest, so no interval has zero width, which the
        // timed search would refuse.
        const int latest = earliest + 1 + below(4);
        std::vector<CausalRule> rules;
        // The number of rules is drawn once, before the loop counts down.
        for (int r = 1 + below(2); r > 0; --r) {
            testing::Ids prePositive, preNegative, postPositive, postNegative;
            someIds(prePositive, preNegative);
            someIds(postPositive, postNegative);
            rules.push_back(makeRule(prePositive, preNegative, postPositive, postNegative));
        }
        events.push_back(makeEvent(std::string(1, static_cast<char>('A' + e)), earliest, latest, rules));
    }
    // Sorted before the instance is built, since an event's id is its position in this list. The
    // stable sort keeps events that compare equal in the order they were generated.
    std::stable_sort(events.begin(), events.end(), EventOrder());
    testing::Ids goalPositive, goalNegative, initiallyTrue, unused;
    someIds(goalPositive, goalNegative);
    // The initial state needs only the variables that are true, so the second list is dropped.
    someIds(initiallyTrue, unused);
    return makeInstance(names, events, goalPositive, goalNegative, initiallyTrue);
}

// Whether some plan passes validate(): every order of every subset of the events, with every
// choice of rules or none, each step at its earliest time after the previous one (a later time
// point never makes a plan valid that the earliest one does not).
bool someTimedPlanExists(const TemporalInstance& instance) {
    const std::size_t n = instance.vectOfEvents.size();
    Plan plan;
    std::vector<bool> used(n, false);
    // Goes depth first through the plans: test the current one, then append each unused event with
    // each choice of rule. It is a std::function so that the lambda can call itself by name.
    std::function<bool()> extend = [&]() -> bool {
        // Stamping writes the times into the plan, so it is done on a copy; the shared plan keeps
        // its placeholder times of 0. The first call tests the empty plan, which passes when the
        // goal holds initially.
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
            // Runs one past the last rule: with two rules, r = 0 and 1 name them and r = 2 stands
            // for the event occurring without a rule.
            for (std::size_t r = 0; r <= numOfRules; ++r) {
                plan.steps.push_back(step(e, r == numOfRules ? NO_RULE_APPLIED : r, 0.0));
                Plan prefix = plan;
                // A prefix that cannot be stamped cannot be extended into a plan.
                if (stampEarliestTimes(instance, prefix) && extend()) {
                    return true;
                }
                // Takes the step back before the next choice is tried. Once all choices are done,
                // the event is released so that it can stand at a later position.
                plan.steps.pop_back();
            }
            used[e] = false;
        }
        return false;
    };
    return extend();
}

TEST(TimedSearch, EveryPlanValidatesOnGeneratedInstances) {
    std::mt19937 generator(2024);
    int found = 0;
    for (int k = 0; k < 4000; ++k) {
        const TemporalInstance instance = generatedInstance(generator, 6);
        const TimedSearchResult result = searchTimedPlan(instance, SearchLimits{}, discardStream());
        // The generator makes no interval of zero width, so this outcome would mean that a usable
        // instance was refused.
        ASSERT_NE(result.outcome, SearchOutcome::inconsistent_intervals);
        if (result.outcome == SearchOutcome::found) {
            ++found;
            const std::vector<Diagnostic> findings = validate(instance, result.plan);
            // An invalid plan has at least one finding, so front() is there to read when the
            // message is needed.
            ASSERT_TRUE(isValidPlan(findings)) << "instance " << k << ": " << findings.front().message;
        }
    }
    // Both verdicts are common among these instances.
    EXPECT_GT(found, 400);
    EXPECT_LT(found, 3600);
}

TEST(TimedSearch, NoPlanFoundMeansNoneExists) {
    std::mt19937 generator(7);
    int none = 0;
    for (int k = 0; k < 1500; ++k) {
        // Four events at most, because the enumeration grows fast: with two rules each there are
        // three choices per event and up to 1 + 12 + 108 + 648 + 1944 = 2713 plans. Six events
        // would give 524880 for the full orders alone.
        const TemporalInstance instance = generatedInstance(generator, 4);
        const TimedSearchResult result = searchTimedPlan(instance, SearchLimits{}, discardStream());
        const bool exists = someTimedPlanExists(instance);
        // Compared in both directions: a plan the search misses fails here, and so does one it
        // reports that the enumeration cannot confirm.
        ASSERT_EQ(result.outcome == SearchOutcome::found, exists) << "instance " << k;
        none += exists ? 0 : 1;
    }
    // Makes sure that the claim in the test's name was put to use on more than 100 instances
    // without a plan.
    EXPECT_GT(none, 100);
}

TEST(TimedSearch, NodeLimitAndRefusedIntervals) {
    const TemporalInstance instance = loadExample("coffee_machine.txt");
    SearchLimits limits;
    // Two nodes are too few for this example. The search must say that it hit the limit and not
    // that there is no solution.
    limits.maxStoredNodes = 2;
    EXPECT_EQ(searchTimedPlan(instance, limits, discardStream()).outcome, SearchOutcome::limit_reached);

    // The interval [5, 5] has no width. It is refused with a message naming the event, and the
    // outcome is kept apart from an ordinary search without success.
    const TemporalInstance refused = makeInstance({"a"}, {makeEvent("X", 5, 5, {CausalRule{}})}, {0});
    std::ostringstream out;
    EXPECT_EQ(searchTimedPlan(refused, SearchLimits{}, out).outcome, SearchOutcome::inconsistent_intervals);
    EXPECT_EQ(out.str(), "Event X: Inconsistent time interval information\nNo solution found!\n");
}

// A node keeps the earliest time it was reached at. P [0, 10] and R [8, 10] stand in two
// chains: P then R reaches {P, R} at 8, R then P just after 8. The search goes layer by layer,
// so that every node is expanded once, with the earliest of its arrivals; the goal (q) is out
// of reach, so the whole space is expanded.
TEST(TimedSearch, ANodeIsExpandedOnceAtItsEarliestArrival) {
    // No rule sets q, so the goal cannot end the search early and the counts below cover the whole
    // space.
    const TemporalInstance instance = makeInstance(
        {"p", "r", "q"},
        {makeEvent("P", 0, 10, {makeRule({}, {}, {0}, {})}), makeEvent("R", 8, 10, {makeRule({}, {}, {1}, {})})}, {2});
    const TimedSearchResult result = searchTimedPlan(instance, SearchLimits{}, discardStream());
    EXPECT_EQ(result.outcome, SearchOutcome::no_solution);
    // The four nodes are the start, {P}, {R} and {P, R}. The last is reached by two orders but
    // stored once, and four expansions show that the later arrival does not cause a second one.
    EXPECT_EQ(result.nodesStored, 4U);
    EXPECT_EQ(result.expansions, 4U);
}

}  // namespace
}  // namespace tempora
