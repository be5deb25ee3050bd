// The plan's JSON read back by the plan layer: what plan --format json writes of every example
// reads into the plan the search found, time points exact, and into the plan its solution text
// gives; either form reads through one reader; text that holds no plan gives the one record
// that says why.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "CliTestSupport.h"
#include "Examples.h"
#include "TestFolder.h"
#include "tempora/plan/Plan.h"
#include "tempora/plan/PlanJson.h"
#include "tempora/plan/PlanReader.h"
#include "tempora/plan/SolutionReport.h"
#include "tempora/planner/SearchPlan.h"
#include "tempora/planner/TimedSearch.h"
#include "tempora/util/Output.h"

namespace tempora {
namespace {

using testing::examplePath;
using testing::loadExample;

// What tempora-cli plan --format json writes of the example, with --any-rule unless timed.
std::string planJson(const std::string& name, bool timed) {
    std::vector<std::string> args = {"plan", "--format", "json", examplePath(name)};
    if (!timed) {
        // The flag goes in right after the subcommand, which gives plan --any-rule --format json
        // and then the path.
        args.insert(args.begin() + 1, "--any-rule");
    }
    const test::CliOutcome outcome = test::runCliCapturing(args);
    // EXPECT rather than ASSERT, because a fatal check can't be used in a function that returns a
    // value. After a failed run the caller still gets the output, and its own checks on the
    // reading decide whether to go on.
    EXPECT_EQ(outcome.exitCode, 0) << name << ": " << outcome.err;
    return outcome.out;
}

// The plan the library's own search finds, as plan --format json writes it.
Plan searchedPlan(const TemporalInstance& instance, bool timed) {
    if (timed) {
        return searchTimedPlan(instance, SearchLimits{}, discardStream()).plan;
    }
    SearchResult searched = searchPlan(instance, SearchLimits{}, discardStream());
    EXPECT_EQ(searched.outcome, SearchOutcome::found);
    // The plan is a member of a local and not a local itself, so a plain return would copy it; the
    // move hands its steps over.
    return std::move(searched.plan);
}

// Made in the process from the library's plan, not by running the command, so one plan can be had
// in both forms and compared step by step.
std::string solutionText(const TemporalInstance& instance, const Plan& plan) {
    std::ostringstream text;
    printSolution(solutionOf(instance, plan), text);
    return text.str();
}

// Each name here must have a plan with at least one step under both searches, since the test below
// asserts that for timed and untimed runs alike.
const char* const EXAMPLES[] = {"lamp.txt", "coffee_machine.txt", "traffic_light.txt", "pump_station.txt"};

// Three accounts of one plan are set side by side: the JSON the command wrote, the solution text
// printed from the library's plan, and a replay of that plan, which supplies the state after each
// step. The command and the library search separately, so the comparison holds only while both
// come to the same plan for the same instance and mode.
TEST(PlanJson, ReadsBackThePlanThatPlanWritesOfEveryExample) {
    for (const char* name : EXAMPLES) {
        const TemporalInstance instance = loadExample(name);
        for (const bool timed : {false, true}) {
            const std::string what = std::string(name) + (timed ? " --timed" : "");
            const Plan expected = searchedPlan(instance, timed);
            // Without this, an empty plan would pass the step loop below with nothing compared.
            ASSERT_FALSE(expected.steps.empty()) << what;
            const PlanReading json = readPlanJson(instance, planJson(name, timed), "plan.json");
            ASSERT_TRUE(json.isPlan) << what;
            EXPECT_TRUE(json.diagnostics.empty()) << what;
            // The third argument is just a name to carry along: the text comes from memory, and
            // the name must turn up in the plan as given.
            EXPECT_EQ(json.plan.file, "plan.json") << what;
            EXPECT_FALSE(json.plan.roundedTimes) << what;
            // Fatal, because the next line dereferences the optional, which is undefined behaviour
            // when it is empty.
            ASSERT_TRUE(json.plan.shownInitialState.has_value()) << what;
            EXPECT_EQ(json.plan.shownInitialState->stateBitset, instance.initialState.stateBitset) << what;

            // The solution text of the same plan reads into the same steps, its time points
            // rounded to six digits.
            std::istringstream textIn(solutionText(instance, expected));
            const PlanReading text = readSolutionText(instance, textIn, "plan.txt");
            ASSERT_TRUE(text.isPlan) << what;

            // Entry k of the replay belongs to step k of the plan, and its after state is what the
            // document should show for that step.
            const std::vector<Step> replayed = playPlan(instance, expected);
            // Both size checks are fatal since the loop indexes the two readings by the expected
            // plan's step count.
            ASSERT_EQ(json.plan.steps.size(), expected.steps.size()) << what;
            ASSERT_EQ(text.plan.steps.size(), expected.steps.size()) << what;
            for (std::size_t k = 0; k < expected.steps.size(); ++k) {
                const PlanStep& read = json.plan.steps[k];
                EXPECT_EQ(read.event, expected.steps[k].event) << what << " step " << k;
                EXPECT_EQ(read.rule, expected.steps[k].rule) << what << " step " << k;
                EXPECT_EQ(read.name, expected.steps[k].name) << what << " step " << k;
                // Equality of doubles holds only if the writer puts out enough digits to restore
                // the same double, up to 17 significant ones.
                EXPECT_EQ(read.time, expected.steps[k].time) << what << " step " << k;  // exactly
                // Steps read from JSON carry no line number, and 0 stands for that.
                EXPECT_EQ(read.line, 0) << what << " step " << k;
                ASSERT_TRUE(read.shownState.has_value()) << what << " step " << k;
                EXPECT_EQ(read.shownState->stateBitset, replayed[k].after.stateBitset) << what << " step " << k;

                const PlanStep& fromText = text.plan.steps[k];
                EXPECT_EQ(fromText.event, read.event) << what << " step " << k;
                EXPECT_EQ(fromText.rule, read.rule) << what << " step " << k;
                EXPECT_EQ(fromText.shownState->stateBitset, read.shownState->stateBitset) << what << " step " << k;
                // Rounding to six significant digits moves a value by at most half a unit of the
                // sixth digit, which is at most 5e-6 of the value. For 12.3456 the half unit is
                // 0.00005 and the tolerance about 0.00006. The worst case is a value just above 1;
                // a time of 0 has tolerance 0 and must match exactly.
                EXPECT_NEAR(fromText.time, read.time, 5e-6 * std::abs(read.time)) << what << " step " << k;
            }
        }
    }
}

// Here the reader isn't told which form it gets. It has to work that out from the text, both for a
// string in memory and for a file, and the rounding flag shows which way it went.
TEST(PlanJson, EitherFormReadsThroughOneReader) {
    const TemporalInstance instance = loadExample("pump_station.txt");
    const std::string json = planJson("pump_station.txt", true);
    const std::string text = solutionText(instance, searchedPlan(instance, true));
    testing::TemporaryFolder folder;
    // With an empty path the names below would become plain plan.json and plan.txt in the working
    // directory, so the test ends before writing.
    ASSERT_FALSE(folder.path.empty());
    const std::filesystem::path jsonFile = folder.path / "plan.json";
    const std::filesystem::path textFile = folder.path / "plan.txt";
    // Each stream is a temporary that is destroyed at the end of its statement, which flushes and
    // closes the file before readPlanFile opens it.
    std::ofstream(jsonFile) << json;
    std::ofstream(textFile) << text;

    struct Case {
        const char* what;
        PlanReading reading;
        bool fromJson;
    };
    // All five readings are made while this list is built; the loop after it just checks them. The
    // second case puts all four of JSON's white space characters in front, so looking at the first
    // byte alone would not recognise it. The order matters, because a check below picks an entry
    // by its index.
    const std::vector<Case> cases = {
        {"JSON text", readPlanText(instance, json, "p"), true},
        {"JSON after white space", readPlanText(instance, " \r\n\t" + json, "p"), true},
        {"solution text", readPlanText(instance, text, "p"), false},
        {"JSON file", readPlanFile(instance, jsonFile), true},
        {"solution text file", readPlanFile(instance, textFile), false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.reading.isPlan) << c.what;
        EXPECT_EQ(c.reading.plan.steps.size(), 3U) << c.what;
        // Only the solution text rounds its time points.
        EXPECT_EQ(c.reading.plan.roundedTimes, !c.fromJson) << c.what;
    }
    // Index 3 is the JSON file case. A plan read from a file is named by the path it was opened
    // with.
    EXPECT_EQ(cases[3].reading.plan.file, jsonFile.string());

    // Two kinds of failure: a path where nothing exists, and the folder itself, which exists but
    // has no text to read. On Linux, opening a directory as a file can succeed and fail only at
    // the first read, so a check of the opening alone would not catch it.
    for (const std::filesystem::path& unreadable : {folder.path / "missing.json", folder.path}) {
        const PlanReading reading = readPlanFile(instance, unreadable);
        EXPECT_FALSE(reading.isPlan) << unreadable;
        ASSERT_EQ(reading.diagnostics.size(), 1U) << unreadable;
        EXPECT_EQ(reading.diagnostics[0].code, DiagnosticCode::unreadable) << unreadable;
        EXPECT_EQ(reading.diagnostics[0].file, unreadable.string());
    }
}

TEST(PlanJson, TextThatHoldsNoPlanGivesTheOneRecordThatSaysWhy) {
    const TemporalInstance instance = loadExample("lamp.txt");
    const std::string good = planJson("lamp.txt", false);
    // A valid start of a document, with its brace left open. A case that adds to it fails because
    // of its steps and not because of its header.
    const std::string plan = R"({"document":"plan","verdict":"found",)";
    struct Case {
        const char* what;
        std::string text;
        DiagnosticCode code;
    };
    // Just one case, the verdict other than found, expects no_plan: that document is sound but has
    // nothing to read. The good step before a broken one checks that no partial plan is returned,
    // and that the heater its state shows adds no second record. The deep nesting would exhaust
    // the stack of a parser that recurses without a limit, so it has to end as an ordinary error.
    const std::vector<Case> cases = {
        {"nothing", "", DiagnosticCode::not_a_plan},
        {"an open brace", "{", DiagnosticCode::not_a_plan},
        {"the document cut in half", good.substr(0, good.size() / 2), DiagnosticCode::not_a_plan},
        {"a document that is no object", "[1, 2]", DiagnosticCode::not_a_plan},
        {"another document", R"({"document":"validation","verdict":"found","steps":[]})", DiagnosticCode::not_a_plan},
        {"no document field", R"({"verdict":"found","steps":[]})", DiagnosticCode::not_a_plan},
        {"no plan found", R"({"document":"plan","verdict":"notFound"})", DiagnosticCode::no_plan},
        {"no steps", plan + R"("initialState":{}})", DiagnosticCode::not_a_plan},
        {"steps that are no array", plan + R"("steps":{"event":{"id":0},"time":1}})", DiagnosticCode::not_a_plan},
        {"a step that is no object", plan + R"("steps":[0]})", DiagnosticCode::not_a_plan},
        {"an event that is no object", plan + R"("steps":[{"event":0,"time":1}]})", DiagnosticCode::not_a_plan},
        {"an event without an id", plan + R"("steps":[{"event":{"name":"switchOn"},"time":1}]})",
         DiagnosticCode::not_a_plan},
        {"a negative id", plan + R"("steps":[{"event":{"id":-1},"time":1}]})", DiagnosticCode::not_a_plan},
        {"an id that is a string", plan + R"("steps":[{"event":{"id":"0"},"time":1}]})", DiagnosticCode::not_a_plan},
        {"an id that is a fraction", plan + R"("steps":[{"event":{"id":0.5},"time":1}]})", DiagnosticCode::not_a_plan},
        {"no time", plan + R"("steps":[{"event":{"id":0}}]})", DiagnosticCode::not_a_plan},
        {"a time that is a string", plan + R"("steps":[{"event":{"id":0},"time":"4.9"}]})", DiagnosticCode::not_a_plan},
        {"a good step, then a broken one",
         plan + R"("steps":[{"event":{"id":0},"time":1,"state":{"heater":true}},{"event":{"id":0}}]})",
         DiagnosticCode::not_a_plan},
        {"nesting a hundred thousand deep",
         plan + R"("steps":)" + std::string(100000, '[') + std::string(100000, ']') + "}", DiagnosticCode::not_a_plan},
    };
    for (const Case& c : cases) {
        const PlanReading reading = readPlanJson(instance, c.text, "p.json");
        EXPECT_FALSE(reading.isPlan) << c.what;
        ASSERT_EQ(reading.diagnostics.size(), 1U) << c.what;
        const Diagnostic& record = reading.diagnostics[0];
        EXPECT_EQ(record.code, c.code) << c.what << ": " << record.message;
        EXPECT_EQ(record.severity, Severity::error) << c.what;
        EXPECT_EQ(record.file, "p.json") << c.what;
        // The record is about the document as a whole, so it gives the file and leaves the line at
        // 0.
        EXPECT_EQ(record.line, 0) << c.what;
        EXPECT_FALSE(record.message.empty()) << c.what;
    }
}

// Whatever the document names that the instance lacks is kept, for validate to report.
TEST(PlanJson, StepsAndStatesTheInstanceLacksAreKept) {
    const TemporalInstance instance = loadExample("lamp.txt");
    // The literals join into one document, followed by a line that begins a second, broken one.
    // The reading must still succeed, so what comes after the first complete document doesn't
    // count against it.
    const std::string text = R"({"document":"plan","verdict":"found","initialState":{"power":true,"heater":true},)"
                             R"("steps":[{"event":{"id":0,"name":"switchOn"},"time":4.9,"rule":0,)"
                             R"("state":{"power":true,"lamp":1}},)"
                             R"({"event":{"id":9,"name":"dim"},"time":5,"rule":-1},)"
                             R"({"event":{"id":1,"name":"switchOn"},"time":6},)"
                             R"({"event":{"id":2},"time":7,"rule":4}]})"
                             "\n{\"a second document\"";
    const PlanReading reading = readPlanJson(instance, text, "p.json");
    ASSERT_TRUE(reading.isPlan);
    // Two states name what the instance lacks; the first is said, once.
    ASSERT_EQ(reading.diagnostics.size(), 1U);
    // A record can come with a plan that was read, so callers must go by isPlan and not by whether
    // the diagnostics are empty.
    EXPECT_EQ(reading.diagnostics[0].code, DiagnosticCode::state_mismatch);
    EXPECT_NE(reading.diagnostics[0].message.find("initial state: the state shows heater"), std::string::npos)
        << reading.diagnostics[0].message;

    // One past the last event marks a step whose event was not found. It is taken from the
    // instance, so it stays right if the example gains events.
    const EventId missing{static_cast<std::uint32_t>(instance.vectOfEvents.size())};
    struct Expected {
        EventId event;
        std::string name;
        std::size_t rule;
    };
    // Where the event isn't found its id is replaced by the marker, so the id from the document is
    // appended to the name: id 9 and dim become "dim #9". Otherwise the number would be lost to a
    // later report.
    const std::vector<Expected> expected = {
        {EventId{0}, "switchOn", 0},
        {missing, "dim #9", NO_RULE},       // an id past the last event; a rule that is no index
        {missing, "switchOn #1", NO_RULE},  // the id's event has another name; no rule given
        {EventId{2}, "", 4},                // a name left out is not checked; a rule it lacks is kept
    };
    ASSERT_EQ(reading.plan.steps.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(reading.plan.steps[k].event, expected[k].event) << "step " << k;
        EXPECT_EQ(reading.plan.steps[k].name, expected[k].name) << "step " << k;
        EXPECT_EQ(reading.plan.steps[k].rule, expected[k].rule) << "step " << k;
    }
    // A step with an unknown event keeps its time, and a JSON number written without a fraction
    // reads as the double 5.0.
    EXPECT_EQ(reading.plan.steps[1].time, 5.0);
}

}  // namespace
}  // namespace tempora
