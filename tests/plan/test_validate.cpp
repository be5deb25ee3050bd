// validate() on plans with one fault each, and the solution text read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Examples.h"
#include "GeneratedInstances.h"
#include "InstanceBuilders.h"
#include "PlanBuilders.h"
#include "tempora/plan/EventChains.h"
#include "tempora/plan/Plan.h"
#include "tempora/plan/PlanReader.h"
#include "tempora/plan/SolutionReport.h"
#include "tempora/plan/Validate.h"

namespace tempora {
namespace {

using testing::codesOf;
using testing::loadExample;
using testing::makeEvent;
using testing::makeInstance;
using testing::makeRule;
using testing::planOfSteps;
using testing::step;

// Character i of the text goes to bit i, so the leftmost character is variable 0: with the
// variables a, b, c, "01" sets b alone and "001" sets c alone.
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
    // An event's id is its place in this list, and the constants below repeat that order. The
    // chains follow from first fit: B begins at 10, where A ends, and joins A; E overlaps B and
    // opens chain 1; C begins at 12, before both B and E end, and opens chain 2.
    return makeInstance(
        {"a", "b", "c"},
        {makeEvent("A", 0, 10, {makeRule({}, {}, {0}, {})}),
         makeEvent("B", 10, 20, {makeRule({}, {}, {1}, {}), makeRule({0}, {}, {1}, {})}),
         makeEvent("E", 10, 15, {makeRule({}, {}, {2}, {})}), makeEvent("C", 12, 30, {makeRule({1}, {}, {2}, {})})},
        {2});
}

// Ids into faultInstance(), to be changed together with the order of its events.
constexpr std::uint32_t A = 0, B = 1, E = 2, C = 3;

// The rows of the next test mostly alter this plan, so it has to give no finding itself. E may be
// missing from it because the last step, at 13, comes before E closes at 15.
TEST(Validate, TheFaultInstancesPlainPlanIsClean) {
    const TemporalInstance instance = faultInstance();
    const std::vector<Diagnostic> findings =
        validate(instance, planOfSteps({step(A, 0, 1), step(B, 1, 11), step(C, 0, 13)}));
    // The message is evaluated only when the expectation fails, so front() is not reached on an
    // empty vector.
    EXPECT_TRUE(findings.empty()) << findings.front().message;
}

TEST(Validate, EveryBrokenPlanGivesItsOneFinding) {
    struct Case {
        const char* what;
        std::function<Plan()> plan;
        std::multiset<std::string> errors;
        std::multiset<std::string> warnings = {};
        std::multiset<std::string> notes = {};
    };
    const std::vector<Case> cases = {
        {"an event the instance does not have",
         [] {
             return planOfSteps({step(A, 0, 1), step(99, 0, 5), step(B, 1, 11), step(C, 0, 13)});
         },
         {"unknown-event"}},
        {"a rule the event does not have (the state it shows is the one meant)",
         [] {
             Plan plan = planOfSteps({step(A, 0, 1), step(B, 7, 11), step(C, 0, 13)});
             plan.steps[1].shownState = stateOf("11");
             return plan;
         },
         {"unknown-rule"}},
        {"a rule shown that is none of the event's",
         [] {
             Plan plan = planOfSteps({step(A, 0, 1), step(B, NO_RULE, 11), step(C, 0, 13)});
             plan.steps[1].shownState = stateOf("11");
             return plan;
         },
         {"unknown-rule"}},
        {"an event twice",
         [] {
             return planOfSteps({step(A, 0, 1), step(A, 0, 2), step(B, 1, 11), step(C, 0, 13)});
         },
         {"repeated-event"}},
        // Chains follow one another in time: the event skipped has closed by the next step.
        {"a step that is not the next of its chain (A left out, B at A's end)",
         [] {
             return planOfSteps({step(B, 0, 10), step(C, 0, 13)});
         },
         {"chain-order"},
         {"missing-event"}},
        {"a step the chain selection does not allow (E before A, at A's end)",
         [] { return planOfSteps({step(E, 0, 10)}); },
         {"chain-blocked"}},
        {"time points that do not increase",
         [] {
             return planOfSteps({step(A, 0, 1), step(B, 1, 15), step(C, 0, 14)});
         },
         {"time-order"}},
        {"equal time points",
         [] {
             return planOfSteps({step(A, 0, 1), step(B, 1, 13), step(C, 0, 13)});
         },
         {"time-order"}},
        {"a time point before its interval",
         [] {
             return planOfSteps({step(A, 0, 1), step(B, 1, 11), step(C, 0, 11.5)});
         },
         {"outside-interval"}},
        {"a time point after its interval",
         [] {
             return planOfSteps({step(A, 0, 1), step(B, 1, 11), step(E, 0, 15.5)});
         },
         {"outside-interval"}},
        {"an event left out after its interval closed (E by B at 16)",
         [] {
             return planOfSteps({step(A, 0, 1), step(B, 1, 16), step(C, 0, 17)});
         },
         {},
         {"missing-event"}},
        {"a state shown that is not the one reached",
         [] {
             Plan plan = planOfSteps({step(A, 0, 1), step(B, 1, 11), step(C, 0, 13)});
             plan.steps[1].shownState = stateOf("01");
             return plan;
         },
         {"state-mismatch"}},
        {"an initial state shown that is not the instance's",
         [] {
             Plan plan = planOfSteps({step(A, 0, 1), step(B, 1, 11), step(C, 0, 13)});
             plan.shownInitialState = stateOf("001");
             return plan;
         },
         {"state-mismatch"}},
        {"a final state without the goal",
         [] {
             return planOfSteps({step(A, 0, 1), step(B, 1, 11)});
         },
         {"goal-not-reached"}},
        {"no steps, and the initial state without the goal", [] { return planOfSteps({}); }, {"goal-not-reached"}},
        {"a rule whose pre-conditions do not hold (a warning only)",
         [] {
             return planOfSteps({step(A, 0, 1), step(C, 0, 13), step(E, 0, 14)});
         },
         {},
         {"rule-not-applicable"}},
        {"a rule other than the random run's (a note only)",
         [] {
             return planOfSteps({step(A, 0, 1), step(B, 0, 11), step(C, 0, 13)});
         },
         {},
         {},
         {"not-random-rule"}},
        {"two time points the text rounded to the same (a warning only)",
         [] {
             Plan plan = planOfSteps({step(A, 0, 1), step(B, 1, 13), step(C, 0, 13)});
             plan.roundedTimes = true;
             return plan;
         },
         {},
         {"time-rounded"}},
    };
    const TemporalInstance instance = faultInstance();
    for (const Case& c : cases) {
        const std::vector<Diagnostic> findings = validate(instance, c.plan(), ValidationReading::any_rule);
        EXPECT_EQ(codesOf(findings, Severity::error), c.errors) << c.what;
        EXPECT_EQ(codesOf(findings, Severity::warning), c.warnings) << c.what;
        EXPECT_EQ(codesOf(findings, Severity::note), c.notes) << c.what;
        EXPECT_EQ(isValidPlan(findings), c.errors.empty()) << c.what;
        for (const Diagnostic& finding : findings) {
            EXPECT_TRUE(allowsSeverity(finding.code, finding.severity)) << c.what << ": " << codeText(finding.code);
        }
    }
}

// Plans of the fault instance asked properties (a = 1, b = 2, c = 4 as masks), in both
// readings: the first state that meets an avoided condition is an error of its own at its
// step, whatever comes after it, and the final state must meet one of the goals.
TEST(Validate, AvoidedStatesAndGoalsOfAProperty) {
    struct Case {
        const char* what;
        std::vector<ConditionMasks> goals;
        std::vector<ConditionMasks> avoided;
        std::vector<PlanStep> steps;
        std::multiset<std::string> errors;
        std::string message = {};  // the one avoided-state or goal-not-reached finding's, when given
    };
    const std::vector<PlanStep> plain = {step(A, 0, 1), step(B, 1, 11), step(C, 0, 13)};
    const std::vector<PlanStep> byE = {step(A, 0, 1), step(E, 0, 14)};
    const std::vector<PlanStep> toB = {step(A, 0, 1), step(B, 1, 11)};
    const std::vector<Case> cases = {
        {"nothing avoided", {}, {}, plain, {}},
        {"b met after the second step",
         {},
         {{2, 0}},
         plain,
         {"avoided-state"},
         "step 2 (B at 11): the state reached meets the avoided condition b"},
        {"a and not b met after the first step",
         {},
         {{1, 2}},
         plain,
         {"avoided-state"},
         "step 1 (A at 1): the state reached meets the avoided condition a, not b"},
        {"the final state meets the goal and an avoided condition",
         {},
         {{4, 0}},
         plain,
         {"avoided-state"},
         "step 3 (C at 13): the state reached meets the avoided condition c"},
        {"the initial state, and the states after it, met only once",
         {},
         {{0, 4}},
         plain,
         {"avoided-state"},
         "the initial state meets the avoided condition not c"},
        {"the first of two conditions the state meets",
         {},
         {{4, 0}, {2, 0}},
         plain,
         {"avoided-state"},
         "step 2 (B at 11): the state reached meets the avoided condition b"},
        {"a plan that keeps away from b", {}, {{2, 0}}, byE, {}},
        {"a goal other than the file's", {{2, 0}}, {}, toB, {}},
        {"goals as a disjunction", {{4, 0}, {2, 0}}, {}, toB, {}},
        {"none of the goals",
         {{4, 0}, {0, 1}},
         {},
         toB,
         {"goal-not-reached"},
         "the final state satisfies none of the goals: c is false; a is true"},
        {"an avoided state and no goal", {{4, 0}}, {{1, 0}}, toB, {"avoided-state", "goal-not-reached"}},
    };
    const TemporalInstance instance = faultInstance();
    for (const ValidationReading reading : {ValidationReading::run, ValidationReading::any_rule}) {
        for (const Case& c : cases) {
            Plan plan = planOfSteps(c.steps);
            plan.initialStateLine = 3;
            for (std::size_t k = 0; k < plan.steps.size(); ++k) {
                plan.steps[k].line = 5 + static_cast<int>(k);
            }
            const std::vector<Diagnostic> findings =
                validate(instance, plan, reading, Property::of(instance, c.goals, c.avoided));
            EXPECT_EQ(codesOf(findings, Severity::error), c.errors) << c.what << " " << readingText(reading);
            EXPECT_TRUE(codesOf(findings, Severity::warning).empty()) << c.what << " " << readingText(reading);
            if (!c.message.empty()) {
                ASSERT_EQ(findings.size(), 1U) << c.what;
                EXPECT_EQ(findings[0].message, c.message) << c.what;
                // A step's finding at its line, the final state's at the last step's.
                int line = plan.initialStateLine;
                if (c.message.rfind("step ", 0) == 0) {
                    line = plan.steps[static_cast<std::size_t>(c.message[5] - '1')].line;
                } else if (c.message.rfind("the final state", 0) == 0) {
                    line = plan.steps.back().line;
                }
                EXPECT_EQ(findings[0].line, line) << c.what;
            }
        }
    }
    // The file's goal asked as a property gives the findings of validate without one.
    for (const std::vector<PlanStep>& steps : {plain, byE, toB, std::vector<PlanStep>{}}) {
        const Plan plan = planOfSteps(steps);
        for (const ValidationReading reading : {ValidationReading::run, ValidationReading::any_rule}) {
            const std::vector<Diagnostic> asked = validate(instance, plan, reading, Property::ofGoal(instance));
            const std::vector<Diagnostic> plainFindings = validate(instance, plan, reading);
            ASSERT_EQ(asked.size(), plainFindings.size());
            for (std::size_t i = 0; i < asked.size(); ++i) {
                EXPECT_EQ(asked[i].message, plainFindings[i].message);
            }
        }
    }
}

TEST(Validate, FindingsNameTheStepEventTimeAndLine) {
    const TemporalInstance instance = faultInstance();
    // E's interval ends at 15 and B comes at 16, so the finding belongs to the second step.
    Plan plan = planOfSteps({step(A, 0, 1), step(B, 1, 16), step(C, 0, 17)});
    plan.file = "p.txt";
    plan.steps[1].line = 42;
    const std::vector<Diagnostic> findings = validate(instance, plan);
    // An assertion, not an expectation, because the lines below index the first finding.
    ASSERT_EQ(findings.size(), 1U);
    EXPECT_EQ(findings[0].file, "p.txt");
    EXPECT_EQ(findings[0].line, 42);
    EXPECT_EQ(findings[0].message,
              "step 2 (B at 16): E, whose interval [10, 15] closes before this time point, is not in the plan");
}

// A step out of its chain's order whose event another chain's next event must also precede
// gets both findings. Chains: 0 = A [0, 2], B [2, 4]; 1 = D [0, 1]. B first, at 3: A has not
// occurred (chain-order) and D ends before B begins (chain-blocked); A and D closed before 3.
TEST(Validate, AStepGetsEveryChainFindingThatHolds) {
    const TemporalInstance instance = makeInstance(
        {"a"},
        {makeEvent("A", 0, 2, {makeRule({}, {}, {0}, {})}), makeEvent("D", 0, 1, {makeRule({}, {}, {0}, {})}),
         makeEvent("B", 2, 4, {makeRule({}, {}, {0}, {})})},
        {0});
    // The ids follow the list A, D, B, so 2 is B. Its rule makes a true, which keeps
    // goal-not-reached out of the expected codes.
    const std::vector<Diagnostic> findings = validate(instance, planOfSteps({step(2, 0, 3)}));
    // missing-event stands twice, once for A and once for D; a plain set would not notice if one
    // of them were lost.
    EXPECT_EQ(codesOf(findings, Severity::error),
              (std::multiset<std::string>{"chain-order", "chain-blocked", "missing-event", "missing-event"}));
    for (const Diagnostic& finding : findings) {
        if (finding.code == DiagnosticCode::chain_blocked) {
            // Only D is named: A also ends no later than B begins, but it is in B's own chain,
            // where the chain-order finding covers it.
            EXPECT_EQ(finding.message,
                      "step 1 (B at 3): its chain may not advance yet: D [0, 1] ends no later than it begins and must "
                      "occur first");
        }
    }
}

// The chain findings of a step, computed from the plan's prefix alone: its chain's progress is
// one past the furthest event of the chain that occurred before it, and another chain blocks it
// when that chain's next event ends no later than the step's event begins.
struct ChainFindings {
    bool order = false;
    bool blocked = false;
};

// Works each step out afresh from the steps before it, carrying nothing over, so that it can check
// validate() independently. Only the chains themselves come from buildEventChains().
std::vector<ChainFindings> expectedChainFindings(const TemporalInstance& instance, const Plan& plan) {
    std::vector<EventChain> chains;
    buildEventChains(instance, chains);
    // Gives an event's chain and its position there. The result for an id in no chain has a chain
    // number past the end of progress, so the function may be used only with plans whose events
    // all belong to the instance.
    const auto place = [&](EventId id) {
        for (std::size_t c = 0; c < chains.size(); ++c) {
            const auto at = std::find(chains[c].begin(), chains[c].end(), id);
            if (at != chains[c].end()) {
                return std::pair<std::size_t, std::size_t>{c, static_cast<std::size_t>(at - chains[c].begin())};
            }
        }
        return std::pair<std::size_t, std::size_t>{chains.size(), 0};
    };
    std::vector<ChainFindings> expected(plan.steps.size());
    for (std::size_t k = 0; k < plan.steps.size(); ++k) {
        const EventId id = plan.steps[k].event;
        std::vector<std::size_t> progress(chains.size(), 0);
        bool repeated = false;
        for (std::size_t i = 0; i < k; ++i) {
            const auto [chain, position] = place(plan.steps[i].event);
            // The maximum keeps a step back from undoing progress: in a chain A, B, the order B, A
            // leaves progress at 2. Steps out of order count here as well.
            progress[chain] = std::max(progress[chain], position + 1);
            repeated = repeated || plan.steps[i].event == id;
        }
        if (repeated) {
            continue;  // a repeated event is that finding alone
        }
        const auto [chain, position] = place(id);
        // Unequal covers both directions. In a chain A, B, starting with B gives 1 against 0, and
        // A after B gives 0 against 2.
        expected[k].order = position != progress[chain];
        for (std::size_t j = 0; j < chains.size(); ++j) {
            // A finished chain has no next event and cannot block. Touching intervals do block: an
            // event beginning at 10 waits for one that ends at 10.
            if (j != chain && progress[j] < chains[j].size() &&
                instance.event(id).earliestTimePoint >= instance.event(chains[j][progress[j]]).latestTimePoint) {
                expected[k].blocked = true;
            }
        }
    }
    return expected;
}

// Plans of random events in a random order on generated instances: every step gets exactly the
// chain findings that hold for it, both where both hold.
TEST(Validate, ChainFindingsOfTamperedPlansAgreeWithTheirDefinition) {
    std::size_t both = 0;
    std::size_t steps = 0;
    for (std::uint32_t seed = 1; seed <= 3000; ++seed) {
        testing::Draws draws(seed);
        const TemporalInstance instance = testing::generateInstance(draws);
        const unsigned events = static_cast<unsigned>(instance.vectOfEvents.size());
        // With no events there is no id to draw for a step.
        if (events == 0) {
            continue;
        }
        Plan plan;
        // The length may exceed the number of events by two, so that repeated events occur even on
        // small instances: three events allow up to five steps.
        const unsigned length = 1 + draws.below(std::min(events + 2, 10u));
        for (unsigned k = 0; k < length; ++k) {
            // Times 0, 1, 2 and so on increase but ignore the intervals, and rule 0 need not
            // apply. The findings this causes are filtered out below.
            PlanStep s = step(draws.below(events), 0, static_cast<double>(k));
            // The line number, counted from 1, is the key that leads a finding back to its step.
            s.line = static_cast<int>(k) + 1;
            plan.steps.push_back(s);
        }
        const std::vector<ChainFindings> expected = expectedChainFindings(instance, plan);
        std::vector<ChainFindings> found(plan.steps.size());
        for (const Diagnostic& finding : validate(instance, plan, ValidationReading::any_rule)) {
            if (finding.code == DiagnosticCode::chain_order || finding.code == DiagnosticCode::chain_blocked) {
                // at() throws if a chain finding carries a line that belongs to no step, instead
                // of writing outside the vector.
                ChainFindings& f = found.at(static_cast<std::size_t>(finding.line - 1));
                bool& flag = finding.code == DiagnosticCode::chain_order ? f.order : f.blocked;
                // The flag is still false at a step's first finding of this kind, so a duplicate
                // fails here rather than being merged.
                EXPECT_FALSE(flag) << "seed " << seed << ", step " << finding.line << ": twice " << finding.message;
                flag = true;
            }
        }
        for (std::size_t k = 0; k < plan.steps.size(); ++k) {
            EXPECT_EQ(found[k].order, expected[k].order) << "seed " << seed << ", step " << k + 1;
            EXPECT_EQ(found[k].blocked, expected[k].blocked) << "seed " << seed << ", step " << k + 1;
            both += expected[k].order && expected[k].blocked ? 1 : 0;
        }
        steps += plan.steps.size();
    }
    // The plans reach the case of both findings, and not only that one.
    EXPECT_GT(both, 20u) << "of " << steps << " steps";
    // An upper bound too, so that steps with one chain finding or none stay in the majority.
    EXPECT_LT(both, steps / 2) << "of " << steps << " steps";
}

TEST(PlanReader, TextsThatHoldNoPlan) {
    const TemporalInstance instance = loadExample("lamp.txt");
    std::ostringstream good;
    // The timed search's plan of the lamp: switchOn by its rule at 1.
    printSolution(solutionOf(instance, planOfSteps({step(0, 0, 1)})), good);
    const std::string text = good.str();
    struct Case {
        const char* what;
        std::string text;
        const char* code;
        int line;
    };
    // The cuts depend on the exact printed text: if a marker were not found, substr() would keep
    // the whole text and the row would fail. In the row with the bad number, 7 skips "point 1" but
    // keeps its line break.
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
        // The checks below read the first diagnostic, so the test stops here if there is not
        // exactly one.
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
    // Both events share name and interval, so only the rule text, which makes a true and not b,
    // can tell the reader that event 1 was meant.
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
    // The replacement needs the text to be there: with find() giving npos, replace() throws.
    shown.replace(shown.find(from), from.size(), "\t\ta,not b,\n");
    std::istringstream changed(shown);
    reading = readSolutionText(instance, changed, "p.txt");
    // A rule that matches nothing does not stop the reading. The step is kept with NO_RULE, and it
    // is validate() that reports it.
    ASSERT_TRUE(reading.isPlan);
    EXPECT_EQ(reading.plan.steps[0].rule, NO_RULE);
    EXPECT_EQ(codesOf(validate(instance, reading.plan), Severity::error), std::multiset<std::string>{"unknown-rule"});
}

// Two rules alike are one rule to a run and to the text, which reads back the last of them: a
// plan naming the first gets the findings of one naming the second, in either reading.
TEST(Validate, RulesAlikeAreOneRule) {
    const TemporalInstance instance =
        makeInstance({"a"}, {makeEvent("T", 0, 10, {makeRule({}, {}, {0}, {}), makeRule({}, {}, {0}, {})})}, {0});
    for (const ValidationReading reading : {ValidationReading::run, ValidationReading::any_rule}) {
        for (const std::size_t rule : {0U, 1U}) {
            EXPECT_TRUE(validate(instance, planOfSteps({step(0, rule, 1)}), reading).empty()) << rule;
        }
    }
}

}  // namespace
}  // namespace tempora
