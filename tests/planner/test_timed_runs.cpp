// The timed search answers "is there a run that reaches the goal, and when does each event
// happen in it?", and validate reads plans as runs. Checked on hand-made instances, and on
// generated ones against the simulation's own step function and a brute force over every
// order of the events that decides with its own arithmetic whether times exist for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "InstanceBuilders.h"
#include "PlanBuilders.h"
#include "tempora/plan/Plan.h"
#include "tempora/plan/PlanJson.h"
#include "tempora/plan/PlanReader.h"
#include "tempora/plan/SolutionReport.h"
#include "tempora/plan/Validate.h"
#include "tempora/planner/TimedSearch.h"
#include "tempora/simulation/Simulation.h"

namespace tempora {
namespace {

using testing::makeEvent;
using testing::makeInstance;
using testing::makeRule;

TemporalInstance loadText(const std::string& text) {
    TemporalInstance instance;
    EXPECT_TRUE(instance.load(LoadSource::text(text)).loaded);
    return instance;
}

const char* const OVEN =
    "// A smoke detector always trips before the oven is used; the oven works only with no alarm.\n"
    "Variables: alarm, baked\n"
    "Initial State: not alarm, not baked\n"
    "Goal: baked\n"
    "Event detector happens between 0 and 1\n"
    "If baked\nthen alarm\n"
    "If not baked\nthen alarm\n"
    "Event oven happens between 2 and 3\n"
    "If not alarm\nthen baked\n";

std::set<std::string> errorCodes(const std::vector<Diagnostic>& findings) {
    std::set<std::string> codes;
    for (const Diagnostic& finding : findings) {
        if (finding.severity == Severity::error) {
            codes.insert(std::string(codeText(finding.code)));
        }
    }
    return codes;
}

PlanStep step(std::uint32_t event, std::size_t rule, double time) {
    PlanStep s;
    s.event = EventId{event};
    s.rule = rule;
    s.time = time;
    return s;
}

TEST(TimedRuns, TheOvenHasNoRunToTheGoal) {
    const TemporalInstance instance = loadText(OVEN);
    EXPECT_EQ(searchTimedPlan(instance, SearchLimits{}, discardStream()).outcome, SearchOutcome::not_found);

    // What the planner's reading allows: the detector "without effect" by a rule that does not
    // hold. Read as a run it is an error that names the rule a run applies.
    Plan dodged;
    dodged.steps = {step(0, 0, 0.0), step(1, 0, 2.0)};
    const std::vector<Diagnostic> asRun = validate(instance, dodged);
    EXPECT_EQ(errorCodes(asRun), std::set<std::string>{"not-run-rule"});
    EXPECT_NE(asRun.front().message.find("a run applies rule 1"), std::string::npos) << asRun.front().message;
    EXPECT_TRUE(isValidPlan(validate(instance, dodged, ValidationReading::any_rule)));

    // Nor does any run reach it.
    RandomSource random(1);
    for (int run = 0; run < 2000; ++run) {
        EXPECT_NE(simulateQuietly(instance, 10 + run % 91, random), SimulationOutcome::goal_accomplished);
    }
}

// Small instances and the plan --timed finds, as "event@time" steps, or none.
TEST(TimedRuns, HandMadeInstances) {
    struct Case {
        const char* what;
        std::string description;
        std::vector<std::string> plan;  // empty: no run reaches the goal
    };
    const std::string twoVariables = "Variables: a, b\n";
    std::string crowd;  // ten events crowding [0, 0.001], then one that follows them all
    for (int e = 0; e < 10; ++e) {
        crowd += "Event c" + std::to_string(e) + " happens between 0 and 0.001\nthen a\n";
    }
    const std::vector<Case> cases = {
        {"a rule a run would skip: the last that holds undoes the first",
         twoVariables + "Goal: a\nEvent X happens between 0 and 1\nthen a\nthen not a\n",
         {}},
        {"a step that applies no rule, then the goal",
         twoVariables + "Goal: b\nEvent X happens between 0 and 1\nIf a\nthen not b\n"
                        "Event Y happens between 2 and 3\nthen b\n",
         {"X@0", "Y@2"}},
        {"an event whose interval closes just before the goal step occurs first",
         twoVariables + "Goal: b\nEvent X happens between 0 and 1.9\nthen a\n"
                        "Event Y happens between 1.95 and 3\nthen b\n",
         {"X@0", "Y@1.95"}},
        {"an event still open at the goal step may be left out",
         twoVariables + "Goal: b\nEvent X happens between 0 and 4\nthen not b\n"
                        "Event Y happens between 1 and 5\nthen b\n",
         {"Y@1"}},
        {"an interval closing at the goal step's time point, in another chain: that event occurs first",
         twoVariables + "Goal: b\nEvent A happens between 0 and 1\nthen a\n"
                        "Event X happens between 0.5 and 2\nthen not b\n"
                        "Event Y happens between 2 and 3\nthen b\n",
         {"A@0", "X@0.5", "Y@2"}},
        {"a goal true at the start needs an event after which it holds",
         twoVariables + "Goal: not a\nEvent X happens between 0 and 1\nthen a\n",
         {}},
        {"a goal true at the start, kept by an event",
         twoVariables + "Goal: not a\nEvent X happens between 0 and 1\nthen b\n",
         {"X@0"}},
        {"equal ends: both events fit before the shared end",
         twoVariables + "Goal: a, b\nEvent X happens between 0 and 1\nthen a\n"
                        "Event Y happens between 0 and 1\nIf a\nthen b\n",
         {"X@0", "Y@0.1"}},
        {"equal ends, and an event that begins where both end",
         "Variables: a, b, c\nGoal: c\nEvent X happens between 0 and 1\nthen a\n"
         "Event Y happens between 0 and 1\nIf a\nthen b\nEvent Z happens between 1 and 2\nIf b\nthen c\n",
         {"X@0", "Y@0.1", "Z@1"}},
        {"ten events crowding a short gap still leave room for one more",
         "Variables: a, b\nGoal: b\n" + crowd + "Event last happens between 0.0011 and 0.0012\nIf a\nthen b\n",
         {"c0@0", "c1@1e-06", "c2@2e-06", "c3@3e-06", "c4@4e-06", "c5@5e-06", "c6@6e-06", "c7@7e-06", "c8@8e-06",
          "c9@9e-06", "last@0.0011"}},
    };
    for (const Case& c : cases) {
        const TemporalInstance instance = loadText(c.description);
        const TimedSearchResult result = searchTimedPlan(instance, SearchLimits{}, discardStream());
        std::vector<std::string> found;
        for (const PlanStep& s : result.plan.steps) {
            std::ostringstream text;
            text << s.name << '@' << s.time;
            found.push_back(text.str());
        }
        EXPECT_EQ(found, c.plan) << c.what;
        EXPECT_EQ(result.outcome, c.plan.empty() ? SearchOutcome::not_found : SearchOutcome::found) << c.what;
        if (result.outcome == SearchOutcome::found) {
            const std::vector<Diagnostic> findings = validate(instance, result.plan);
            EXPECT_TRUE(isValidPlan(findings)) << c.what << ": " << findings.front().message;
        }
    }
}

// Read as a run, validate finds what plain plan's reading lets through; with any rule, not (an
// event left out after its interval closed is a warning there).
TEST(TimedRuns, ValidateReadsAPlanAsARunOrWithAnyRule) {
    const TemporalInstance instance = loadText(
        "Variables: a, b\nGoal: b\nEvent X happens between 0 and 2\nIf a\nthen not b\nthen a\n"
        "Event Y happens between 1.5 and 3\nthen b\n");
    struct Case {
        const char* what;
        std::vector<PlanStep> steps;
        std::set<std::string> asRun;
        std::set<std::string> withAnyRule;
    };
    const std::vector<Case> cases = {
        {"the run's rules", {step(0, 1, 0.0), step(1, 0, 2.5)}, {}, {}},
        {"a rule other than the run's", {step(0, 0, 0.0), step(1, 0, 2.5)}, {"not-run-rule"}, {}},
        {"no rule where one holds", {step(0, NO_RULE_APPLIED, 0.0), step(1, 0, 2.5)}, {"not-run-rule"}, {}},
        {"X left out, its interval closing at Y's time point", {step(1, 0, 2.0)}, {"missing-event"}, {}},
        {"X left out, closing before Y", {step(1, 0, 2.5)}, {"missing-event"}, {}},
        {"no step, the goal never tested", {}, {"goal-not-reached"}, {"goal-not-reached"}},
    };
    for (const Case& c : cases) {
        Plan plan;
        plan.steps = c.steps;
        EXPECT_EQ(errorCodes(validate(instance, plan)), c.asRun) << c.what;
        EXPECT_EQ(errorCodes(validate(instance, plan, ValidationReading::any_rule)), c.withAnyRule) << c.what;
    }

    // A goal true at the start: the empty plan is the planner's, never a run's.
    const TemporalInstance atStart = loadText("Variables: a\nGoal: not a\nEvent X happens between 0 and 1\nthen a\n");
    EXPECT_EQ(errorCodes(validate(atStart, Plan{})), std::set<std::string>{"goal-not-reached"});
    EXPECT_TRUE(isValidPlan(validate(atStart, Plan{}, ValidationReading::any_rule)));
}

// A step that applies no rule reads back from the solution text (an empty rule, as runs show
// it) and from the JSON (rule null) as what it is, and still validates.
TEST(TimedRuns, AStepWithoutRuleReadsBack) {
    const TemporalInstance instance = loadText(
        "Variables: a, b\nGoal: b\nEvent X happens between 0 and 1\nIf a\nthen not b\n"
        "Event Y happens between 2 and 3\nthen b\n");
    const TimedSearchResult result = searchTimedPlan(instance, SearchLimits{}, discardStream());
    ASSERT_EQ(result.outcome, SearchOutcome::found);
    ASSERT_EQ(result.plan.steps.size(), 2U);
    EXPECT_EQ(result.plan.steps[0].rule, NO_RULE_APPLIED);

    std::ostringstream text;
    printSolution(solutionOf(instance, result.plan), text);
    std::istringstream in(text.str());
    const PlanReading reading = readSolutionText(instance, in, "plan.txt");
    ASSERT_TRUE(reading.isPlan);
    ASSERT_EQ(reading.plan.steps.size(), 2U);
    EXPECT_EQ(reading.plan.steps[0].rule, NO_RULE_APPLIED);
    EXPECT_TRUE(isValidPlan(validate(instance, reading.plan)));

    const std::string json =
        R"({"format":"tempora/1","document":"plan","verdict":"found","steps":[)"
        R"({"event":{"id":0,"name":"X"},"time":0,"rule":null},{"event":{"id":1,"name":"Y"},"time":2,"rule":0}]})";
    const PlanReading fromJson = readPlanJson(instance, json, "plan.json");
    ASSERT_TRUE(fromJson.isPlan);
    EXPECT_EQ(fromJson.plan.steps[0].rule, NO_RULE_APPLIED);
    EXPECT_TRUE(isValidPlan(validate(instance, fromJson.plan)));
}

// Small instances from a seeded generator: 2 or 3 variables, 1 to `maxEvents` events with
// whole-number or half intervals in [0, 8], one to three rules each, often overlapping.
TemporalInstance generatedInstance(std::mt19937& generator, int maxEvents) {
    auto below = [&generator](int n) { return static_cast<int>(generator() % static_cast<unsigned>(n)); };
    const int numOfVariables = 2 + below(2);
    std::vector<std::string> names;
    for (int v = 0; v < numOfVariables; ++v) {
        names.push_back(std::string(1, static_cast<char>('p' + v)));
    }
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
        const double earliest = below(12) / 2.0;
        const double latest = earliest + (1 + below(6)) / 2.0;
        std::vector<CausalRule> rules;
        for (int r = 1 + below(3); r > 0; --r) {
            testing::Ids prePositive, preNegative, postPositive, postNegative;
            someIds(prePositive, preNegative);
            someIds(postPositive, postNegative);
            rules.push_back(makeRule(prePositive, preNegative, postPositive, postNegative));
        }
        events.push_back(makeEvent(std::string(1, static_cast<char>('A' + e)), earliest, latest, rules));
    }
    std::stable_sort(events.begin(), events.end(), EventOrder());
    testing::Ids goalPositive, goalNegative, initiallyTrue, unused;
    someIds(goalPositive, goalNegative);
    someIds(initiallyTrue, unused);
    return makeInstance(names, events, goalPositive, goalNegative, initiallyTrue);
}

// Whether strictly increasing time points exist for the events in this order, each inside
// its interval and before the end of every event not yet occurred (that one would have to
// come first). Bounds L_i <= t_i and t_i <= U_i (or < U_i) with t_1 < ... < t_m hold together
// exactly when every lower bound lies below every later upper bound and within its own.
bool realisable(const TemporalInstance& instance, const std::vector<std::uint32_t>& order) {
    std::vector<bool> occurred(instance.vectOfEvents.size(), false);
    std::vector<double> lower, upper;
    std::vector<bool> strict;
    for (const std::uint32_t e : order) {
        const Event& event = instance.vectOfEvents[e];
        double bound = event.latestTimePoint;  // closed
        bool open = false;
        for (std::uint32_t o = 0; o < instance.vectOfEvents.size(); ++o) {
            const double latest = instance.vectOfEvents[o].latestTimePoint;
            if (o != e && !occurred[o] && latest <= bound) {  // open, and no looser than the closed one
                bound = latest;
                open = true;
            }
        }
        occurred[e] = true;
        lower.push_back(event.earliestTimePoint);
        upper.push_back(bound);
        strict.push_back(open);
    }
    for (std::size_t j = 0; j < order.size(); ++j) {
        for (std::size_t i = 0; i <= j; ++i) {
            const bool holds = i < j || strict[j] ? lower[i] < upper[j] : lower[i] <= upper[j];
            if (!holds) {
                return false;
            }
        }
    }
    return true;
}

// Whether some order of some of the events is a run's beginning that reaches the goal: each
// step with the rule a run applies, the goal holding after its last step.
bool someRunReachesTheGoal(const TemporalInstance& instance) {
    const std::size_t n = instance.vectOfEvents.size();
    std::vector<std::uint32_t> order;
    std::vector<bool> used(n, false);
    std::function<bool(const SystemState&)> extend = [&](const SystemState& state) -> bool {
        for (std::uint32_t e = 0; e < n; ++e) {
            if (used[e]) {
                continue;
            }
            order.push_back(e);
            if (realisable(instance, order)) {
                const Event& event = instance.vectOfEvents[e];
                const SystemState next = playStep(EventId{e}, 0.0, lastApplicableRule(event, state), state).after;
                used[e] = true;
                if (instance.goal.isSatisfiedBy(next) || extend(next)) {
                    return true;
                }
                used[e] = false;
            }
            order.pop_back();
        }
        return false;
    };
    return extend(instance.initialState);
}

// The plan replayed by the simulation's step function at its own time points: each step's
// rule the one it applies, the time points a run's, the goal holding at the end.
void expectARunsBeginning(const TemporalInstance& instance, const Plan& plan, int k) {
    SystemState state = instance.initialState;
    std::vector<bool> occurred(instance.vectOfEvents.size(), false);
    double previous = -INFINITY;
    for (const PlanStep& s : plan.steps) {
        const Event& event = instance.event(s.event);
        ASSERT_FALSE(occurred[s.event.index()]) << "instance " << k;
        ASSERT_GT(s.time, previous) << "instance " << k;
        ASSERT_GE(s.time, event.earliestTimePoint) << "instance " << k;
        ASSERT_LE(s.time, event.latestTimePoint) << "instance " << k;
        for (std::size_t o = 0; o < instance.vectOfEvents.size(); ++o) {
            if (!occurred[o] && o != s.event.index()) {
                ASSERT_LT(s.time, instance.vectOfEvents[o].latestTimePoint) << "instance " << k;
            }
        }
        const CausalRule* rule = lastApplicableRule(event, state);
        ASSERT_EQ(s.rule,
                  rule == nullptr ? NO_RULE_APPLIED : static_cast<std::size_t>(rule - event.vectOfCausalRules.data()))
            << "instance " << k;
        state = playStep(s.event, s.time, rule, state).after;
        occurred[s.event.index()] = true;
        previous = s.time;
    }
    ASSERT_FALSE(plan.steps.empty()) << "instance " << k;
    EXPECT_TRUE(instance.goal.isSatisfiedBy(state)) << "instance " << k;
}

TEST(TimedRuns, GeneratedInstancesAgainstRunsAndABruteForce) {
    std::mt19937 generator(23);
    int found = 0;
    int none = 0;
    for (int k = 0; k < 3000; ++k) {
        const TemporalInstance instance = generatedInstance(generator, 6);
        const TimedSearchResult result = searchTimedPlan(instance, SearchLimits{}, discardStream());
        ASSERT_NE(result.outcome, SearchOutcome::limit_reached);
        if (result.outcome == SearchOutcome::inconsistent_intervals) {
            continue;
        }
        const bool exists = someRunReachesTheGoal(instance);
        ASSERT_EQ(result.outcome == SearchOutcome::found, exists) << "instance " << k;
        if (result.outcome == SearchOutcome::found) {
            ++found;
            expectARunsBeginning(instance, result.plan, k);
            const std::vector<Diagnostic> findings = validate(instance, result.plan);
            ASSERT_TRUE(isValidPlan(findings)) << "instance " << k << ": " << findings.front().message;
        } else {
            ++none;
        }
    }
    // Both verdicts are common among these instances.
    EXPECT_GT(found, 300);
    EXPECT_GT(none, 300);
}

// A goal no timed plan reaches is never reached by a run, at any scale.
TEST(TimedRuns, NoPlanMeansNoRunReachesTheGoal) {
    std::mt19937 generator(99);
    RandomSource random(5);
    int checked = 0;
    for (int k = 0; k < 600; ++k) {
        const TemporalInstance instance = generatedInstance(generator, 5);
        if (searchTimedPlan(instance, SearchLimits{}, discardStream()).outcome != SearchOutcome::not_found) {
            continue;
        }
        ++checked;
        for (const int scale : {10, 37, 100}) {
            for (int run = 0; run < 20; ++run) {
                ASSERT_NE(simulateQuietly(instance, scale, random), SimulationOutcome::goal_accomplished)
                    << "instance " << k << ", scale " << scale;
            }
        }
    }
    EXPECT_GT(checked, 50);
}

}  // namespace
}  // namespace tempora
