// The depth-first search over packed nodes.
//
// A node (state, progress of every chain) is a row of bit fields in one or more 64-bit words:
// the 16-bit state first, then every chain's progress in as many bits as its length needs,
// a field never straddling two words and no word using its top bit (the visited set's empty
// mark). The trace of a node sits in the bits after its identity: the chain that advanced,
// the rule, and the parent's values of the variables some rule can change; the parent's
// other variables equal the node's, and its progress is the node's with that chain one back.
//
// The expansion order decides which plan is found, and the exploration by layers walks the
// same path: the open stack is popped from the back, successors come chain by chain and rule
// by rule, a successor is entered and pushed only when new (so the first step to reach a node
// is its trace), and the goal is tested on every successor.

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <limits>
#include <memory>
#include <vector>

#include "AvailableMemory.h"
#include "LayeredPartner.h"
#include "NodeTable.h"
#include "SearchFrame.h"
#include "SearchStrategy.h"
#include "tempora/plan/TimeStamps.h"
#include "tempora/planner/SearchPlan.h"
#include "tempora/util/Output.h"
#include "tempora/util/ThreadReserve.h"

namespace tempora {

namespace {

using planner_detail::ChainStep;
using planner_detail::Field;
using planner_detail::KeyLayout;
using planner_detail::LayeredPartner;
using planner_detail::LayeredStatus;
using planner_detail::LayeredStep;
using planner_detail::makePackedPlan;
using planner_detail::NextEnds;
using planner_detail::NodeTable;
using planner_detail::OneWordChains;
using planner_detail::PackedPlan;
using planner_detail::SearchFrame;
using planner_detail::SearchStrategy;
using planner_detail::STATE_BITS;

// Once the exploration by layers has joined, the depth-first search looks at it after this
// many expansions: on a thread of its own, to see whether it has ended; in turns, to give it
// a turn of LayeredPartner::TURN expansions a thread.
constexpr std::uint64_t DEPTH_FIRST_TURN = 256;
constexpr std::uint64_t DEPTH_FIRST_LOOK = 64;
// While the exploration by layers runs, the depth-first search holds at most a quarter of the
// bytes the exploration does, or this many: beyond, it waits for the exploration to end (or
// to be dropped at the node limit, when the depth-first search goes on), so that racing it
// costs little memory, and no core, where the exploration ends the search.
constexpr std::uint64_t DEPTH_FIRST_BYTES_WHILE_RACING = std::uint64_t{16} << 20;
constexpr std::uint64_t DEPTH_FIRST_SHARE_WHILE_RACING = 4;

struct Explored {
    SearchOutcome outcome = SearchOutcome::not_found;
    std::vector<std::uint64_t> goalKey;  // when found depth first
    bool byLayers = false;               // the exploration by layers ended the search
    std::vector<LayeredStep> path;       // when found by layers
    std::uint64_t nodesStored = 0;
    bool layersGaveUp = false;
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

// Asked: the search is asked a property (goals, avoided states never entered) rather than the
// plan's goal, and runs alone (the exploration by layers knows the plan's goal only). Without
// it, the loops are those of the goal alone.
template <std::size_t FixedWords, bool Asked>
class Explorer {
public:
    Explorer(const PackedPlan& plan, SearchFrame& frame, const SearchStrategy& strategy, const Property* property)
        : plan_(plan),
          property_(property),
          layout_(plan.layout),
          limits_(frame.limits()),
          strategy_(strategy),
          table_(plan.layout.identityMask),
          frame_(frame),
          numOfChains_(plan.chains.size()),
          chains_(plan),
          layersMayJoin_(!Asked && planner_detail::layeredWordOf(plan) != planner_detail::LayeredWord::none) {}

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
        // A key of one word holds the 16-bit state and a progress field of at least one bit
        // for every chain in its 63 bits: at most 47 chains, within the 64 that the bit masks
        // of OneWordChains take.
        if constexpr (FixedWords == 1) {
            return runOneWord(startKey[0]);
        } else {
            return runWide(startKey);
        }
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

    // The trace of a step of the exploration by layers.
    TraceBack traceOf(const LayeredStep& step) const {
        TraceBack trace;
        trace.ruleIndex = static_cast<std::uint16_t>(step.rule);
        trace.previousNode.systemState.stateBitset = VarBitset(step.state);
        trace.previousNode.chainProgress = step.progress;
        const std::uint32_t at = plan_.chainOffset[step.chain] + trace.previousNode.chainProgress[step.chain];
        trace.eventId = EventId{plan_.steps[at].eventId};
        return trace;
    }

private:
    const Field& fieldOf(std::size_t c) const { return layout_.progress[c]; }

    // Whether the initial state ends the search: a goal holds there (the empty plan), or,
    // asked a property, it meets an avoided condition (no plan). The outcome set.
    bool initialDecides(Explored& result) const {
        PropertyVerdict verdict = PropertyVerdict::open;
        if constexpr (Asked) {
            verdict = property_->verdict(plan_.initialState);
        } else {
            verdict = plan_.goalHolds(plan_.initialState) ? PropertyVerdict::reached : PropertyVerdict::open;
        }
        if (verdict == PropertyVerdict::open) {
            return false;
        }
        result.outcome = verdict == PropertyVerdict::reached ? SearchOutcome::found : SearchOutcome::not_found;
        return true;
    }

    // Asked a property: whether a state is one not entered (it meets an avoided condition),
    // and otherwise whether it reaches a goal.
    bool avoided(std::uint16_t s, bool& reached) const {
        const PropertyVerdict verdict = property_->verdict(s);
        reached = verdict == PropertyVerdict::reached;
        return verdict == PropertyVerdict::failed;
    }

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
        if (!frame_.roomForMore(0)) {
            result.outcome = SearchOutcome::limit_reached;
            return result;
        }
        {
            const std::uint64_t h = table_.hash(&startKey);
            table_.insert(table_.find(&startKey, h), &startKey, h);
        }
        if (initialDecides(result)) {
            result.goalKey.assign(1, startKey);
            return finish(result);
        }
        const unsigned ruleShift = layout_.traceRule.shift;
        const unsigned parentShift = layout_.traceParent.shift;

        stack_.push_back(startKey);
        WordSuccessor batch[BATCH];
        for (std::uint64_t expansions = 0; !stack_.empty(); ++expansions) {
            if (between(expansions, result)) {
                return finish(result);
            }
            const std::uint64_t node = stack_.back();
            stack_.pop_back();
            const auto state = static_cast<std::uint16_t>(node & STATE_BITS);
            const std::uint64_t parentTrace = plan_.packChangeable(state) << parentShift;

            std::size_t filled = 0;
            bool ended = false;
            chains_.forEachSuccessor(node, chains_.advancingBits(node),
                                     [&](std::size_t c, std::uint32_t r, std::uint64_t key, std::uint16_t next) {
                                         WordSuccessor& successor = batch[filled];
                                         successor.key = key;
                                         successor.hash = table_.hash(&successor.key);
                                         successor.trace = chains_[c].trace | parentTrace |
                                                           (static_cast<std::uint64_t>(r) << ruleShift);
                                         successor.state = next;
                                         table_.prefetch(successor.hash);
                                         if (++filled == BATCH) {
                                             ended = ended || enterWordBatch(batch, filled, result);
                                             filled = 0;
                                         }
                                     });
            if (ended) {
                return finish(result);
            }
            if (filled != 0 && enterWordBatch(batch, filled, result)) {
                return finish(result);
            }
        }
        result.outcome = SearchOutcome::not_found;
        return finish(result);
    }

    // The search when a node's key and trace take several words.
    Explored runWide(const std::vector<std::uint64_t>& startKey) {
        Explored result;
        const std::size_t n = table_.words();
        if (!frame_.roomForMore(0)) {
            result.outcome = SearchOutcome::limit_reached;
            return result;
        }
        {
            const std::uint64_t h = table_.hash(startKey.data());
            table_.insert(table_.find(startKey.data(), h), startKey.data(), h);
        }
        if (initialDecides(result)) {
            result.goalKey = startKey;
            return finish(result);
        }
        stack_.insert(stack_.end(), startKey.begin(), startKey.end());

        auto node = keyBuffer<1>(n);
        auto batchKeys = keyBuffer<BATCH>(n);
        Successor batch[BATCH];
        std::vector<const ChainStep*> current(numOfChains_);  // every chain's next event
        for (std::uint64_t expansions = 0; !stack_.empty(); ++expansions) {
            if (between(expansions, result)) {
                return finish(result);
            }
            std::copy(stack_.end() - static_cast<std::ptrdiff_t>(n), stack_.end(), node.begin());
            stack_.resize(stack_.size() - n);
            if (expandWide(node.data(), current.data(), batch, batchKeys.data(), result)) {
                return finish(result);
            }
        }
        result.outcome = SearchOutcome::not_found;
        return finish(result);
    }

    // The successors of a node in order, chain by chain and rule by rule, gathered into
    // batches whose slots are requested from memory together; each batch is then entered in
    // order, so that the first step to reach a node stays the one recorded. true when the
    // search ends with one of them, the outcome set. This loop makes its successors itself,
    // not through NodeChains::forEachSuccessor: its keys are arrays of words in the plan's
    // layout (fields never straddle two words), which neither Word of NodeChains holds.
    bool expandWide(const std::uint64_t* node, const ChainStep** current, Successor* batch, std::uint64_t* batchKeys,
                    Explored& result) {
        const std::size_t n = table_.words();
        const auto state = static_cast<std::uint16_t>(layout_.state.get(node));
        for (std::size_t c = 0; c < numOfChains_; ++c) {
            current[c] = chains_[c].steps + fieldOf(c).get(node);
        }
        const NextEnds ends = plan_.everyChainFree ? NextEnds{} : NextEnds::of(current, numOfChains_);
        std::size_t filled = 0;
        for (std::size_t c = 0; c < numOfChains_; ++c) {
            const ChainStep* step = current[c];
            if (!plan_.everyChainFree && !ends.allows(c, *step)) {
                continue;
            }
            for (std::uint32_t r = 0; r < step->numOfRules; ++r) {
                const std::uint16_t next = plan_.rules[step->firstRule + r].next(state);
                std::uint64_t* key = batchKeys + filled * n;
                std::copy(node, node + n, key);
                key[fieldOf(c).word] += chains_[c].stride;
                layout_.state.put(key, next);
                Successor& successor = batch[filled];
                successor.hash = table_.hash(key);
                successor.state = next;
                successor.chain = static_cast<std::uint32_t>(c);
                successor.rule = r;
                table_.prefetch(successor.hash);
                if (++filled == BATCH) {
                    if (enterBatch(batch, batchKeys, filled, state, result)) {
                        return true;
                    }
                    filled = 0;
                }
            }
        }
        return filled != 0 && enterBatch(batch, batchKeys, filled, state, result);
    }

    // What comes between two expansions: the exploration by layers joins, takes its turn or is
    // looked at, and while the depth-first search holds more than the exploration allows, it
    // waits for the exploration; the frame is looked at. true when the search ends, the
    // outcome set.
    bool between(std::uint64_t expansions, Explored& result) {
        if (layersMayJoin_ && !layersJoined_ && table_.size() >= strategy_.depthFirstAloneNodes) {
            layersJoined_ = true;
            turnAt_ = expansions;
            ownThread_ = strategy_.layersOnOwnThread && frame_.threads() > 1;
            if (frame_.threads() > 1) {
                // Its own thread and the helpers of its passes, started while its first
                // layers, too small to split, run on this thread.
                tempora::detail::reserveThreadsAhead(frame_.threads());
            }
            partner_ = std::make_unique<LayeredPartner>(plan_, limits_.maxStoredNodes, ownThread_, frame_.threads(),
                                                        strategy_.smallestPart, limits_.stop);
        }
        if (partner_ && expansions >= turnAt_) {
            turnAt_ = expansions + (ownThread_ ? DEPTH_FIRST_LOOK : DEPTH_FIRST_TURN);
            if (layeredTurn(result)) {
                return true;
            }
            bool waited = false;
            while (partner_ && depthFirstBytes() > std::max(DEPTH_FIRST_BYTES_WHILE_RACING,
                                                            partner_->bytesHeld() / DEPTH_FIRST_SHARE_WHILE_RACING)) {
                if (!waited) {
                    waited = true;
                    partner_->depthFirstWaits(true);  // its core is the exploration's meanwhile
                }
                if (partner_->onItsOwnThread()) {
                    partner_->waitForEnd(std::chrono::milliseconds(1));
                }
                if (layeredTurn(result)) {
                    return true;
                }
                if (frame_.look(nodesReported())) {
                    result.outcome = SearchOutcome::stopped;
                    return true;
                }
            }
            if (waited && partner_) {
                partner_->depthFirstWaits(false);
            }
        }
        if ((expansions & (planner_detail::LOOK_EXPANSIONS - 1)) == 0 && frame_.look(nodesReported())) {
            result.outcome = SearchOutcome::stopped;
            return true;
        }
        return false;
    }

    // One turn of the exploration by layers; true when it ended the search, the outcome set.
    // An exploration that would store more nodes than the limit is dropped, and the
    // depth-first search goes on alone.
    bool layeredTurn(Explored& result) {
        const LayeredStatus status = partner_->turn();
        if (status == LayeredStatus::running) {
            return false;
        }
        if (status == LayeredStatus::limit_reached) {
            partner_.reset();
            layersGaveUp_ = true;
            return false;
        }
        result.byLayers = true;
        result.outcome = status == LayeredStatus::found ? SearchOutcome::found : SearchOutcome::not_found;
        result.path = partner_->path();
        return true;
    }

    // Enters a batch of one-word successors in order; true when the search ends with one of
    // them (goal reached or node limit), the outcome set.
    bool enterWordBatch(const WordSuccessor* batch, std::size_t count, Explored& result) {
        for (std::size_t k = 0; k < count; ++k) {
            const WordSuccessor& successor = batch[k];
            bool reached = false;
            if constexpr (Asked) {
                if (avoided(successor.state, reached)) {
                    continue;
                }
            }
            const auto probe = table_.findWord(successor.key, successor.hash);
            if (!probe.found) {
                if (!frame_.roomForMore(table_.size())) {
                    result.outcome = SearchOutcome::limit_reached;
                    return true;
                }
                // The payload bits of a new entry are zero.
                *table_.insert(probe, &successor.key, successor.hash) |= successor.trace;
                stack_.push_back(successor.key);
            }
            if (Asked ? reached : plan_.goalHolds(successor.state)) {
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
            bool reached = false;
            if constexpr (Asked) {
                if (avoided(batch[k].state, reached)) {
                    continue;
                }
            }
            const auto probe = table_.find(key, batch[k].hash);
            if (!probe.found) {
                if (!frame_.roomForMore(table_.size())) {
                    result.outcome = SearchOutcome::limit_reached;
                    return true;
                }
                std::uint64_t* entry = table_.insert(probe, key, batch[k].hash);
                // The payload bits of a new entry are zero.
                entry[layout_.traceChain.word] |= static_cast<std::uint64_t>(batch[k].chain)
                                                  << layout_.traceChain.shift;
                entry[layout_.traceRule.word] |= static_cast<std::uint64_t>(batch[k].rule) << layout_.traceRule.shift;
                entry[layout_.traceParent.word] |= parentTrace;
                stack_.insert(stack_.end(), key, key + n);
            }
            if (Asked ? reached : plan_.goalHolds(batch[k].state)) {
                result.outcome = SearchOutcome::found;
                result.goalKey.assign(key, key + n);
                return true;
            }
        }
        return false;
    }

    // The nodes a progress report counts: those of the exploration by layers once it runs
    // ahead.
    std::uint64_t nodesReported() const {
        return std::max<std::uint64_t>(table_.size(), partner_ ? partner_->nodesStored() : 0);
    }

    std::uint64_t depthFirstBytes() const {
        return table_.bytesHeld() + static_cast<std::uint64_t>(stack_.capacity()) * sizeof(std::uint64_t);
    }
    std::uint64_t bytesHeld() const { return depthFirstBytes() + (partner_ ? partner_->bytesHeld() : 0); }

    Explored& finish(Explored& result) {
        if (partner_) {
            partner_->stop();
        }
        result.nodesStored = result.byLayers ? partner_->nodesStored() : table_.size();
        result.layersGaveUp = layersGaveUp_;
        return result;
    }

    const PackedPlan& plan_;
    const Property* property_;  // Asked: what the search is asked
    const KeyLayout& layout_;
    const SearchLimits& limits_;
    const SearchStrategy& strategy_;
    NodeTable<FixedWords> table_;
    SearchFrame& frame_;
    std::size_t numOfChains_;
    OneWordChains chains_;
    bool layersMayJoin_;  // a node's identity fits one word
    bool layersJoined_ = false;
    bool layersGaveUp_ = false;
    std::uint64_t turnAt_ = 0;                 // the expansion at which the exploration by layers is next looked at
    std::vector<std::uint64_t> stack_;         // the keys of the nodes to explore, words after words
    std::unique_ptr<LayeredPartner> partner_;  // racing the depth-first search
    bool ownThread_ = false;
};

// The Solution of the steps from the goal back to the start: each step's time point is
// minimalTimeStep before the earlier of its event's end and the next step's time point.
void fillSolution(const TemporalInstance& instance, std::vector<TraceBack>& traces, Solution& solution) {
    const double eps = traces.empty() ? 0.0 : minimalTimeStep(instance);
    double latestTimeToOccur = 0.0;
    bool first = true;
    for (TraceBack& trace : traces) {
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
}

template <std::size_t FixedWords, bool Asked>
SearchOutcome searchWith(const TemporalInstance& instance, const PackedPlan& plan, Solution& solution,
                         SearchFrame& frame, const SearchStrategy& strategy, const Property* property,
                         SearchResult& result) {
    std::vector<std::uint64_t> startKey(plan.layout.words, 0);
    plan.layout.state.put(startKey.data(), plan.initialState);

    Explorer<FixedWords, Asked> explorer(plan, frame, strategy, property);
    const Explored explored = explorer.run(startKey);
    result.nodesStored = explored.nodesStored;
    result.peakBytesHeld = frame.peakBytesHeld();
    result.endedByLayers = explored.byLayers;
    result.layersGaveUp = explored.layersGaveUp;

    const bool found = explored.outcome == SearchOutcome::found;
    solution.instance = &instance;
    solution.solutionFound = found;
    solution.timePoints.clear();
    solution.steps.clear();
    if (!found) {
        return explored.outcome;
    }

    // The steps from the goal back to the start.
    std::vector<TraceBack> traces;
    if (explored.byLayers) {
        for (std::size_t k = explored.path.size(); k-- > 0;) {
            traces.push_back(explorer.traceOf(explored.path[k]));
        }
    } else {
        std::vector<std::uint64_t> key = explored.goalKey;
        while (key != startKey) {
            explorer.stepBack(key, traces.emplace_back());
        }
    }
    fillSolution(instance, traces, solution);
    return SearchOutcome::found;
}

SearchOutcome searchOfWidth(const TemporalInstance& instance, const PackedPlan& plan, Solution& solution,
                            SearchFrame& frame, const SearchStrategy& strategy, SearchResult& result) {
    switch (plan.layout.words) {
        case 1:
            return searchWith<1, false>(instance, plan, solution, frame, strategy, nullptr, result);
        case 2:
            return searchWith<2, false>(instance, plan, solution, frame, strategy, nullptr, result);
        default:
            return searchWith<0, false>(instance, plan, solution, frame, strategy, nullptr, result);
    }
}

}  // namespace

SearchResult planner_detail::searchPlan(const TemporalInstance& instance, Solution& solution,
                                        const SearchLimits& limits, const SearchStrategy& strategy, std::ostream& out) {
    return searchPlan(instance, solution, limits, strategy, nullptr, out);
}

SearchResult planner_detail::searchPlan(const TemporalInstance& instance, Solution& solution,
                                        const SearchLimits& limits, const SearchStrategy& strategy,
                                        const Property* property, std::ostream& out) {
    SearchFrame frame(limits, std::chrono::steady_clock::now());
    SearchResult result;
    if (!planner_detail::intervalsAllowSearch(instance, out)) {
        result.outcome = SearchOutcome::inconsistent_intervals;
        result.seconds = frame.seconds();
        return result;
    }

    const PackedPlan plan = makePackedPlan(instance);
    // Asked a property, keys of any width in the one instantiation of their width unknown:
    // three more instantiations would leave the compiler less room to inline those of the goal.
    result.outcome = property == nullptr
                         ? searchOfWidth(instance, plan, solution, frame, strategy, result)
                         : searchWith<0, true>(instance, plan, solution, frame, strategy, property, result);
    result.seconds = frame.seconds();
    return result;
}

SearchResult searchPlan(const TemporalInstance& instance, const SearchLimits& limits, std::ostream& out) {
    Solution solution;
    SearchResult result = planner_detail::searchPlan(instance, solution, limits, SearchStrategy{}, out);
    if (result.outcome == SearchOutcome::found) {
        result.plan = planOf(solution).value_or(Plan{});
    }
    return result;
}

SearchResult searchPlan(const TemporalInstance& instance, const SearchLimits& limits, const Property& property,
                        std::ostream& out) {
    Solution solution;
    SearchResult result = planner_detail::searchPlan(instance, solution, limits, SearchStrategy{}, &property, out);
    if (result.outcome == SearchOutcome::found) {
        result.plan = planOf(solution).value_or(Plan{});
    }
    return result;
}

std::uint64_t defaultNodeLimit(const TemporalInstance& instance) {
    // An entry is layout.words words; the visited set keeps at least 53% of its slots used
    // after a growth, and a growth holds one shard of 64 twice. The open stack holds keys of
    // the same width, at most one per stored node. The exploration by layers racing it keeps
    // a word a node when it keeps every layer, and its largest layer twice more while merging.
    const PackedPlan plan = makePackedPlan(instance);
    const std::uint64_t entryBytes = plan.layout.words * sizeof(std::uint64_t);
    const std::uint64_t bytesPerNode = entryBytes * 2 + entryBytes + 3 * sizeof(std::uint64_t);
    return std::max<std::uint64_t>(1, planner_detail::searchBudgetBytes() / bytesPerNode);
}

}  // namespace tempora
