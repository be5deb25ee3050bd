/*
 * Plays single events from given states and checks both the resulting step and its written report.
 * playStep takes an event, a time, a pointer to a rule (or null) and the state before; the step it
 * returns is compared field by field or passed on to writeStep. States are compared through their
 * bitsets.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "InstanceBuilders.h"
#include "tempora/simulation/Step.h"

namespace tempora {
namespace {

using testing::makeEvent;
using testing::makeInstance;
using testing::makeRule;
using testing::stateOf;
using testing::stateText;

TEST(PlayStep, AppliesTheRuleOnlyWhereItHolds) {
    struct Case {
        const char* title;
        CausalRule rule;
        std::vector<VarId> before;
        std::vector<VarId> after;
    };
    // makeRule lists the pre-conditions true and false, then the post-conditions true and false.
    // In the first row, {0} meets the pre-condition; setting 1 and 2, then clearing 2 and 0,
    // leaves {1}: a variable on both post-condition lists ends false.
    const std::vector<Case> cases = {
        {"makes true, then false", makeRule({0}, {}, {1, 2}, {2, 0}), {0}, {1}},
        {"pre-conditions fail: no change", makeRule({0}, {1}, {2}, {}), {0, 1}, {0, 1}},
        {"no pre-conditions always holds", makeRule({}, {}, {3}, {}), {}, {3}},
    };
    for (const Case& c : cases) {
        const Step step = playStep(EventId{4}, 2.5, &c.rule, stateOf(c.before));
        EXPECT_EQ(step.before.stateBitset, stateOf(c.before).stateBitset) << c.title;
        EXPECT_EQ(step.after.stateBitset, stateOf(c.after).stateBitset) << c.title;
        EXPECT_EQ(step.event, EventId{4}) << c.title;
        EXPECT_EQ(step.timePoint, 2.5) << c.title;
    }
    // A null rule still gives a step, whose state passes through unchanged.
    const Step withoutRule = playStep(EventId{0}, 1.0, nullptr, stateOf({5}));
    EXPECT_EQ(withoutRule.after.stateBitset, stateOf({5}).stateBitset);
}

TEST(WriteStep, ReportsEventRuleAndStateReached) {
    const TemporalInstance instance =
        makeInstance({"p", "q"}, {makeEvent("A", 0, 10, {makeRule({}, {}, {0}, {})})}, {0});
    const std::string stars = "***************************************\n";
    std::ostringstream out;
    writeStep(instance, playStep(EventId{0}, 9.5, &instance.vectOfEvents[0].vectOfCausalRules[0], SystemState{}), out);
    // The empty pre-conditions still get their line, two tabs and nothing more. The rule makes
    // only variable 0 true, hence p on and q off, "10".
    EXPECT_EQ(out.str(), stars + "Event A occurs at the time point 9.5\nwith the following causal rule applied:\n" +
                             "\tIf before the event we have\n\t\t\n\tthen after the event we might have\n\t\tp,\n" +
                             stars + "New state reached:\n" + stateText({"p", "q"}, "10"));

    // No rule applied reads as the empty rule.
    std::ostringstream none;
    writeStep(instance, playStep(EventId{0}, 3.0, nullptr, SystemState{}), none);
    EXPECT_NE(none.str().find("applied:\n\tIf before the event we have\n\t\t\n\tthen after the event we might have\n"
                              "\t\t\n"),
              std::string::npos);
}

}  // namespace
}  // namespace tempora
