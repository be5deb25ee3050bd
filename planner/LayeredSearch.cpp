#include "LayeredSearch.h"

#include <algorithm>
#include <bit>
#include <unordered_set>

#include "NodeTable.h"

namespace tempora::planner_detail {

namespace {

constexpr unsigned SMALLEST_SET_BITS = 10;
// Successors whose slots are requested from memory together before the first is entered.
constexpr std::size_t BATCH = 32;

std::uint64_t bytesOf(const std::vector<std::uint64_t>& keys) { return keys.capacity() * sizeof(std::uint64_t); }

}  // namespace

void KeySet::reset(std::size_t expected) {
    bits_ = SMALLEST_SET_BITS;
    while ((std::size_t{1} << bits_) < expected * 2) {
        ++bits_;
    }
    slots_.assign(std::size_t{1} << bits_, 0);
    size_ = 0;
}

std::size_t KeySet::home(std::uint64_t key) const { return static_cast<std::size_t>(mixBits(key) >> (64 - bits_)); }

void KeySet::prefetch(std::uint64_t key) const {
#if defined(__GNUC__)
    __builtin_prefetch(slots_.data() + home(key));
#endif
}

bool KeySet::insert(std::uint64_t key) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = home(key);; slot = (slot + 1) & mask) {
        const std::uint64_t held = slots_[slot];
        if (held == key) {
            return false;
        }
        if (held == 0) {
            slots_[slot] = key;
            if (++size_ * 10 > slots_.size() * 7) {
                grow();
            }
            return true;
        }
    }
}

bool KeySet::contains(std::uint64_t key) const {
    if (slots_.empty()) {
        return false;
    }
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = home(key);; slot = (slot + 1) & mask) {
        const std::uint64_t held = slots_[slot];
        if (held == key) {
            return true;
        }
        if (held == 0) {
            return false;
        }
    }
}

std::vector<std::uint64_t> KeySet::takeKeys() {
    std::vector<std::uint64_t> keys;
    keys.reserve(size_);
    for (const std::uint64_t key : slots_) {
        if (key != 0) {
            keys.push_back(key);
        }
    }
    slots_.clear();
    slots_.shrink_to_fit();
    size_ = 0;
    return keys;
}

void KeySet::grow() {
    std::vector<std::uint64_t> old = std::move(slots_);
    ++bits_;
    slots_.assign(std::size_t{1} << bits_, 0);
    const std::size_t mask = slots_.size() - 1;
    for (const std::uint64_t key : old) {
        if (key != 0) {
            std::size_t slot = home(key);
            while (slots_[slot] != 0) {
                slot = (slot + 1) & mask;
            }
            slots_[slot] = key;
        }
    }
}

LayeredExplorer::LayeredExplorer(const PackedPlan& plan, std::uint64_t startKey, std::uint64_t maxStoredNodes)
    : plan_(plan), chains_(plan), startKey_(startKey), maxStoredNodes_(maxStoredNodes) {
    current_.push_back(startKey_);
    next_.reset(0);
    pending_.reserve(BATCH);
    notePeak();
}

std::uint64_t LayeredExplorer::bytesHeld() const {
    std::uint64_t bytes = bytesOf(current_) + next_.bytesHeld() + bytesOf(pending_);
    for (const std::vector<std::uint64_t>& layer : layers_) {
        bytes += bytesOf(layer);
    }
    return bytes;
}

void LayeredExplorer::notePeak() { peakBytes_ = std::max(peakBytes_, bytesHeld()); }

LayeredStatus LayeredExplorer::advance(std::uint64_t expansions) {
    const RuleMasks* rules = plan_.rules.data();
    while (status_ == LayeredStatus::running) {
        if (position_ == current_.size()) {
            if (!finishLayer()) {
                break;
            }
            continue;
        }
        if (expansions == 0) {
            break;
        }
        --expansions;
        const std::uint64_t node = current_[position_++];
        const auto state = static_cast<std::uint16_t>(node & STATE_BITS);
        bool goal = false;
        for (std::uint64_t advancing = chains_.advancing(node, steps_); advancing != 0; advancing &= advancing - 1) {
            const auto c = static_cast<std::size_t>(std::countr_zero(advancing));
            const ChainStep& step = *steps_[c];
            const std::uint64_t advanced = (node + chains_[c].stride) & ~STATE_BITS;
            const RuleMasks* rule = rules + step.firstRule;
            for (std::uint32_t r = 0; r < step.numOfRules; ++r) {
                const std::uint16_t next = rule[r].next(state);
                goal |= plan_.goalHolds(next);
                const std::uint64_t key = advanced | next;
                next_.prefetch(key);
                pending_.push_back(key);
                if (pending_.size() == BATCH) {
                    enterPending();
                }
            }
        }
        if (goal && !goalSeen_) {
            goalSeen_ = true;
            restartKeepingLayers();
        }
    }
    return status_;
}

void LayeredExplorer::enterPending() {
    for (const std::uint64_t key : pending_) {
        if (next_.insert(key) && ++stored_ > maxStoredNodes_) {
            stored_ = maxStoredNodes_;
            status_ = LayeredStatus::limit_reached;
            break;
        }
    }
    pending_.clear();
}

bool LayeredExplorer::finishLayer() {
    enterPending();
    if (status_ != LayeredStatus::running) {
        return false;
    }
    notePeak();
    std::vector<std::uint64_t> reached = next_.takeKeys();
    const std::size_t before = current_.size();
    if (keepLayers_) {
        layers_.push_back(std::move(current_));
    }
    if (reached.empty()) {
        current_.clear();
        current_.shrink_to_fit();
        if (goalSeen_) {
            markLiveAndWalk();
            status_ = LayeredStatus::found;
        } else {
            status_ = LayeredStatus::no_solution;
        }
        return false;
    }
    // The next layer is expected to grow as this one did.
    const double growth = static_cast<double>(reached.size()) / static_cast<double>(std::max<std::size_t>(before, 1));
    current_ = std::move(reached);
    position_ = 0;
    next_.reset(static_cast<std::size_t>(static_cast<double>(current_.size()) * std::min(growth, 64.0)));
    return true;
}

void LayeredExplorer::restartKeepingLayers() {
    keepLayers_ = true;
    stored_ = 1;
    current_.assign(1, startKey_);
    position_ = 0;
    pending_.clear();
    next_.reset(0);
    layers_.clear();
}

bool LayeredExplorer::expand(std::uint64_t node) {
    successors_.clear();
    const auto state = static_cast<std::uint16_t>(node & STATE_BITS);
    bool goal = false;
    for (std::uint64_t advancing = chains_.advancing(node, steps_); advancing != 0; advancing &= advancing - 1) {
        const auto c = static_cast<std::uint32_t>(std::countr_zero(advancing));
        const ChainStep& step = *steps_[c];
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
    // live[L]: the nodes of layer L from which a node where the goal holds is reached, sorted.
    const std::size_t depth = layers_.size();
    std::vector<std::vector<std::uint64_t>> live(depth);
    KeySet liveBelow;
    liveBelow.reset(0);
    for (std::size_t layer = depth; layer-- > 0;) {
        std::vector<std::uint64_t>& here = live[layer];
        for (const std::uint64_t node : layers_[layer]) {
            bool leads = expand(node);
            for (std::size_t k = 0; !leads && k < successors_.size(); ++k) {
                leads = liveBelow.contains(successors_[k].key);
            }
            if (leads) {
                here.push_back(node);
            }
        }
        liveBelow.reset(here.size());
        for (const std::uint64_t node : here) {
            liveBelow.insert(node);
        }
        std::sort(here.begin(), here.end());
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
