// The packed search as it was before its expansion loop was rewritten for one-word keys,
// kept only so that the benchmark can run it beside the current one.
//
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
#include <limits>
#include <string>
#include <vector>

#include "PreviousCompactSearch.h"
#include "PreviousNodeTable.h"

namespace tempora::previous {

namespace {

using previous_detail::NodeTable;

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
        chainBase_.reserve(numOfChains_);
        stride_.reserve(numOfChains_);
        for (std::size_t c = 0; c < numOfChains_; ++c) {
            chainBase_.push_back(plan.steps.data() + plan.chainOffset[c]);
            stride_.push_back(std::uint64_t{1} << plan.layout.progress[c].shift);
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

            // Chain i may advance when its next event begins before the next event of every
            // other unfinished chain ends: before the smallest end among the others.
            double least = std::numeric_limits<double>::infinity();
            double second = least;
            std::size_t leastChain = numOfChains_;
            if (plan_.everyChainFree) {
                for (std::size_t c = 0; c < numOfChains_; ++c) {
                    current[c] = chainBase_[c] + fieldOf(c).get(node.data());
                }
            }
            for (std::size_t c = 0; c < numOfChains_ && !plan_.everyChainFree; ++c) {
                const ChainStep* step = chainBase_[c] + fieldOf(c).get(node.data());
                current[c] = step;
                const double latest = step->latest;
                if (latest < least) {
                    second = least;
                    least = latest;
                    leastChain = c;
                } else if (latest < second) {
                    second = latest;
                }
            }

            // The successors in order, chain by chain and rule by rule, gathered into batches
            // whose slots are requested from memory together; each batch is then entered in
            // order, so that the first step to reach a node stays the one recorded.
            std::size_t filled = 0;
            for (std::size_t c = 0; c <= numOfChains_; ++c) {
                const bool last = c == numOfChains_;
                const ChainStep* step = last ? nullptr : current[c];
                const bool advances =
                    !last && (plan_.everyChainFree || step->earliest < (c == leastChain ? second : least));
                for (std::uint32_t r = 0; advances && r < step->numOfRules; ++r) {
                    const std::uint16_t next = plan_.rules[step->firstRule + r].next(state);
                    std::uint64_t* key = batchKeys.data() + filled * n;
                    if constexpr (FixedWords == 1) {
                        key[0] = ((node[0] + stride_[c]) & ~std::uint64_t{0xffff}) | next;
                    } else {
                        std::copy(node.begin(), node.end(), key);
                        const Field& field = fieldOf(c);
                        key[field.word] += stride_[c];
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
    std::vector<const ChainStep*> chainBase_;  // chain c's events and its end entry
    std::vector<std::uint64_t> stride_;        // what one more event of chain c adds to its word
    std::vector<std::uint64_t> stack_;         // the keys of the nodes to explore, words after words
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

SearchResult previousSearchPlan(const TemporalInstance& instance, Solution& solution, const SearchLimits& limits,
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

}  // namespace tempora::previous
