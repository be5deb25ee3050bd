// readPlanJson on names that are not UTF-8: the documents write each such byte as U+FFFD, so
// a plan names the instance's events and variables as its document wrote them and reads
// back into the plan it came from.
#include <gtest/gtest.h>

#include <string>

#include "InstanceBuilders.h"
#include "tempora/plan/PlanJson.h"
#include "tempora/plan/Validate.h"

namespace tempora {
namespace {

// "caf\xe9" and "d\xe9part" in Latin-1; the document has U+FFFD (EF BF BD) for each \xe9.
const char* const LATIN1 =
    "Variables: caf\xe9, b\nInitial State: not caf\xe9, not b\nGoal: caf\xe9\n"
    "Event d\xe9part happens between 0 and 1\nIf not caf\xe9\nthen caf\xe9\n";

const char* const WRITTEN = R"({"format":"tempora/1","document":"plan","verdict":"found",)"
                            R"("initialState":{"caf\ufffd":false,"b":false},)"
                            R"("steps":[{"event":{"id":0,"name":"d)"
                            "\xef\xbf\xbd"
                            R"(part"},"time":0.5,"rule":0,"state":{"caf)"
                            "\xef\xbf\xbd"
                            R"(":true,"b":false},"goal":true}],"goal":{"true":["caf\ufffd"],"false":[]}})";

TEST(ReadPlanJson, NamesThatAreNotUtf8ReadAsTheDocumentWroteThem) {
    const TemporalInstance instance = testing::instanceOfText(LATIN1);
    ASSERT_EQ(instance.vectOfEvents.size(), 1u);
    const PlanReading reading = readPlanJson(instance, WRITTEN, "plan.json");
    ASSERT_TRUE(reading.isPlan);
    EXPECT_TRUE(reading.diagnostics.empty()) << reading.diagnostics.front().message;
    ASSERT_EQ(reading.plan.steps.size(), 1u);
    EXPECT_EQ(reading.plan.steps[0].event.value(), 0u);
    EXPECT_EQ(reading.plan.steps[0].rule, 0u);
    EXPECT_TRUE(isValidPlan(validate(instance, reading.plan)));
}

// Another name than the event's, written or not, still stands for an event the instance lacks.
TEST(ReadPlanJson, AnotherNameIsStillNoEventOfTheInstance) {
    const TemporalInstance instance = testing::instanceOfText(LATIN1);
    std::string other = WRITTEN;
    other.replace(other.find("part"), 4, "tard");
    const PlanReading reading = readPlanJson(instance, other, "plan.json");
    ASSERT_TRUE(reading.isPlan);
    ASSERT_EQ(reading.plan.steps.size(), 1u);
    EXPECT_EQ(reading.plan.steps[0].event.value(), 1u);
    EXPECT_FALSE(isValidPlan(validate(instance, reading.plan)));
}

}  // namespace
}  // namespace tempora
