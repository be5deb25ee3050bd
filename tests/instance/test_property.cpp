// A property's verdict on a run's states: the goals a disjunction, the avoided conditions
// tested first after every event and alone at the start.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tempora/instance/Property.h"

namespace tempora {
namespace {

// Bits: up (1), loss (2), split (4).
constexpr std::uint16_t UP = 1;
// The bits follow the order in which variables are declared: the last test declares up, then loss,
// and expects masks 1 and 2 from the load.
constexpr std::uint16_t LOSS = 2;
constexpr std::uint16_t SPLIT = 4;

// The first mask holds the variables that must be true, the second those that must be false. So
// only(UP, LOSS) is met by state 1 but not by state 3, where loss is true too.
ConditionMasks only(std::uint16_t positive, std::uint16_t negative = 0) { return ConditionMasks{positive, negative}; }

struct RunCase {
    const char* what;
    Property property;
    std::uint16_t initial;
    std::vector<std::uint16_t> states;
    PropertyVerdict verdict;
    // The number of events played when the verdict fell: 0 for the initial state, k for the state
    // after the k-th event. An open run gives the number of all its events.
    std::size_t step;
};

TEST(Property, JudgesARunByTheFirstStateThatDecides) {
    const Property upWithoutLoss{{only(UP, LOSS)}, {}};
    const Property upAvoidingSplit{{only(UP)}, {only(SPLIT)}};
    // The avoided condition needs split true and up false, so state 4 meets it and state 5 does
    // not.
    const Property upOrLoss{{only(UP), only(LOSS)}, {only(SPLIT, UP)}};
    // In the first case the states are 2, 1 and 3: 2 lacks up, 1 meets the goal at step 2, and 3
    // is no longer looked at. In the case with a negation the run starts in 5, which is not
    // avoided and whose up does not yet count as the goal; state 4 then fails it at step 1.
    const std::vector<RunCase> cases = {
        {"reached after the second event", upWithoutLoss, 0, {LOSS, UP, UP | LOSS}, PropertyVerdict::reached, 2},
        {"never reached", upWithoutLoss, 0, {LOSS, UP | LOSS}, PropertyVerdict::open, 2},
        {"no events", upWithoutLoss, 0, {}, PropertyVerdict::open, 0},
        {"a goal at the start counts only after an event", upWithoutLoss, UP, {UP}, PropertyVerdict::reached, 1},
        {"a goal at the start lost by the first event", upWithoutLoss, UP, {LOSS, 0}, PropertyVerdict::open, 2},
        {"an avoided initial state fails at once", upAvoidingSplit, SPLIT, {UP}, PropertyVerdict::failed, 0},
        {"an avoided state before the goal", upAvoidingSplit, 0, {SPLIT, UP}, PropertyVerdict::failed, 1},
        {"a state that meets both fails", upAvoidingSplit, 0, {UP | SPLIT}, PropertyVerdict::failed, 1},
        {"what comes after the goal does not matter", upAvoidingSplit, 0, {UP, SPLIT}, PropertyVerdict::reached, 1},
        {"an avoided state left again still failed", upAvoidingSplit, 0, {SPLIT, 0, UP}, PropertyVerdict::failed, 1},
        {"either goal counts", upOrLoss, 0, {LOSS}, PropertyVerdict::reached, 1},
        {"the second goal met with an avoided condition", upOrLoss, 0, {0, LOSS | SPLIT}, PropertyVerdict::failed, 2},
        {"an avoided condition with a negation", upOrLoss, SPLIT | UP, {SPLIT}, PropertyVerdict::failed, 1},
        {"no goal at all", Property{{}, {only(SPLIT)}}, 0, {UP, LOSS}, PropertyVerdict::open, 2},
    };
    for (const RunCase& c : cases) {
        const RunVerdict verdict = runVerdict(c.property, c.initial, c.states);
        EXPECT_EQ(verdict.verdict, c.verdict) << c.what;
        EXPECT_EQ(verdict.step, c.step) << c.what;
    }
}

TEST(Property, NamesTheAvoidedConditionMet) {
    // The third condition is met only where the first two are as well, so its index can never be
    // the answer.
    const Property property{{only(UP)}, {only(SPLIT), only(LOSS), only(SPLIT | LOSS)}};
    // State 6 meets all three conditions, and the lowest index is given.
    EXPECT_EQ(property.avoidedBy(SPLIT | LOSS), 0U);
    EXPECT_EQ(property.avoidedBy(LOSS | UP), 1U);
    // No condition met is an empty optional, which must be kept apart from index 0, the first
    // condition.
    EXPECT_FALSE(property.avoidedBy(UP).has_value());
}

TEST(Property, TheFilesGoalUnlessGoalsAreGiven) {
    TemporalInstance instance;
    ASSERT_TRUE(instance
                    .load(LoadSource::text("Variables: up, loss\nGoal: up, not loss\n"
                                           "Event e happens between 1 and 2\nthen up\n"))
                    .loaded);
    const Property file = Property::ofGoal(instance);
    // Asserted, not just expected, because the element is read next.
    ASSERT_EQ(file.goals.size(), 1U);
    EXPECT_EQ(file.goals[0].positive, UP);
    EXPECT_EQ(file.goals[0].negative, LOSS);
    EXPECT_TRUE(file.avoided.empty());

    // An empty list of goals falls back on the goal of the file, while the avoided conditions
    // given are kept.
    const Property defaulted = Property::of(instance, {}, {only(LOSS)});
    ASSERT_EQ(defaulted.goals.size(), 1U);
    EXPECT_EQ(defaulted.goals[0].positive, UP);
    EXPECT_EQ(defaulted.avoided.size(), 1U);

    // Goals that are given replace the file's instead of joining it: two are passed and two come
    // back, in the same order. The second asks only that up be false.
    const Property given = Property::of(instance, {only(LOSS), only(0, UP)}, {});
    ASSERT_EQ(given.goals.size(), 2U);
    EXPECT_EQ(given.goals[1].negative, UP);
}

}  // namespace
}  // namespace tempora
