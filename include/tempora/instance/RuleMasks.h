#pragma once

// How an event is played: the last of its rules whose pre-conditions hold takes effect, or
// none does and the state stays. Conditions and rules as 16-bit masks over the state's bits,
// for the loops that play many events (the runs of the simulation, the exact sweep, the
// searches); the reported runs, the replays and validation play through the same functions.

#include <cstdint>

#include "tempora/instance/Event.h"
#include "tempora/instance/SystemState.h"

namespace tempora {

// The 16 bits of a state or condition set as one word, bit i the variable of id i.
inline std::uint16_t stateBits(const VarBitset& bits) { return static_cast<std::uint16_t>(bits.to_ulong()); }

// Whether s has every bit of `positive` set and every bit of `negative` clear. A rule's
// pre-conditions hold or fail from one state to the next, so the conditions missed are tested
// at once: `&&` tends to compile into a branch, which the loops over many states pay for.
inline bool conditionsHold(std::uint16_t positive, std::uint16_t negative, std::uint16_t s) {
    return (((s & positive) ^ positive) | (s & negative)) == 0;
}

// A condition set as masks: the goal.
struct ConditionMasks {
    std::uint16_t positive = 0;
    std::uint16_t negative = 0;

    static ConditionMasks of(const ConditionSet& set) {
        return ConditionMasks{stateBits(set.positiveVarBitset), stateBits(set.negativeVarBitset)};
    }
    // conditionsHold's test, for the goal: it seldom holds, and a branch on the first
    // comparison, almost always predicted, is the cheaper where every successor is tested.
    bool heldBy(std::uint16_t s) const { return (s & positive) == positive && (s & negative) == 0; }
};

struct RuleMasks {
    std::uint16_t prePositive;
    std::uint16_t preNegative;
    std::uint16_t postPositive;
    std::uint16_t postNegative;

    static RuleMasks of(const CausalRule& rule) {
        return RuleMasks{
            stateBits(rule.preConditions.positiveVarBitset), stateBits(rule.preConditions.negativeVarBitset),
            stateBits(rule.postConditions.positiveVarBitset), stateBits(rule.postConditions.negativeVarBitset)};
    }

    bool applies(std::uint16_t s) const { return conditionsHold(prePositive, preNegative, s); }
    // The state after the rule, which must apply: its positive post-conditions set, then its
    // negative ones cleared.
    std::uint16_t apply(std::uint16_t s) const {
        return static_cast<std::uint16_t>((s | postPositive) & ~postNegative);
    }
    // The state after this rule alone: unchanged when it does not apply. Branch-free, since
    // whether a rule applies changes from one state to the next, which a predicted branch
    // pays for.
    std::uint16_t next(std::uint16_t s) const {
        const unsigned keep = 0u - static_cast<unsigned>(!applies(s));
        return static_cast<std::uint16_t>((apply(s) & ~keep) | (s & keep));
    }
};

// Which rule an event applies: the last rule of [first, last) whose pre-conditions hold in
// s, or last when none does; masksOf(rule) gives a rule's masks.
template <class Rule, class MasksOf>
inline const Rule* lastHoldingRule(const Rule* first, const Rule* last, std::uint16_t s, const MasksOf& masksOf) {
    for (const Rule* rule = last; rule != first;) {
        --rule;
        if (masksOf(*rule).applies(s)) {
            return rule;
        }
    }
    return last;
}

// The state after an event whose rules, laid out as masks in the event's order, are
// [first, last) occurs in s: lastHoldingRule's rule applied, written out for the loops that
// play many events. Leaving the loop with the new state, rather than testing afterwards
// which rule was found, keeps the quiet runs as fast as a forward loop over reversed rules.
inline std::uint16_t playEvent(const RuleMasks* first, const RuleMasks* last, std::uint16_t s) {
    for (const RuleMasks* rule = last; rule != first;) {
        --rule;
        if (rule->applies(s)) {
            s = rule->apply(s);
            break;
        }
    }
    return s;
}

// The rule that takes effect when `event` occurs in `state`: the last of its rules whose
// pre-conditions hold, or null when none does.
inline const CausalRule* lastApplicableRule(const Event& event, const SystemState& state) {
    const CausalRule* first = event.vectOfCausalRules.data();
    const CausalRule* last = first + event.vectOfCausalRules.size();
    const CausalRule* rule = lastHoldingRule(first, last, stateBits(state.stateBitset),
                                             [](const CausalRule& r) { return RuleMasks::of(r); });
    return rule == last ? nullptr : rule;
}

}  // namespace tempora
