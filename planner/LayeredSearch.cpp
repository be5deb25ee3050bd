#include "LayeredSearch.h"

#include <algorithm>
#include <bit>
#include <unordered_set>

#include "NodeTable.h"
#include "SortAndMerge.h"
#include "StepTouches.h"

namespace tempora::planner_detail {

namespace {

// Successors are sorted and merged once they are this many, or twice what the last merge left.
constexpr std::size_t MIN_COMPACTION = std::size_t{1} << 16;
// The tag of an entry: the highest chain that reached it, plus one, in the top bits.
constexpr unsigned TAG_BITS = 6;

std::uint64_t bytesOf(const std::vector<std::uint64_t>& keys) { return keys.capacity() * sizeof(std::uint64_t); }

std::vector<std::uint64_t> conflictsOf(const PackedPlan& plan) {
    const std::size_t numOfChains = plan.chains.size();
    std::vector<Touches> ofStep(plan.steps.size());
    std::vector<Touches> ofChain(numOfChains);
    for (std::size_t c = 0; c < numOfChains; ++c) {
        for (std::size_t p = 0; p < plan.chains[c].size(); ++p) {
            const std::size_t at = plan.chainOffset[c] + p;
            const ChainStep& step = plan.steps[at];
            for (std::uint32_t r = 0; r < step.numOfRules; ++r) {
                ofStep[at].add(plan.rules[step.firstRule + r]);
            }
            ofChain[c].add(ofStep[at]);
        }
    }
    std::vector<std::uint64_t> conflicts(plan.steps.size(), 0);
    for (std::size_t c = 0; c < numOfChains; ++c) {
        for (std::size_t p = 0; p < plan.chains[c].size(); ++p) {
            const std::size_t at = plan.chainOffset[c] + p;
            for (std::size_t d = 0; d < numOfChains; ++d) {
                if (d != c && !ofStep[at].commutesWith(ofChain[d])) {
                    conflicts[at] |= std::uint64_t{1} << d;
                }
            }
        }
    }
    return conflicts;
}

}  // namespace

LayeredExplorer::LayeredExplorer(const PackedPlan& plan, std::uint64_t startKey, std::uint64_t maxStoredNodes)
    : plan_(plan),
      chains_(plan),
      startKey_(startKey),
      maxStoredNodes_(maxStoredNodes),
      conflicts_(conflictsOf(plan)),
      identity_(plan.layout.identityMask[0]),
      tagShift_(std::bit_width(plan.layout.identityMask[0]) + TAG_BITS <= 64 ? static_cast<unsigned>(64 - TAG_BITS)
                                                                             : 64),
      advancingMayGrow_(chains_.mayHoldBack()) {
    beginAtStart();
}

std::uint64_t LayeredExplorer::bytesHeld() const {
    std::uint64_t bytes = bytesOf(current_) + bytesOf(children_) + bytesOf(scratch_) + bytesOf(conflicts_);
    for (const std::vector<std::uint64_t>& layer : layers_) {
        bytes += bytesOf(layer);
    }
    return bytes;
}

void LayeredExplorer::notePeak() { peakBytes_ = std::max(peakBytes_, bytesHeld()); }

LayeredStatus LayeredExplorer::advance(std::uint64_t expansions) {
    while (status_ == LayeredStatus::running) {
        if (goalReached_ && !keepLayers_) {
            restartKeepingLayers();
            continue;
        }
        if (position_ == current_.size()) {
            finishLayer();
            continue;
        }
        if (expansions == 0) {
            break;
        }
        const std::size_t end =
            position_ + static_cast<std::size_t>(std::min<std::uint64_t>(expansions, current_.size() - position_));
        expansions -= end - position_;
        for (; position_ < end && status_ == LayeredStatus::running; ++position_) {
            expandForward(current_[position_]);
            if (children_.size() >= compactAt_) {
                compactChildren();
            }
        }
    }
    return status_;
}

#if defined(__GNUC__)
[[gnu::always_inline]]
#endif
inline void
LayeredExplorer::expandForward(std::uint64_t entry) {
    const RuleMasks* rules = plan_.rules.data();
    const std::uint64_t node = entry & identity_;
    const auto state = static_cast<std::uint16_t>(node & STATE_BITS);
    const std::uint64_t advancing = chains_.advancingBits(node);
    const std::uint16_t goalPositive = plan_.goalPositive;
    const std::uint16_t goalNegative = plan_.goalNegative;
    bool goal = false;
    std::uint64_t passOver = 0;
    if (tagShift_ < 64 && (entry >> tagShift_) != 0) {
        // The steps of lower chains that could be taken before the last step of chain c and
        // commute with it.
        const auto c = static_cast<std::size_t>((entry >> tagShift_) - 1);
        const std::uint64_t parent = node - chains_[c].stride;
        const std::uint64_t before = advancingMayGrow_ ? chains_.advancingBits(parent) : advancing;
        const auto last = static_cast<std::size_t>(chains_.stepOf(parent, c) - plan_.steps.data());
        passOver = before & ((std::uint64_t{1} << c) - 1) & ~conflicts_[last];
    }
    for (std::uint64_t taken = advancing & ~passOver; taken != 0; taken &= taken - 1) {
        const auto c = static_cast<std::size_t>(std::countr_zero(taken));
        const ChainStep& step = *chains_.stepOf(node, c);
        const std::uint64_t advanced = (node + chains_[c].stride) & ~STATE_BITS;
        const std::uint64_t tag = tagShift_ < 64 ? static_cast<std::uint64_t>(c + 1) << tagShift_ : 0;
        generated_ += step.numOfRules;
        const RuleMasks* rule = rules + step.firstRule;
        for (std::uint32_t r = 0; r < step.numOfRules; ++r) {
            const std::uint16_t next = rule[r].next(state);
            goal |= (next & goalPositive) == goalPositive && (next & goalNegative) == 0;
            const std::uint64_t key = advanced | next;
            if (mergeRecent_) {
                // A successor met a moment ago is merged into its entry at once (the larger tag).
                std::uint32_t& seen =
                    recent_[static_cast<std::size_t>((key * 0x9e3779b97f4a7c15ULL) >> (64 - RECENT_BITS))];
                if (seen < children_.size() && (children_[seen] & identity_) == key) {
                    children_[seen] = std::max(children_[seen], key | tag);
                    continue;
                }
                seen = static_cast<std::uint32_t>(std::min<std::size_t>(children_.size(), UINT32_MAX));
            }
            children_.push_back(key | tag);
        }
    }
    goalReached_ = goalReached_ || goal;
}

void LayeredExplorer::compactChildren() {
    sortAndMerge(children_, scratch_, identity_);
    if (storedBefore_ + children_.size() > maxStoredNodes_) {
        stored_ = maxStoredNodes_;
        status_ = LayeredStatus::limit_reached;
        return;
    }
    stored_ = storedBefore_ + children_.size();
    compactAt_ = std::max(children_.size() * 2, MIN_COMPACTION);
    notePeak();
}

void LayeredExplorer::finishLayer() {
    compactChildren();
    if (status_ != LayeredStatus::running) {
        return;
    }
    if (keepLayers_) {
        std::vector<std::uint64_t>& kept = layers_.emplace_back();
        kept.reserve(current_.size());
        for (const std::uint64_t entry : current_) {
            kept.push_back(entry & identity_);
        }
    }
    if (children_.empty()) {
        current_.clear();
        if (keepLayers_) {
            markLiveAndWalk();
            status_ = LayeredStatus::found;
        } else {
            status_ = LayeredStatus::no_solution;
        }
        return;
    }
    // Merging successors met a moment ago pays where many are reached twice.
    mergeRecent_ = generated_ > children_.size() + children_.size() / 8;
    generated_ = 0;
    const std::size_t before = current_.size();
    current_.swap(children_);
    children_.clear();
    position_ = 0;
    storedBefore_ = stored_;
    // The next layer is expected to grow as this one did.
    const double growth = static_cast<double>(current_.size()) / static_cast<double>(std::max<std::size_t>(before, 1));
    const auto expected = static_cast<std::size_t>(static_cast<double>(current_.size()) * std::min(growth, 64.0));
    children_.reserve(expected + expected / 4);
    compactAt_ = std::max(expected * 2, MIN_COMPACTION);
}

void LayeredExplorer::beginAtStart() {
    current_.clear();
    children_.clear();
    generated_ = 0;
    mergeRecent_ = true;
    position_ = 0;
    storedBefore_ = 1;
    stored_ = 1;
    compactAt_ = MIN_COMPACTION;
    if (keepLayers_) {
        layers_.clear();
    }
    // Layer 0 is the start node alone.
    current_.push_back(startKey_);
    for (; position_ < current_.size(); ++position_) {
        expandForward(current_[position_]);
    }
    finishLayer();
}

void LayeredExplorer::restartKeepingLayers() {
    keepLayers_ = true;
    beginAtStart();
}

bool LayeredExplorer::expand(std::uint64_t node) {
    successors_.clear();
    const auto state = static_cast<std::uint16_t>(node & STATE_BITS);
    bool goal = false;
    for (std::uint64_t advancing = chains_.advancingBits(node); advancing != 0; advancing &= advancing - 1) {
        const auto c = static_cast<std::uint32_t>(std::countr_zero(advancing));
        const ChainStep& step = *chains_.stepOf(node, c);
        const std::uint64_t advanced = (node + chains_[c].stride) & ~STATE_BITS;
        for (std::uint32_t r = 0; r < step.numOfRules; ++r) {
            const std::uint16_t next = plan_.rules[step.firstRule + r].next(state);
            goal |= plan_.goalHolds(next);
            successors_.push_back(Successor{advanced | next, c, r});
        }
    }
    return goal;
}

void LayeredExplorer::markLiveAndWalk() {
    // live[L]: the nodes of layer L from which a node where the goal holds is reached, in the
    // order of the layer, which is sorted by key.
    const std::size_t depth = layers_.size();
    std::vector<std::vector<std::uint64_t>> live(depth);
    // The live nodes of the layer below the one being marked.
    NodeTable<1> liveBelow(plan_.layout.identityMask);
    for (std::size_t layer = depth; layer-- > 0;) {
        std::vector<std::uint64_t>& here = live[layer];
        for (const std::uint64_t node : layers_[layer]) {
            bool leads = expand(node);
            for (std::size_t k = 0; !leads && k < successors_.size(); ++k) {
                const std::uint64_t key = successors_[k].key;
                leads = liveBelow.findWord(key, liveBelow.hash(&key)).found;
            }
            if (leads) {
                here.push_back(node);
            }
        }
        liveBelow = NodeTable<1>(plan_.layout.identityMask);
        for (const std::uint64_t node : here) {
            const std::uint64_t h = liveBelow.hash(&node);
            liveBelow.insert(liveBelow.findWord(node, h), &node, h);
        }
        // The layers below are no longer needed.
        if (layer + 1 < depth) {
            layers_[layer + 1].clear();
            layers_[layer + 1].shrink_to_fit();
        }
    }
    layers_.clear();

    auto isLive = [&live](std::size_t layer, std::uint64_t key) {
        return layer < live.size() && std::binary_search(live[layer].begin(), live[layer].end(), key);
    };
    std::uint64_t node = startKey_;
    std::unordered_set<std::uint64_t> seenInChain;
    for (std::size_t layer = 0;; ++layer) {
        const bool goal = expand(node);
        if (goal) {
            for (const Successor& successor : successors_) {
                if (plan_.goalHolds(static_cast<std::uint16_t>(successor.key & STATE_BITS))) {
                    path_.push_back(LayeredStep{node, successor.chain, successor.rule});
                    return;
                }
            }
        }
        // The last live successor in the order of first occurrence; a key occurs again only
        // within the rules of one chain.
        const Successor* chosen = nullptr;
        std::uint32_t chain = 0;
        seenInChain.clear();
        for (const Successor& successor : successors_) {
            if (successor.chain != chain) {
                chain = successor.chain;
                seenInChain.clear();
            }
            if (seenInChain.insert(successor.key).second && isLive(layer + 1, successor.key)) {
                chosen = &successor;
            }
        }
        if (chosen == nullptr) {
            return;  // not reached: a live node has a live successor or one where the goal holds
        }
        path_.push_back(LayeredStep{node, chosen->chain, chosen->rule});
        node = chosen->key;
    }
}

}  // namespace tempora::planner_detail
