// The depth-first search over packed nodes.
//
// A node (state, progress of every chain) is a row of bit fields in one or more 64-bit words:
// the 16-bit state first, then every chain's progress in as many bits as its length needs,
// a field never straddling two words and no word using its top bit (the visited set's empty
// mark). The trace of a node sits in the bits after its identity: the chain that advanced,
// the rule, and the parent's values of the variables some rule can change; the parent's
// other variables equal the node's, and its progress is the node's with that chain one back.
//
// The expansion order, the first-reached traces and the goal test are those of the search
// it replaces: the open stack is popped from the back, successors come chain by chain and
// rule by rule, a successor is entered and pushed only when new, and the goal is tested on
// every successor.

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#if __has_include(<unistd.h>)
#include <unistd.h>
#endif

#include "NodeTable.h"
#include "tempora/planner/SearchPlan.h"

namespace tempora {

namespace {

using planner_detail::NodeTable;

constexpr std::size_t MAX_RULES_PER_STEP = std::size_t{1} << 16;
constexpr unsigned WORD_BITS_USED = 63;  // the top bit of a word stays clear
// New nodes between two looks at the clock for the progress callback.
constexpr std::uint64_t PROGRESS_CHECK_NODES = 1u << 14;

struct Field {
    std::uint32_t word = 0;
    std::uint32_t shift = 0;
    std::uint64_t mask = 0;  // unshifted

    std::uint64_t get(const std::uint64_t* key) const { return (key[word] >> shift) & mask; }
    void put(std::uint64_t* key, std::uint64_t value) const {
        key[word] = (key[word] & ~(mask << shift)) | (value << shift);
    }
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
};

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

unsigned bitsFor(std::uint64_t largestValue) { return static_cast<unsigned>(std::bit_width(largestValue)); }

struct RuleMasks {
    std::uint16_t prePositive;
    std::uint16_t preNegative;
    std::uint16_t postPositive;
    std::uint16_t postNegative;

    std::uint16_t next(std::uint16_t s) const {
        if ((s & prePositive) != prePositive || (s & preNegative) != 0) {
            return s;  // the rule does not apply: the event occurs without effect
        }
        return static_cast<std::uint16_t>((s | postPositive) & ~postNegative);
    }
};

// A chain's next event, or past the chain's end an entry that never advances (both ends
// +infinity) and never bounds another chain.
struct ChainStep {
    double earliest;
    double latest;
    std::uint32_t eventId;
    std::uint32_t firstRule;
    std::uint32_t numOfRules;
};

// The two smallest ends among the next events of the unfinished chains, and the chain of the
// smallest: a chain may advance when its next event begins before the next event of every
// other unfinished chain ends, before the smallest end among the others.
struct NextEnds {
    double least = std::numeric_limits<double>::infinity();
    double second = std::numeric_limits<double>::infinity();
    std::size_t leastChain = 0;

    static NextEnds of(const ChainStep* const* steps, std::size_t count) {
        NextEnds ends;
        ends.leastChain = count;
        for (std::size_t c = 0; c < count; ++c) {
            const double latest = steps[c]->latest;
            if (latest < ends.least) {
                ends.second = ends.least;
                ends.least = latest;
                ends.leastChain = c;
            } else if (latest < ends.second) {
                ends.second = latest;
            }
        }
        return ends;
    }

    bool allows(std::size_t chain, const ChainStep& step) const {
        return step.earliest < (chain == leastChain ? second : least);
    }
};

std::uint16_t toBits(const VarBitset& bits) { return static_cast<std::uint16_t>(bits.to_ulong()); }

struct Plan {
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

    bool goalHolds(std::uint16_t s) const { return (s & goalPositive) == goalPositive && (s & goalNegative) == 0; }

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

Plan makePlan(const TemporalInstance& instance) {
    Plan plan;
    buildEventChains(instance, plan.chains);

    // The rules are laid out in the order of the steps that try them.
    const std::vector<Event>& events = instance.vectOfEvents;
    constexpr double never = std::numeric_limits<double>::infinity();
    std::size_t mostRules = 0;
    plan.chainOffset.reserve(plan.chains.size());
    plan.steps.reserve(events.size() + plan.chains.size());
    for (const EventChain& chain : plan.chains) {
        plan.chainOffset.push_back(static_cast<std::uint32_t>(plan.steps.size()));
        for (const EventId id : chain) {
            const std::uint32_t eventId = id.value();
            const Event& event = events[eventId];
            const std::size_t tried = std::min(event.vectOfCausalRules.size(), MAX_RULES_PER_STEP);
            mostRules = std::max(mostRules, tried);
            plan.steps.push_back(ChainStep{event.earliestTimePoint, event.latestTimePoint, eventId,
                                           static_cast<std::uint32_t>(plan.rules.size()),
                                           static_cast<std::uint32_t>(tried)});
            for (std::size_t r = 0; r < tried; ++r) {
                const CausalRule& rule = event.vectOfCausalRules[r];
                const RuleMasks masks{
                    toBits(rule.preConditions.positiveVarBitset), toBits(rule.preConditions.negativeVarBitset),
                    toBits(rule.postConditions.positiveVarBitset), toBits(rule.postConditions.negativeVarBitset)};
                plan.changeable = static_cast<std::uint16_t>(plan.changeable | masks.postPositive | masks.postNegative);
                plan.rules.push_back(masks);
            }
        }
        plan.steps.push_back(ChainStep{never, never, 0, 0, 0});
    }
    double latestBegin = -never;
    double earliestEnd = never;
    for (const Event& event : events) {
        latestBegin = std::max(latestBegin, event.earliestTimePoint);
        earliestEnd = std::min(earliestEnd, event.latestTimePoint);
    }
    plan.everyChainFree = events.empty() || latestBegin < earliestEnd;

    plan.initialState = toBits(instance.initialState.stateBitset);
    plan.goalPositive = toBits(instance.goal.positiveVarBitset);
    plan.goalNegative = toBits(instance.goal.negativeVarBitset);

    KeyLayout& layout = plan.layout;
    FieldPlacer placer;
    layout.state = placer.place(16);
    for (const EventChain& chain : plan.chains) {
        layout.progress.push_back(placer.place(bitsFor(chain.size())));
    }
    layout.identityWords = placer.wordsUsed();
    layout.traceChain = placer.place(plan.chains.empty() ? 0 : bitsFor(plan.chains.size() - 1));
    layout.traceRule = placer.place(mostRules == 0 ? 0 : bitsFor(mostRules - 1));
    layout.traceParent = placer.place(static_cast<unsigned>(std::popcount(plan.changeable)));
    layout.words = placer.wordsUsed();
    layout.identityMask.assign(layout.words, 0);
    layout.identityMask[layout.state.word] |= layout.state.mask << layout.state.shift;
    for (const Field& field : layout.progress) {
        layout.identityMask[field.word] |= field.mask << field.shift;
    }
    return plan;
}

struct Explored {
    SearchOutcome outcome = SearchOutcome::no_solution;
    std::vector<std::uint64_t> goalKey;
    std::uint64_t nodesStored = 0;
    std::uint64_t peakBytesHeld = 0;
};

class ProgressClock {
public:
    ProgressClock(const SearchLimits& limits, std::chrono::steady_clock::time_point start)
        : limits_(limits), start_(start), last_(start) {}

    void check(std::uint64_t nodesStored, std::uint64_t bytesHeld) {
        if (!limits_.onProgress) {
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now - last_ < limits_.progressInterval) {
            return;
        }
        last_ = now;
        SearchProgress progress;
        progress.nodesStored = nodesStored;
        progress.seconds = std::chrono::duration<double>(now - start_).count();
        progress.nodesPerSecond = progress.seconds > 0.0 ? static_cast<double>(nodesStored) / progress.seconds : 0.0;
        progress.bytesHeld = bytesHeld;
        limits_.onProgress(progress);
    }

private:
    const SearchLimits& limits_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_;
};

// Successors of one expansion are looked up in batches: their slots are requested from
// memory together before the first is examined.
constexpr std::size_t BATCH = 32;

struct Successor {
    std::uint64_t hash;
    std::uint16_t state;
    std::uint32_t chain;
    std::uint32_t rule;
};

// What the expansion needs of a chain, side by side.
struct ChainView {
    const ChainStep* steps;  // indexed by the chain's progress, the end entry last
    std::uint64_t stride;    // what one more event of the chain adds to its word
    std::uint64_t mask;      // the progress field, unshifted
    std::uint64_t trace;     // the chain's number in the trace field (one-word keys)
    std::uint32_t shift;
};

template <std::size_t FixedWords>
class Explorer {
public:
    Explorer(const Plan& plan, const SearchLimits& limits, std::chrono::steady_clock::time_point start)
        : plan_(plan),
          layout_(plan.layout),
          limits_(limits),
          table_(plan.layout.identityMask),
          clock_(limits, start),
          numOfChains_(plan.chains.size()) {
        chains_.reserve(numOfChains_);
        for (std::size_t c = 0; c < numOfChains_; ++c) {
            const Field& field = plan.layout.progress[c];
            chains_.push_back(ChainView{plan.steps.data() + plan.chainOffset[c], std::uint64_t{1} << field.shift,
                                        field.mask, static_cast<std::uint64_t>(c) << plan.layout.traceChain.shift,
                                        field.shift});
        }
    }

    // Room for count keys: on the stack when their width is known.
    template <std::size_t Count>
    static auto keyBuffer([[maybe_unused]] std::size_t words) {
        if constexpr (FixedWords == 0) {
            return std::vector<std::uint64_t>(Count * words);
        } else {
            return std::array<std::uint64_t, Count * FixedWords>{};
        }
    }

    Explored run(const std::vector<std::uint64_t>& startKey) {
        if constexpr (FixedWords == 1) {
            if (numOfChains_ <= 64) {  // always so: every chain takes a bit of the word
                return runOneWord(startKey[0]);
            }
        }
        Explored result;
        const std::size_t n = table_.words();
        if (limits_.maxStoredNodes < 1) {
            result.outcome = SearchOutcome::limit_reached;
            return result;
        }
        {
            const std::uint64_t h = table_.hash(startKey.data());
            table_.insert(table_.find(startKey.data(), h), startKey.data(), h);
        }
        if (plan_.goalHolds(plan_.initialState)) {
            result.outcome = SearchOutcome::found;
            result.goalKey = startKey;
            return finish(result);
        }
        stack_.insert(stack_.end(), startKey.begin(), startKey.end());

        auto node = keyBuffer<1>(n);
        auto batchKeys = keyBuffer<BATCH>(n);
        Successor batch[BATCH];
        std::vector<const ChainStep*> current(numOfChains_);  // every chain's next event
        while (!stack_.empty()) {
            std::copy(stack_.end() - static_cast<std::ptrdiff_t>(n), stack_.end(), node.begin());
            stack_.resize(stack_.size() - n);
            const std::uint16_t state = static_cast<std::uint16_t>(layout_.state.get(node.data()));

            for (std::size_t c = 0; c < numOfChains_; ++c) {
                current[c] = chains_[c].steps + fieldOf(c).get(node.data());
            }
            const NextEnds ends = plan_.everyChainFree ? NextEnds{} : NextEnds::of(current.data(), numOfChains_);

            // The successors in order, chain by chain and rule by rule, gathered into batches
            // whose slots are requested from memory together; each batch is then entered in
            // order, so that the first step to reach a node stays the one recorded.
            std::size_t filled = 0;
            for (std::size_t c = 0; c <= numOfChains_; ++c) {
                const bool last = c == numOfChains_;
                const ChainStep* step = last ? nullptr : current[c];
                const bool advances = !last && (plan_.everyChainFree || ends.allows(c, *step));
                for (std::uint32_t r = 0; advances && r < step->numOfRules; ++r) {
                    const std::uint16_t next = plan_.rules[step->firstRule + r].next(state);
                    std::uint64_t* key = batchKeys.data() + filled * n;
                    if constexpr (FixedWords == 1) {
                        key[0] = ((node[0] + chains_[c].stride) & ~std::uint64_t{0xffff}) | next;
                    } else {
                        std::copy(node.begin(), node.end(), key);
                        const Field& field = fieldOf(c);
                        key[field.word] += chains_[c].stride;
                        layout_.state.put(key, next);
                    }
                    Successor& successor = batch[filled];
                    successor.hash = table_.hash(key);
                    successor.state = next;
                    successor.chain = static_cast<std::uint32_t>(c);
                    successor.rule = r;
                    table_.prefetch(successor.hash);
                    if (++filled == BATCH) {
                        if (enterBatch(batch, batchKeys.data(), filled, state, result)) {
                            return finish(result);
                        }
                        filled = 0;
                    }
                }
            }
            if (filled != 0 && enterBatch(batch, batchKeys.data(), filled, state, result)) {
                return finish(result);
            }
            stackPeak_ = std::max(stackPeak_, stack_.capacity());
        }
        result.outcome = SearchOutcome::no_solution;
        return finish(result);
    }

    // The step that first reached the node with this key: fills the trace and turns the key
    // into the parent's.
    void stepBack(std::vector<std::uint64_t>& key, TraceBack& trace) {
        const std::uint64_t h = table_.hash(key.data());
        const auto probe = table_.find(key.data(), h);  // every node on the path was entered
        const std::uint64_t* entry = probe.entry;
        const std::size_t c = static_cast<std::size_t>(layout_.traceChain.get(entry));
        const std::uint16_t state = static_cast<std::uint16_t>(layout_.state.get(entry));
        const std::uint16_t parentState = plan_.unpackChangeable(layout_.traceParent.get(entry), state);
        trace.ruleIndex = static_cast<std::uint16_t>(layout_.traceRule.get(entry));
        const Field& field = fieldOf(c);
        key[field.word] -= std::uint64_t{1} << field.shift;
        layout_.state.put(key.data(), parentState);

        trace.previousNode.systemState.stateBitset = VarBitset(parentState);
        trace.previousNode.chainProgress.resize(numOfChains_);
        for (std::size_t i = 0; i < numOfChains_; ++i) {
            trace.previousNode.chainProgress[i] = static_cast<std::uint32_t>(fieldOf(i).get(key.data()));
        }
        trace.eventId = EventId{plan_.steps[plan_.chainOffset[c] + trace.previousNode.chainProgress[c]].eventId};
    }

private:
    const Field& fieldOf(std::size_t c) const { return layout_.progress[c]; }

    // A successor waiting in a batch: its key, hash, trace bits and state.
    struct WordSuccessor {
        std::uint64_t key;
        std::uint64_t hash;
        std::uint64_t trace;
        std::uint16_t state;
    };

    // The search when a node's key and trace fit one word: the same expansion as run, with
    // the state, every progress field and the trace in one register-sized value.
    Explored runOneWord(std::uint64_t startKey) {
        Explored result;
        if (limits_.maxStoredNodes < 1) {
            result.outcome = SearchOutcome::limit_reached;
            return result;
        }
        {
            const std::uint64_t h = table_.hash(&startKey);
            table_.insert(table_.find(&startKey, h), &startKey, h);
        }
        if (plan_.goalHolds(plan_.initialState)) {
            result.outcome = SearchOutcome::found;
            result.goalKey.assign(1, startKey);
            return finish(result);
        }
        const RuleMasks* rules = plan_.rules.data();
        const unsigned ruleShift = layout_.traceRule.shift;
        const unsigned parentShift = layout_.traceParent.shift;
        constexpr std::uint64_t stateBits = 0xffff;

        stack_.push_back(startKey);
        WordSuccessor batch[BATCH];
        while (!stack_.empty()) {
            const std::uint64_t node = stack_.back();
            stack_.pop_back();
            const auto state = static_cast<std::uint16_t>(node & stateBits);
            const std::uint64_t parentTrace = plan_.packChangeable(state) << parentShift;

            std::uint64_t advancing = advancingChains(node);

            std::size_t filled = 0;
            for (; advancing != 0; advancing &= advancing - 1) {
                const auto c = static_cast<std::size_t>(std::countr_zero(advancing));
                const ChainView& chain = chains_[c];
                const ChainStep& step = *steps_[c];
                const std::uint64_t advanced = (node + chain.stride) & ~stateBits;
                const std::uint64_t chainTrace = chain.trace | parentTrace;
                const RuleMasks* rule = rules + step.firstRule;
                for (std::uint32_t r = 0; r < step.numOfRules; ++r) {
                    const std::uint16_t next = rule[r].next(state);
                    WordSuccessor& successor = batch[filled];
                    successor.key = advanced | next;
                    successor.hash = table_.hash(&successor.key);
                    successor.trace = chainTrace | (static_cast<std::uint64_t>(r) << ruleShift);
                    successor.state = next;
                    table_.prefetch(successor.hash);
                    if (++filled == BATCH) {
                        if (enterWordBatch(batch, filled, result)) {
                            return finish(result);
                        }
                        filled = 0;
                    }
                }
            }
            if (filled != 0 && enterWordBatch(batch, filled, result)) {
                return finish(result);
            }
            stackPeak_ = std::max(stackPeak_, stack_.capacity());
        }
        result.outcome = SearchOutcome::no_solution;
        return finish(result);
    }

    // The chains that may advance from a node, as bits: an unfinished chain whose next event
    // has rules and, unless every chain is free, begins before the next event of every other
    // unfinished chain ends (before the smallest end among the others). Every chain's next
    // step is left in steps_.
    std::uint64_t advancingChains(std::uint64_t node) {
        std::uint64_t advancing = 0;
        for (std::size_t c = 0; c < numOfChains_; ++c) {
            const ChainView& chain = chains_[c];
            steps_[c] = chain.steps + ((node >> chain.shift) & chain.mask);
        }
        if (plan_.everyChainFree) {
            for (std::size_t c = 0; c < numOfChains_; ++c) {
                advancing |= static_cast<std::uint64_t>(steps_[c]->numOfRules != 0) << c;
            }
            return advancing;
        }
        const NextEnds ends = NextEnds::of(steps_.data(), numOfChains_);
        for (std::size_t c = 0; c < numOfChains_; ++c) {
            const ChainStep* step = steps_[c];
            advancing |= static_cast<std::uint64_t>(step->numOfRules != 0 && ends.allows(c, *step)) << c;
        }
        return advancing;
    }

    // Enters a batch of one-word successors in order; true when the search ends with one of
    // them (goal reached or node limit), the outcome set.
    bool enterWordBatch(const WordSuccessor* batch, std::size_t count, Explored& result) {
        for (std::size_t k = 0; k < count; ++k) {
            const WordSuccessor& successor = batch[k];
            const auto probe = table_.findWord(successor.key, successor.hash);
            if (!probe.found) {
                if (table_.size() >= limits_.maxStoredNodes) {
                    result.outcome = SearchOutcome::limit_reached;
                    return true;
                }
                // The payload bits of a new entry are zero.
                *table_.insert(probe, &successor.key, successor.hash) |= successor.trace;
                stack_.push_back(successor.key);
                if ((table_.size() & (PROGRESS_CHECK_NODES - 1)) == 0) {
                    clock_.check(table_.size(), bytesHeld());
                }
            }
            if (plan_.goalHolds(successor.state)) {
                result.outcome = SearchOutcome::found;
                result.goalKey.assign(1, successor.key);
                return true;
            }
        }
        return false;
    }

    // Enters the successors of a node whose state is parentState in order; true when the
    // search ends with one of them (goal reached or node limit), the outcome set.
    bool enterBatch(const Successor* batch, const std::uint64_t* keys, std::size_t count, std::uint16_t parentState,
                    Explored& result) {
        const std::size_t n = table_.words();
        const std::uint64_t parentTrace = plan_.packChangeable(parentState) << layout_.traceParent.shift;
        for (std::size_t k = 0; k < count; ++k) {
            const std::uint64_t* key = keys + k * n;
            const auto probe = table_.find(key, batch[k].hash);
            if (!probe.found) {
                if (table_.size() >= limits_.maxStoredNodes) {
                    result.outcome = SearchOutcome::limit_reached;
                    return true;
                }
                std::uint64_t* entry = table_.insert(probe, key, batch[k].hash);
                // The payload bits of a new entry are zero.
                entry[layout_.traceChain.word] |= static_cast<std::uint64_t>(batch[k].chain)
                                                  << layout_.traceChain.shift;
                entry[layout_.traceRule.word] |= static_cast<std::uint64_t>(batch[k].rule) << layout_.traceRule.shift;
                entry[layout_.traceParent.word] |= parentTrace;
                if constexpr (FixedWords == 1) {
                    stack_.push_back(key[0]);
                } else {
                    stack_.insert(stack_.end(), key, key + n);
                }
                if ((table_.size() & (PROGRESS_CHECK_NODES - 1)) == 0) {
                    clock_.check(table_.size(), bytesHeld());
                }
            }
            if (plan_.goalHolds(batch[k].state)) {
                result.outcome = SearchOutcome::found;
                result.goalKey.assign(key, key + n);
                return true;
            }
        }
        return false;
    }

    std::uint64_t bytesHeld() const {
        return table_.bytesHeld() + static_cast<std::uint64_t>(stack_.capacity()) * sizeof(std::uint64_t);
    }

    Explored& finish(Explored& result) {
        stackPeak_ = std::max(stackPeak_, stack_.capacity());
        result.nodesStored = table_.size();
        result.peakBytesHeld = std::max(table_.peakBytesHeld(), table_.bytesHeld()) +
                               static_cast<std::uint64_t>(stackPeak_) * sizeof(std::uint64_t);
        return result;
    }

    const Plan& plan_;
    const KeyLayout& layout_;
    const SearchLimits& limits_;
    NodeTable<FixedWords> table_;
    ProgressClock clock_;
    std::size_t numOfChains_;
    std::vector<ChainView> chains_;
    std::array<const ChainStep*, 64> steps_{};  // every chain's next step, one-word keys
    std::vector<std::uint64_t> stack_;          // the keys of the nodes to explore, words after words
    std::size_t stackPeak_ = 0;
};

template <std::size_t FixedWords>
SearchOutcome searchWith(const TemporalInstance& instance, const Plan& plan, Solution& solution,
                         const SearchLimits& limits, std::chrono::steady_clock::time_point start,
                         SearchResult& result) {
    std::vector<std::uint64_t> startKey(plan.layout.words, 0);
    plan.layout.state.put(startKey.data(), plan.initialState);

    Explorer<FixedWords> explorer(plan, limits, start);
    const Explored explored = explorer.run(startKey);
    result.nodesStored = explored.nodesStored;
    result.peakBytesHeld = explored.peakBytesHeld;

    const bool found = explored.outcome == SearchOutcome::found;
    solution.instance = &instance;
    solution.solutionFound = found;
    solution.timePoints.clear();
    solution.steps.clear();
    if (!found) {
        return explored.outcome;
    }

    std::vector<std::uint64_t> key = explored.goalKey;
    const double eps = key != startKey ? minimalTimeStep(instance) : 0.0;
    double latestTimeToOccur = 0.0;
    bool first = true;
    while (key != startKey) {
        TraceBack trace;
        explorer.stepBack(key, trace);
        const Event& eventToOccur = instance.event(trace.eventId);
        if (first) {
            latestTimeToOccur = eventToOccur.latestTimePoint - eps;
            first = false;
        } else if (eventToOccur.latestTimePoint < latestTimeToOccur) {
            latestTimeToOccur = eventToOccur.latestTimePoint - eps;
        } else {
            latestTimeToOccur = latestTimeToOccur - eps;
        }
        solution.steps.push_back(std::move(trace));
        solution.timePoints.push_back(latestTimeToOccur);
    }
    return SearchOutcome::found;
}

}  // namespace

SearchResult searchPlan(const TemporalInstance& instance, Solution& solution, const SearchLimits& limits,
                        std::ostream& out) {
    const auto start = std::chrono::steady_clock::now();
    SearchResult result;
    if (!instance.checkTimeIntervals(out)) {
        out << "No solution found!";
        endLine(out);
        result.outcome = SearchOutcome::inconsistent_intervals;
        result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return result;
    }

    const Plan plan = makePlan(instance);
    switch (plan.layout.words) {
        case 1:
            result.outcome = searchWith<1>(instance, plan, solution, limits, start, result);
            break;
        case 2:
            result.outcome = searchWith<2>(instance, plan, solution, limits, start, result);
            break;
        default:
            result.outcome = searchWith<0>(instance, plan, solution, limits, start, result);
            break;
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
}

std::uint64_t availableMemoryBytes() {
    std::ifstream meminfo("/proc/meminfo");
    std::string line;
    while (std::getline(meminfo, line)) {
        std::istringstream fields(line);
        std::string name;
        std::uint64_t kibibytes = 0;
        if (fields >> name >> kibibytes && name == "MemAvailable:") {
            return kibibytes * 1024;
        }
    }
#if __has_include(<unistd.h>) && defined(_SC_AVPHYS_PAGES) && defined(_SC_PAGESIZE)
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0) {
        return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
    }
#endif
    return std::uint64_t{1} << 30;
}

std::uint64_t defaultNodeLimit(const TemporalInstance& instance) {
    // An entry is layout.words words; the visited set keeps at least 53% of its slots used
    // after a growth, and a growth holds one shard of 64 twice. The open stack holds keys of
    // the same width, at most one per stored node.
    const Plan plan = makePlan(instance);
    const std::uint64_t entryBytes = plan.layout.words * sizeof(std::uint64_t);
    const std::uint64_t bytesPerNode = entryBytes * 2 + entryBytes;
    return std::max<std::uint64_t>(1, availableMemoryBytes() / 2 / bytesPerNode);
}

}  // namespace tempora
