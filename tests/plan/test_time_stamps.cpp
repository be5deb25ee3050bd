// stampEarliestTimes where the time step is below half an ulp of a time point: 0.3 and
// 0.30000000000000004 are neighbours, so minimalTimeStep (their gap over 10) added to the
// later one rounds back to it. The step after it still gets a time point after it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "InstanceBuilders.h"
#include "PlanBuilders.h"
#include "tempora/plan/TimeStamps.h"
#include "tempora/plan/Validate.h"

namespace tempora {
namespace {

// e [0.30000000000000004, 8] makes a, f [0.3, 8] makes b from a: e then f reaches the goal.
const char* const NEIGHBOURS =
    "Variables: a, b\nInitial State: not a, not b\nGoal: b\n"
    "Event e happens between 0.30000000000000004 and 8\nthen a\n"
    "Event f happens between 0.3 and 8\nIf a\nthen b\n";

TEST(StampEarliestTimes, AStepBelowHalfAnUlpTakesTheNextNumber) {
    const TemporalInstance instance = testing::instanceOfText(NEIGHBOURS);
    ASSERT_EQ(instance.vectOfEvents.size(), 2u);
    const EventId f{0};  // sorted by start: f, then e
    const EventId e{1};
    ASSERT_EQ(instance.event(e).name, "e");
    ASSERT_EQ(0.30000000000000004 + minimalTimeStep(instance), 0.30000000000000004);  // rounds back

    const double after = std::nextafter(0.30000000000000004, std::numeric_limits<double>::infinity());
    EXPECT_EQ(earliestStepTime(instance.event(f), 0.30000000000000004, minimalTimeStep(instance)), after);

    Plan plan = testing::planOfSteps({testing::step(e.value(), 0, 0.0), testing::step(f.value(), 0, 0.0)});
    ASSERT_TRUE(stampEarliestTimes(instance, plan));
    EXPECT_EQ(plan.steps[0].time, 0.30000000000000004);
    EXPECT_EQ(plan.steps[1].time, after);
    EXPECT_TRUE(isValidPlan(validate(instance, plan)));
}

}  // namespace
}  // namespace tempora
