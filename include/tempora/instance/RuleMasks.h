#pragma once

// A causal rule as four 16-bit masks over the state's bits, for the loops that play many
// events: the quiet runs of the simulation and the planner's packed searches.

#include <cstdint>

#include "tempora/instance/Event.h"
#include "tempora/instance/SystemState.h"

namespace tempora {

// The 16 bits of a state or condition set as one word, bit i the variable of id i.
inline std::uint16_t stateBits(const VarBitset& bits) { return static_cast<std::uint16_t>(bits.to_ulong()); }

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

    // The conditions missed, tested at once: `&&` tends to compile into a branch, which the
    // searches' loops over many states pay for.
    bool applies(std::uint16_t s) const { return (((s & prePositive) ^ prePositive) | (s & preNegative)) == 0; }
    // The state after the rule, which must apply: its positive post-conditions set, then its
    // negative ones cleared, as CausalRule::getNextState.
    std::uint16_t apply(std::uint16_t s) const {
        return static_cast<std::uint16_t>((s | postPositive) & ~postNegative);
    }
    // The state after the event with this rule: unchanged when the rule does not apply.
    std::uint16_t next(std::uint16_t s) const { return applies(s) ? apply(s) : s; }
};

}  // namespace tempora
