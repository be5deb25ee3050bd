#pragma once

// A search instance packed for the planner's searches: a node (state, progress of every chain)
// is a row of bit fields in one or more 64-bit words, the 16-bit state first, then every
// chain's progress in as many bits as its length needs, a field never straddling two words
// and no word using its top bit. The trace bits after the identity belong to the depth-first
// search: the chain that advanced, the rule, and the parent's values of the variables some
// rule can change.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "tempora/instance/RuleMasks.h"
#include "tempora/instance/TemporalInstance.h"
#include "tempora/plan/EventChains.h"

namespace tempora::planner_detail {

// The smallest and the second smallest of values offered one at a time, and the place of the
// smallest: the end that bounds every chain but the one whose next event has it.
template <class Value>
struct TwoSmallest {
    Value least;
    Value second;
    std::size_t leastAt;

    void offer(Value value, std::size_t at) {
        if (value < least) {
            second = least;
            least = value;
            leastAt = at;
        } else if (value < second) {
            second = value;
        }
    }
};

constexpr std::size_t MAX_RULES_PER_STEP = std::size_t{1} << 16;
constexpr unsigned WORD_BITS_USED = 63;       // the top bit of a word stays clear
constexpr std::uint64_t STATE_BITS = 0xffff;  // the state field of the first word

struct Field {
    std::uint32_t word = 0;
    std::uint32_t shift = 0;
    std::uint64_t mask = 0;  // unshifted

    std::uint64_t get(const std::uint64_t* key) const { return (key[word] >> shift) & mask; }
    void put(std::uint64_t* key, std::uint64_t value) const {
        key[word] = (key[word] & ~(mask << shift)) | (value << shift);
    }
};

// Places bit fields one after another: a field that would straddle two words, or use a
// word's top bit, starts the next word.
class FieldPlacer {
public:
    Field place(unsigned width) {
        if (bit_ + width > WORD_BITS_USED) {
            ++word_;
            bit_ = 0;
        }
        Field field;
        field.word = word_;
        field.shift = bit_;
        field.mask = width == 0 ? 0 : (std::uint64_t{1} << width) - 1;
        bit_ += width;
        return field;
    }
    std::size_t wordsUsed() const { return word_ + 1; }

private:
    std::uint32_t word_ = 0;
    std::uint32_t bit_ = 0;
};

struct KeyLayout {
    std::size_t identityWords = 0;
    std::size_t words = 0;
    std::vector<std::uint64_t> identityMask;  // one per word
    Field state;
    std::vector<Field> progress;  // one per chain
    Field traceChain;
    Field traceRule;
    Field traceParent;  // the parent's state restricted to changeable, packed low
    // The placer as it stood after the identity: a search that keeps other payload places
    // its own fields from there.
    FieldPlacer afterIdentity;
};

using tempora::ConditionMasks;
using tempora::RuleMasks;

// A chain's next event, or past the chain's end an entry that never advances (both ends
// +infinity) and never bounds another chain. The ends also as ranks among every end and
// start of the plan's events, so that the bounds between chains compare integers.
struct ChainStep {
    double earliest;
    double latest;
    std::uint32_t eventId;
    std::uint32_t firstRule;
    std::uint32_t numOfRules;
    std::uint32_t earliestRank = 0;
    std::uint32_t latestRank = 0;
};

// The two smallest ends among the next events of the unfinished chains, and the chain of the
// smallest: a chain may advance when its next event begins before the next event of every
// other unfinished chain ends, before the smallest end among the others.
struct NextEnds {
    std::uint32_t least = std::numeric_limits<std::uint32_t>::max();
    std::uint32_t second = std::numeric_limits<std::uint32_t>::max();
    std::size_t leastChain = 0;

    static NextEnds of(const ChainStep* const* steps, std::size_t count) {
        NextEnds ends;
        ends.leastChain = count;
        for (std::size_t c = 0; c < count; ++c) {
            const std::uint32_t latest = steps[c]->latestRank;
            const bool lower = latest < ends.least;
            ends.second = lower ? ends.least : std::min(ends.second, latest);
            ends.leastChain = lower ? c : ends.leastChain;
            ends.least = lower ? latest : ends.least;
        }
        return ends;
    }

    bool allows(std::size_t chain, const ChainStep& step) const {
        return step.earliestRank < (chain == leastChain ? second : least);
    }
};

// The instance as the searches read it.
struct PackedPlan {
    std::vector<EventChain> chains;
    std::vector<std::uint32_t> chainOffset;  // into steps; chain c has length+1 entries
    std::vector<ChainStep> steps;
    std::vector<RuleMasks> rules;
    std::uint16_t initialState = 0;
    std::uint16_t goalPositive = 0;
    std::uint16_t goalNegative = 0;
    std::uint16_t changeable = 0;  // variables some rule can make true or false
    // Every event begins before every event ends: an unfinished chain always may advance.
    bool everyChainFree = true;
    KeyLayout layout;

    bool goalHolds(std::uint16_t s) const { return ConditionMasks{goalPositive, goalNegative}.heldBy(s); }

    // The changeable variables of a state, packed to the low bits in the order of their ids.
    // Usually the changeable variables are the lowest ids, and packing is a mask.
    std::uint64_t packChangeable(std::uint16_t s) const {
        if ((changeable & (changeable + 1u)) == 0) {
            return s & changeable;
        }
        std::uint64_t packed = 0;
        unsigned out = 0;
        for (unsigned rest = changeable; rest != 0; rest &= rest - 1) {
            packed |= static_cast<std::uint64_t>((s >> std::countr_zero(rest)) & 1u) << out++;
        }
        return packed;
    }
    std::uint16_t unpackChangeable(std::uint64_t packed, std::uint16_t fixedFrom) const {
        std::uint16_t s = static_cast<std::uint16_t>(fixedFrom & ~changeable);
        unsigned in = 0;
        for (unsigned v = 0; v < 16; ++v) {
            if ((changeable >> v) & 1u) {
                s = static_cast<std::uint16_t>(s | (((packed >> in++) & 1u) << v));
            }
        }
        return s;
    }
};

PackedPlan makePackedPlan(const TemporalInstance& instance);

// A node of up to 128 bits, for the exploration by layers of identities wider than a word.
__extension__ typedef unsigned __int128 Wide;

template <class Word>
inline constexpr unsigned WORD_BITS = sizeof(Word) * 8;

// The bits up to the highest one set.
inline unsigned bitWidth(std::uint64_t word) { return static_cast<unsigned>(std::bit_width(word)); }
inline unsigned bitWidth(Wide word) {
    const auto high = static_cast<std::uint64_t>(word >> 64);
    return high != 0 ? 64 + bitWidth(high) : bitWidth(static_cast<std::uint64_t>(word));
}

// What the expansion needs of a chain, side by side.
template <class Word>
struct ChainView {
    const ChainStep* steps;  // indexed by the chain's progress, the end entry last
    Word stride;             // what one more event of the chain adds to its word
    std::uint64_t mask;      // the progress field, unshifted
    std::uint64_t trace;     // the chain's number in the trace field (one-word keys of the plan)
    std::uint32_t shift;
};

// Where every chain's progress field begins in a node of one Word: the plan's own layout, when
// its identity fits one 64-bit word, or the state and then every field, one after another.
std::vector<std::uint32_t> planShifts(const PackedPlan& plan);
std::vector<std::uint32_t> packedShifts(const PackedPlan& plan);
// The bits a node of packedShifts takes: the state and every chain's field.
unsigned packedBits(const PackedPlan& plan);

// The state after one rule of a step, which the untimed searches choose (RuleMasks::next).
inline std::uint16_t nextState(const RuleMasks& m, std::uint16_t state) { return m.next(state); }

// The chains of a plan over nodes of one Word (a 64-bit word or Wide): the state in the low 16
// bits, each chain's progress field at its shift.
template <class Word>
class NodeChains {
public:
    NodeChains(const PackedPlan& plan, const std::vector<std::uint32_t>& shifts);
    // In the plan's own layout.
    explicit NodeChains(const PackedPlan& plan) : NodeChains(plan, planShifts(plan)) {}

    // The chains that may advance from a node, as bits: an unfinished chain whose next event
    // has rules and, unless every chain is free, begins before the next event of every other
    // unfinished chain ends (before the smallest end among the others). Every chain's next
    // step is left in steps.
    std::uint64_t advancing(Word node, std::array<const ChainStep*, 64>& steps) const {
        const std::size_t count = chains_.size();
        for (std::size_t c = 0; c < count; ++c) {
            const ChainView<Word>& chain = chains_[c];
            steps[c] = chain.steps + static_cast<std::size_t>((node >> chain.shift) & chain.mask);
        }
        std::uint64_t bits = 0;
        if (everyChainFree_) {
            for (std::size_t c = 0; c < count; ++c) {
                bits |= static_cast<std::uint64_t>(steps[c]->numOfRules != 0) << c;
            }
            return bits;
        }
        const NextEnds ends = NextEnds::of(steps.data(), count);
        for (std::size_t c = 0; c < count; ++c) {
            const ChainStep* step = steps[c];
            bits |= static_cast<std::uint64_t>(step->numOfRules != 0 && ends.allows(c, *step)) << c;
        }
        return bits;
    }

    // The same bits without the steps, from masks over every chain's positions where chains
    // have at most 63 events: a position may advance freely when its event has rules and
    // begins before the first event of every other chain ends (later events of a chain end
    // later still); only positions that may not are checked against the others' next events.
    // Chains of one event whose fields lie side by side are read together.
#if defined(__GNUC__)
    [[gnu::always_inline]]
#endif
    std::uint64_t
    advancingBits(Word node) const {
        std::uint64_t free = 0;
        return advancingBits(node, free);
    }

    // The same bits, and in `free` those of chains whose next event begins before the first
    // event of every other chain ends: it may advance whatever the other chains' progress.
#if defined(__GNUC__)
    [[gnu::always_inline]]
#endif
    std::uint64_t
    advancingBits(Word node, std::uint64_t& free) const {
        if (!masked_) {
            std::array<const ChainStep*, 64> steps;  // only the first size() entries are written and read
            free = 0;
            return advancing(node, steps);
        }
        std::uint64_t unfinishedSingles = 0;
        for (std::size_t k = 0; k < numOfRuns_; ++k) {
            const SingleRun& run = runs_[k];
            unfinishedSingles |= static_cast<std::uint64_t>((~node >> run.shift) & run.width) << run.firstChain;
        }
        std::uint64_t bits = unfinishedSingles & singleFree_;
        std::uint64_t bounded = unfinishedSingles & singleBounded_;
        for (std::size_t k = 0; k < numOfLongs_; ++k) {
            const LongChain& chain = longs_[k];
            const auto p = static_cast<std::uint64_t>((node >> chain.shift) & chain.mask);
            bits |= ((chain.free >> p) & 1u) << chain.chain;
            bounded |= ((chain.bounded >> p) & 1u) << chain.chain;
        }
        free = bits;
        if (bounded != 0) {
            std::array<const ChainStep*, 64> steps;  // only the first size() entries are written and read
            for (std::size_t c = 0; c < chains_.size(); ++c) {
                steps[c] = stepOf(node, c);
            }
            const NextEnds ends = NextEnds::of(steps.data(), chains_.size());
            for (; bounded != 0; bounded &= bounded - 1) {
                const auto c = static_cast<std::size_t>(std::countr_zero(bounded));
                bits |= static_cast<std::uint64_t>(ends.allows(c, *steps[c])) << c;
            }
        }
        return bits;
    }

    // The successors of a node by the chains in `taken` (bits of advancingBits), chain by
    // chain and rule by rule, the order of the depth-first search: visit(chain, rule, key,
    // state) with the successor's key (identity bits only) and state. This is the one place
    // where a one-word node's successors are made.
    template <class Visit>
#if defined(__GNUC__)
    [[gnu::always_inline]]
#endif
    void
    forEachSuccessor(Word node, std::uint64_t taken, Visit&& visit) const {
        const auto state = static_cast<std::uint16_t>(node & STATE_BITS);
        for (; taken != 0; taken &= taken - 1) {
            const auto c = static_cast<std::size_t>(std::countr_zero(taken));
            const ChainStep& step = *stepOf(node, c);
            const Word advanced = (node + chains_[c].stride) & ~Word{STATE_BITS};
            const RuleMasks* rule = rules_ + step.firstRule;
            for (std::uint32_t r = 0; r < step.numOfRules; ++r) {
                const std::uint16_t next = nextState(rule[r], state);
                visit(c, r, advanced | next, next);
            }
        }
    }

    // A chain's next step at a node.
    const ChainStep* stepOf(Word node, std::size_t c) const {
        const ChainView<Word>& chain = chains_[c];
        return chain.steps + static_cast<std::size_t>((node >> chain.shift) & chain.mask);
    }

    const ChainView<Word>& operator[](std::size_t c) const { return chains_[c]; }
    std::size_t size() const { return chains_.size(); }

private:
    // A chain of several events: its field and, over its positions, those whose event may
    // always advance and those whose event has rules but may be held back.
    struct LongChain {
        std::uint64_t shift;
        std::uint64_t mask;
        std::uint64_t free;
        std::uint64_t bounded;
        std::uint64_t chain;
    };
    // Chains of one event with neighbouring one-bit fields: a field is 0 until the event occurs.
    struct SingleRun {
        std::uint64_t shift;  // of the first chain's field
        std::uint64_t width;  // a mask of as many bits as the run has chains
        std::uint64_t firstChain;
    };

    std::vector<ChainView<Word>> chains_;
    const RuleMasks* rules_;
    // At most 64 chains when masked; fixed arrays spare a small search two allocations, and
    // only the first numOfLongs_ and numOfRuns_ entries are ever written or read.
    std::array<LongChain, 64> longs_;
    std::array<SingleRun, 64> runs_;
    std::size_t numOfLongs_ = 0;
    std::size_t numOfRuns_ = 0;
    std::uint64_t singleFree_ = 0;     // chains of one event that may always advance
    std::uint64_t singleBounded_ = 0;  // chains of one event that may be held back
    bool masked_ = false;
    bool everyChainFree_ = true;
};

// The chains of a plan whose identity fits one 64-bit word, in its own layout.
using OneWordChains = NodeChains<std::uint64_t>;

}  // namespace tempora::planner_detail
