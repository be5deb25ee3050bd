// The plan's JSON written and read back: the document writePlanJson gives, each verdict, and
// readPlanJson on an event name that is not UTF-8 (the word after "Event" may hold any byte):
// the documents write each such byte as U+FFFD, so a plan names the event as its document
// wrote it and reads back into the plan it came from.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>

#include "InstanceBuilders.h"
#include "PlanBuilders.h"
#include "tempora/plan/PlanJson.h"
#include "tempora/plan/Validate.h"

namespace tempora {
namespace {

// The event "\xe9t" ("été" cut at its second byte that is not UTF-8, in Latin-1).
const char* const LATIN1 =
    "Variables: on\nInitial State: not on\nGoal: on\nEvent \xe9t happens between 0 and 1\nthen on\n";

// What plan --format json writes of it: U+FFFD (EF BF BD) for the byte \xe9.
std::string writtenPlan(const std::string& eventName) {
    return R"({"format":"tempora/2","document":"plan","verdict":"found","initialState":{"on":false},)"
           R"("steps":[{"event":{"id":0,"name":")" +
           eventName +
           R"("},"time":0.0,"rule":0,"state":{"on":true},"goal":true}],)"
           R"("goal":{"true":["on"],"false":[]}})";
}

TEST(ReadPlanJson, AnEventNameThatIsNotUtf8ReadsAsTheDocumentWroteIt) {
    const TemporalInstance instance = testing::instanceOfText(LATIN1);
    ASSERT_EQ(instance.vectOfEvents.size(), 1u);
    ASSERT_EQ(instance.vectOfEvents[0].name, "\xe9t");
    struct Case {
        const char* what;
        std::string name;
        bool known;
    };
    const Case cases[] = {
        {"as written", "\xef\xbf\xbdt", true},
        {"another name", "\xef\xbf\xbdte", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PlanReading reading = readPlanJson(instance, writtenPlan(c.name), "plan.json");
        ASSERT_TRUE(reading.isPlan);
        EXPECT_TRUE(reading.diagnostics.empty());
        ASSERT_EQ(reading.plan.steps.size(), 1u);
        EXPECT_EQ(reading.plan.steps[0].event.value(), c.known ? 0u : 1u);
        EXPECT_EQ(isValidPlan(validate(instance, reading.plan)), c.known);
    }
}

TEST(WritePlanJson, WritesTheDocumentThatReadsBackIntoThePlan) {
    const TemporalInstance instance = testing::instanceOfText(LATIN1);
    const Plan plan = testing::planOfSteps({testing::step(0, 0, 0.0)});
    std::ostringstream found;
    writePlanJson(instance, &plan, SearchCost{0.5, true, 3, false}, std::nullopt, FindingCounts{}, found);
    const std::string document = writtenPlan("\xef\xbf\xbdt");
    // The counts of the instance's findings come after the envelope.
    const std::string envelope = R"({"format":"tempora/2","document":"plan",)";
    const std::string counts = R"("findingCounts":{"errors":0,"warnings":0,"notes":0},)";
    ASSERT_EQ(document.rfind(envelope, 0), 0u);
    EXPECT_EQ(found.str(), envelope + counts + document.substr(envelope.size(), document.size() - 1 - envelope.size()) +
                               R"(,"nodesExplored":3,"seconds":0.5})" + "\n");
    const PlanReading reading = readPlanJson(instance, found.str(), "plan.json");
    ASSERT_TRUE(reading.isPlan);
    ASSERT_EQ(reading.plan.steps.size(), 1u);
    EXPECT_EQ(reading.plan.steps[0].event.value(), 0u);
    EXPECT_EQ(reading.plan.steps[0].rule, 0u);
    EXPECT_EQ(reading.plan.steps[0].time, 0.0);

    struct Case {
        const char* what;
        SearchCost cost;
        std::optional<ValidationReading> reading;
        std::string expected;
    };
    const Case cases[] = {
        {"none found", SearchCost{1.25, true, 7, false}, ValidationReading::run,
         R"({"format":"tempora/2","document":"plan","findingCounts":{"errors":0,"warnings":0,"notes":0},)"
         R"("verdict":"notFound","reading":"run","steps":[],"nodesExplored":7,)"
         R"("seconds":1.25})"},
        {"the limit reached, nodes unknown", SearchCost{2.0, false, 0, true}, std::nullopt,
         R"({"format":"tempora/2","document":"plan","findingCounts":{"errors":0,"warnings":0,"notes":0},)"
         R"("verdict":"limitReached","steps":[],"nodesExplored":null,)"
         R"("seconds":2.0})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ostringstream none;
        writePlanJson(instance, nullptr, c.cost, c.reading, FindingCounts{}, none);
        EXPECT_EQ(none.str(), c.expected + "\n");
        EXPECT_FALSE(readPlanJson(instance, none.str(), "plan.json").isPlan);
    }
}

}  // namespace
}  // namespace tempora
