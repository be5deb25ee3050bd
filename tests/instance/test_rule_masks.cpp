// How an event is played: the last rule whose pre-conditions hold, and the goal test, against
// a plain reading of the rules variable by variable.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "InstanceBuilders.h"
#include "tempora/instance/RuleMasks.h"

namespace tempora {
namespace {

using testing::makeEvent;
using testing::makeRule;
using testing::stateOf;

// Whether the state meets the conditions, read one variable at a time.
bool plainlyHeld(const ConditionSet& conditions, const SystemState& state) {
    for (std::size_t v = 0; v < MAX_NUM_OF_VARIABLES; ++v) {
        if ((conditions.positiveVarBitset[v] && !state.stateBitset[v]) ||
            (conditions.negativeVarBitset[v] && state.stateBitset[v])) {
            return false;
        }
    }
    return true;
}

// The index of the rule an event's occurrence applies, read from the last rule back; the
// number of rules when none holds.
std::size_t plainRule(const Event& event, const SystemState& state) {
    for (std::size_t k = event.vectOfCausalRules.size(); k > 0; --k) {
        if (plainlyHeld(event.vectOfCausalRules[k - 1].preConditions, state)) {
            return k - 1;
        }
    }
    return event.vectOfCausalRules.size();
}

// The state after the event: the rule's variables made true, then those made false.
SystemState plainPlay(const Event& event, const SystemState& state) {
    const std::size_t k = plainRule(event, state);
    if (k == event.vectOfCausalRules.size()) {
        return state;
    }
    SystemState after = state;
    const ConditionSet& post = event.vectOfCausalRules[k].postConditions;
    for (std::size_t v = 0; v < MAX_NUM_OF_VARIABLES; ++v) {
        if (post.positiveVarBitset[v]) {
            after.stateBitset[v] = true;
        }
    }
    for (std::size_t v = 0; v < MAX_NUM_OF_VARIABLES; ++v) {
        if (post.negativeVarBitset[v]) {
            after.stateBitset[v] = false;
        }
    }
    return after;
}

std::vector<RuleMasks> masksOf(const Event& event) {
    std::vector<RuleMasks> masks;
    for (const CausalRule& rule : event.vectOfCausalRules) {
        masks.push_back(RuleMasks::of(rule));
    }
    return masks;
}

// Every way of playing agrees with the plain reading: the rule chosen (as an index over the
// masks and as the event's rule), the state after (over the masks and through the rule).
void expectPlayedPlainly(const Event& event, const SystemState& state, const std::string& title) {
    const std::vector<RuleMasks> masks = masksOf(event);
    const auto count = static_cast<std::uint32_t>(masks.size());
    const std::uint16_t s = stateBits(state.stateBitset);
    const std::size_t expected = plainRule(event, state);
    const auto same = [](const RuleMasks& rule) -> const RuleMasks& { return rule; };
    const RuleMasks* found = lastHoldingRule(masks.data(), masks.data() + count, s, same);
    EXPECT_EQ(static_cast<std::size_t>(found - masks.data()), expected) << title;
    const CausalRule* rule = lastApplicableRule(event, state);
    EXPECT_EQ(rule == nullptr ? count : static_cast<std::size_t>(rule - event.vectOfCausalRules.data()), expected)
        << title;
    const SystemState after = plainPlay(event, state);
    EXPECT_EQ(playEvent(masks.data(), masks.data() + count, s), stateBits(after.stateBitset)) << title;
    if (rule != nullptr) {
        EXPECT_EQ(rule->getNextState(state).stateBitset, after.stateBitset) << title;
    }
}

TEST(PlayEvent, TheLastRuleWhosePreConditionsHold) {
    struct Case {
        const char* title;
        std::vector<CausalRule> rules;
        std::vector<VarId> state;
        std::size_t rule;  // the one applied; the number of rules when none
        std::vector<VarId> after;
    };
    const std::vector<Case> cases = {
        {"no rules", {}, {3}, 0, {3}},
        {"no rule holds", {makeRule({0}, {}, {1}, {}), makeRule({}, {2}, {3}, {})}, {2}, 2, {2}},
        {"several hold: the last wins",
         {makeRule({}, {}, {1}, {}), makeRule({0}, {}, {2}, {}), makeRule({0}, {1}, {3}, {0})},
         {0},
         2,
         {3}},
        {"a later rule that fails leaves an earlier one",
         {makeRule({}, {}, {1}, {}), makeRule({0}, {}, {2}, {}), makeRule({1}, {}, {3}, {})},
         {0},
         1,
         {0, 2}},
        {"the same rules, the last holds",
         {makeRule({}, {}, {1}, {}), makeRule({0}, {}, {2}, {}), makeRule({1}, {}, {3}, {})},
         {0, 1},
         2,
         {0, 1, 3}},
        {"the same rules, only the first holds",
         {makeRule({}, {}, {1}, {}), makeRule({0}, {}, {2}, {}), makeRule({1}, {}, {3}, {})},
         {},
         0,
         {1}},
        {"a negation fails", {makeRule({}, {}, {4}, {}), makeRule({}, {5}, {6}, {})}, {5}, 0, {4, 5}},
        {"a negation holds", {makeRule({}, {}, {4}, {}), makeRule({}, {5}, {6}, {})}, {}, 1, {6}},
        {"positive and negative pre-conditions together",
         {makeRule({0, 1}, {2, 3}, {7}, {0}), makeRule({0}, {1}, {8}, {})},
         {0, 1, 9},
         0,
         {1, 7, 9}},
        {"a variable both required true and false never holds", {makeRule({2}, {2}, {1}, {})}, {2}, 1, {2}},
        {"made true and false: false wins", {makeRule({}, {}, {1, 2}, {2})}, {}, 0, {1}},
        {"no pre-conditions hold in every state",
         {makeRule({3}, {}, {0}, {}), makeRule({}, {}, {}, {15})},
         {3, 15},
         1,
         {3}},
    };
    for (const Case& c : cases) {
        const Event event = makeEvent("e", 0, 1, c.rules);
        const SystemState state = stateOf(c.state);
        ASSERT_EQ(plainRule(event, state), c.rule) << c.title;  // the table reads the rules plainly too
        ASSERT_EQ(plainPlay(event, state).stateBitset, stateOf(c.after).stateBitset) << c.title;
        expectPlayedPlainly(event, state, c.title);
    }
}

TEST(PlayEvent, AgreesWithThePlainReadingOnGeneratedRules) {
    std::mt19937 random(35);
    // Few variables, so that pre-conditions hold often enough for every rule to be chosen.
    const auto subset = [&random](unsigned variables) {
        return static_cast<std::uint16_t>(random() & ((1u << variables) - 1) & random());
    };
    const auto ids = [](std::uint16_t bits) {
        std::vector<VarId> list;
        for (VarId v = 0; v < MAX_NUM_OF_VARIABLES; ++v) {
            if (((bits >> v) & 1u) != 0) {
                list.push_back(v);
            }
        }
        return list;
    };
    for (int k = 0; k < 2000; ++k) {
        const unsigned variables = k % 2 == 0 ? 4 : 16;
        std::vector<CausalRule> rules;
        for (std::uint32_t r = random() % 6; r > 0; --r) {
            const std::uint16_t positive = subset(variables);
            rules.push_back(makeRule(ids(positive), ids(subset(variables) & ~positive), ids(subset(variables)),
                                     ids(subset(variables))));
        }
        const Event event = makeEvent("e", 0, 1, rules);
        SystemState state;
        state.stateBitset = VarBitset(static_cast<unsigned long>(random() & 0xffffu));
        expectPlayedPlainly(event, state, "case " + std::to_string(k));
    }
}

TEST(GoalTest, ConditionMasksHoldAsThePlainReading) {
    std::mt19937 random(16);
    for (int k = 0; k < 2000; ++k) {
        // Goals over four variables hold about a third of the time; over sixteen, seldom.
        const unsigned long variables = k % 2 == 0 ? 0xfu : 0xffffu;
        ConditionSet goal;
        goal.positiveVarBitset = VarBitset(static_cast<unsigned long>(random() & random()) & variables);
        goal.negativeVarBitset = VarBitset(static_cast<unsigned long>(random() & random()) & variables);
        SystemState state;
        state.stateBitset = VarBitset(static_cast<unsigned long>(random() & 0xffffu));
        const bool plain = plainlyHeld(goal, state);
        EXPECT_EQ(ConditionMasks::of(goal).heldBy(stateBits(state.stateBitset)), plain) << "case " << k;
        EXPECT_EQ(goal.isSatisfiedBy(state), plain) << "case " << k;
    }
}

}  // namespace
}  // namespace tempora
