#include "LayeredSearch.h"

#include <algorithm>
#include <bit>
#include <unordered_set>

#include "ParallelTasks.h"
#include "SortAndMerge.h"
#include "StepTouches.h"

namespace tempora::planner_detail {

namespace {

// Successors are sorted and merged once they are this many, or twice what the last merge left.
constexpr std::size_t MIN_COMPACTION = std::size_t{1} << 16;
// The tag of an entry: the highest chain that reached it, plus one, in the top bits.
constexpr unsigned TAG_BITS = 6;
// Keys each thread's successors give for choosing where the ranges of the merge begin.
constexpr std::size_t SAMPLES_PER_LIST = 64;

std::uint64_t bytesOf(const std::vector<std::uint64_t>& keys) { return keys.capacity() * sizeof(std::uint64_t); }

// For every pair of entries of plan.steps, a bit: the two events' rules do not commute (one
// reads what the other writes, or one makes true what the other makes false). Row `at` holds
// `words` words.
std::vector<std::uint64_t> conflictsOf(const PackedPlan& plan, std::size_t words) {
    std::vector<Touches> ofStep(plan.steps.size());
    for (std::size_t at = 0; at < plan.steps.size(); ++at) {
        const ChainStep& step = plan.steps[at];
        for (std::uint32_t r = 0; r < step.numOfRules; ++r) {
            ofStep[at].add(plan.rules[step.firstRule + r]);
        }
    }
    std::vector<std::uint64_t> conflicts(plan.steps.size() * words, 0);
    for (std::size_t at = 0; at < plan.steps.size(); ++at) {
        for (std::size_t other = 0; other < plan.steps.size(); ++other) {
            if (!ofStep[at].commutesWith(ofStep[other])) {
                conflicts[at * words + other / 64] |= std::uint64_t{1} << (other % 64);
            }
        }
    }
    return conflicts;
}

// For every entry of plan.steps, the chains whose every event commutes with its event.
std::vector<std::uint64_t> commutingChainsOf(const PackedPlan& plan, const std::vector<std::uint64_t>& conflicts,
                                             std::size_t words) {
    std::vector<std::uint64_t> commuting(plan.steps.size(), 0);
    for (std::size_t at = 0; at < plan.steps.size(); ++at) {
        for (std::size_t d = 0; d < plan.chains.size(); ++d) {
            bool every = true;
            for (std::size_t p = 0; p < plan.chains[d].size(); ++p) {
                const std::size_t other = plan.chainOffset[d] + p;
                every = every && ((conflicts[at * words + other / 64] >> (other % 64)) & 1u) == 0;
            }
            commuting[at] |= static_cast<std::uint64_t>(every) << d;
        }
    }
    return commuting;
}

}  // namespace

LayeredExplorer::LayeredExplorer(const PackedPlan& plan, std::uint64_t startKey, std::uint64_t maxStoredNodes,
                                 unsigned threads, std::size_t smallestPart)
    : plan_(plan),
      chains_(plan),
      startKey_(startKey),
      maxStoredNodes_(maxStoredNodes),
      threads_(std::max(1u, threads)),
      smallestPart_(std::max<std::size_t>(1, smallestPart)),
      conflictWords_((plan.steps.size() + 63) / 64),
      conflicts_(conflictsOf(plan, conflictWords_)),
      commutesAlways_(commutingChainsOf(plan, conflicts_, conflictWords_)),
      identity_(plan.layout.identityMask[0]),
      tagShift_(std::bit_width(plan.layout.identityMask[0]) + TAG_BITS <= 64 ? static_cast<unsigned>(64 - TAG_BITS)
                                                                             : 64),
      workers_(threads_),
      passes_(threads_) {
    beginAtStart();
}

std::uint64_t LayeredExplorer::bytesHeld() const {
    std::uint64_t bytes = bytesOf(current_) + bytesOf(next_) + bytesOf(conflicts_);
    for (const Worker& worker : workers_) {
        bytes +=
            bytesOf(worker.children) + bytesOf(worker.scratch) + bytesOf(worker.gathered) + worker.partOf.capacity();
    }
    for (const std::vector<std::uint64_t>& layer : layers_) {
        bytes += bytesOf(layer);
    }
    return bytes;
}

LayeredStatus LayeredExplorer::advance(std::uint64_t expansions) {
    while (status_ == LayeredStatus::running) {
        if (goalReached_ && !keepLayers_) {
            keepLayers_ = true;
            beginAtStart();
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
        expandSlice(position_, end);
        position_ = end;
        for (const Worker& worker : workers_) {
            goalReached_ = goalReached_ || worker.goal;
            stored_ = std::max(stored_, storedBefore_ + worker.distinct);
            if (worker.overLimit) {
                stored_ = maxStoredNodes_;
                status_ = LayeredStatus::limit_reached;
            }
        }
    }
    return status_;
}

void LayeredExplorer::expandSlice(std::size_t begin, std::size_t end) {
    const std::size_t count = end - begin;
    const auto parts = static_cast<unsigned>(std::clamp<std::size_t>(count / smallestPart_, 1, threads_));
    passes_.run(parts, [&](unsigned part) {
        Worker& worker = workers_[part];
        const std::size_t from = begin + count * part / parts;
        const std::size_t to = begin + count * (part + 1) / parts;
        for (std::size_t at = from; at < to && !worker.overLimit; ++at) {
            expandForward(worker, current_[at]);
            if (worker.children.size() >= worker.compactAt) {
                compact(worker);
            }
        }
    });
}

#if defined(__GNUC__)
[[gnu::always_inline]]
#endif
inline void
LayeredExplorer::expandForward(Worker& worker, std::uint64_t entry) const {
    const std::uint64_t node = entry & identity_;
    // Which chains advance, and which steps are passed over, depend on the progress alone, not
    // on the state: a layer is sorted by key, the progress in the high bits, so that the nodes
    // of one progress come one after another and share what was worked out for the first.
    const std::uint64_t progress = node & ~STATE_BITS;
    if (progress != worker.progress) {
        worker.progress = progress;
        worker.advancing = chains_.advancingBits(node, worker.free);
        worker.passOverKnown = 0;
    }
    const std::uint64_t advancing = worker.advancing;
    const std::uint16_t goalPositive = plan_.goalPositive;
    const std::uint16_t goalNegative = plan_.goalNegative;
    std::uint64_t passOver = 0;
    if (tagShift_ < 64 && (entry >> tagShift_) != 0) {
        const auto c = static_cast<std::size_t>((entry >> tagShift_) - 1);
        if (((worker.passOverKnown >> c) & 1u) == 0) {
            worker.passOverKnown |= std::uint64_t{1} << c;
            worker.passOver[c] = passedOver(node, c, advancing, worker.free);
        }
        passOver = worker.passOver[c];
    }
    bool goal = false;
    std::vector<std::uint64_t>& children = worker.children;
    std::uint64_t generated = 0;
    const bool mergeRecent = mergeRecent_;
    // The keys the rules of the chain at hand gave so far: rules that leave the state alike
    // (those whose pre-conditions fail, for one) give one successor.
    std::array<std::uint64_t, 4> sameChain{};
    std::size_t numOfSameChain = 0;
    std::size_t chainAtHand = 64;
    chains_.forEachSuccessor(
        node, advancing & ~passOver, [&](std::size_t c, std::uint32_t, std::uint64_t key, std::uint16_t next) {
            if (c != chainAtHand) {
                chainAtHand = c;
                numOfSameChain = 0;
            }
            for (std::size_t k = 0; k < numOfSameChain; ++k) {
                if (sameChain[k] == key) {
                    return;
                }
            }
            if (numOfSameChain < sameChain.size()) {
                sameChain[numOfSameChain++] = key;
            }
            ++generated;
            goal |= (next & goalPositive) == goalPositive && (next & goalNegative) == 0;
            const std::uint64_t tag = tagShift_ < 64 ? static_cast<std::uint64_t>(c + 1) << tagShift_ : 0;
            if (mergeRecent) {
                // A successor met a moment ago is merged into its entry at
                // once (the larger tag).
                Worker::Recent& seen =
                    worker.recent[static_cast<std::size_t>((key * 0x9e3779b97f4a7c15ULL) >> (64 - RECENT_BITS))];
                if (seen.key == key && seen.at < children.size() && (children[seen.at] & identity_) == key) {
                    children[seen.at] = std::max(children[seen.at], key | tag);
                    return;
                }
                seen.key = key;
                seen.at = static_cast<std::uint32_t>(std::min<std::size_t>(children.size(), UINT32_MAX));
            }
            children.push_back(key | tag);
        });
    worker.generated += generated;
    worker.goal = worker.goal || goal;
}

// The steps of lower chains that could be taken before the last step of chain c and commute
// with it. A chain d other than c may advance at the parent exactly when it may here and its
// next event begins before the end of c's last event: the parent's bounds are this node's with
// c's end lowered to that one. A free chain whose every event commutes with c's last one is
// passed over at once.
std::uint64_t LayeredExplorer::passedOver(std::uint64_t node, std::size_t c, std::uint64_t advancing,
                                          std::uint64_t free) const {
    const ChainStep* lastStep = chains_.stepOf(node, c) - 1;
    const auto last = static_cast<std::size_t>(lastStep - plan_.steps.data());
    const std::uint64_t* conflicting = conflicts_.data() + last * conflictWords_;
    const std::uint64_t lowerAdvancing = advancing & ((std::uint64_t{1} << c) - 1);
    std::uint64_t passOver = lowerAdvancing & free & commutesAlways_[last];
    for (std::uint64_t lower = lowerAdvancing & ~passOver; lower != 0; lower &= lower - 1) {
        const auto d = static_cast<std::size_t>(std::countr_zero(lower));
        const ChainStep* next = chains_.stepOf(node, d);
        const auto at = static_cast<std::size_t>(next - plan_.steps.data());
        const auto couldBefore = static_cast<std::uint64_t>(next->earliestRank < lastStep->latestRank);
        passOver |= (couldBefore & ~(conflicting[at / 64] >> (at % 64)) & 1u) << d;
    }
    return passOver;
}

void LayeredExplorer::compact(Worker& worker) const {
    sortAndMerge(worker.children, worker.scratch, identity_);
    // The nodes a worker found alone are fewer than the layer's: over the limit, the layer is too.
    worker.distinct = worker.children.size();
    worker.overLimit = storedBefore_ + worker.distinct > maxStoredNodes_;
    worker.compactAt = std::max(worker.children.size() * 2, std::max(expectedPerWorker_ * 2, MIN_COMPACTION));
}

void LayeredExplorer::mergeWorkers(std::vector<std::uint64_t>& next) {
    next.clear();
    std::size_t total = 0;
    unsigned lists = 0;
    Worker* only = nullptr;
    for (Worker& worker : workers_) {
        if (!worker.children.empty()) {
            total += worker.children.size();
            ++lists;
            only = &worker;
        }
    }
    if (lists <= 1 || threads_ == 1 || total < smallestPart_ * 2) {
        if (lists == 1) {
            next.swap(only->children);
        } else {
            next.reserve(total);
            for (Worker& worker : workers_) {
                next.insert(next.end(), worker.children.begin(), worker.children.end());
                worker.children.clear();
            }
        }
        sortAndMerge(next, workers_[0].scratch, identity_);
        return;
    }
    // Each part merges one range of keys of every worker's successors; the ranges begin at
    // keys sampled evenly from them, so that the parts are about equal. Each worker first
    // sorts its successors into the ranges (into its scratch), then each part gathers its
    // range from every worker, sorts and merges it.
    // At most one part a thread, each of smallestPart_ successors or more; a part's number fits a byte.
    const auto parts =
        static_cast<unsigned>(std::clamp<std::size_t>(total / smallestPart_, 2, std::min(threads_, 256u)));
    std::vector<std::uint64_t> samples;
    for (const Worker& worker : workers_) {
        const std::vector<std::uint64_t>& list = worker.children;
        for (std::size_t k = 0; k < SAMPLES_PER_LIST && !list.empty(); ++k) {
            samples.push_back(list[list.size() * k / SAMPLES_PER_LIST] & identity_);
        }
    }
    std::sort(samples.begin(), samples.end());
    std::vector<std::uint64_t> splitters;  // part p holds the keys from splitters[p - 1] on
    for (unsigned p = 1; p < parts; ++p) {
        splitters.push_back(samples[samples.size() * p / parts]);
    }
    std::vector<std::size_t> ranges(static_cast<std::size_t>(workers_.size()) * (parts + 1), 0);
    passes_.run(static_cast<unsigned>(workers_.size()), [&](unsigned w) {
        std::vector<std::uint64_t>& list = workers_[w].children;
        std::vector<std::uint64_t>& sorted = workers_[w].scratch;
        std::size_t* range = ranges.data() + static_cast<std::size_t>(w) * (parts + 1);
        // An entry's part: how many splitters its key reaches (compared all at once, without
        // a branch to mispredict).
        std::vector<std::uint8_t>& partOf = workers_[w].partOf;
        partOf.resize(list.size());
        const std::uint64_t* split = splitters.data();
        const std::size_t numOfSplitters = splitters.size();
        for (std::size_t k = 0; k < list.size(); ++k) {
            const std::uint64_t key = list[k] & identity_;
            unsigned part = 0;
            for (std::size_t i = 0; i < numOfSplitters; ++i) {
                part += static_cast<unsigned>(key >= split[i]);
            }
            partOf[k] = static_cast<std::uint8_t>(part);
            ++range[part + 1];
        }
        for (unsigned p = 0; p < parts; ++p) {
            range[p + 1] += range[p];
        }
        sorted.resize(list.size());
        std::vector<std::size_t> at(range, range + parts);
        for (std::size_t k = 0; k < list.size(); ++k) {
            sorted[at[partOf[k]]++] = list[k];
        }
        // What a pass no longer reads is given back at once: the merge of a large layer holds
        // its successors about twice, not four times.
        list.clear();
        list.shrink_to_fit();
        partOf.clear();
        partOf.shrink_to_fit();
    });
    passes_.run(parts, [&](unsigned p) {
        std::vector<std::uint64_t>& gathered = workers_[p].gathered;
        gathered.clear();
        for (std::size_t w = 0; w < workers_.size(); ++w) {
            const std::size_t* range = ranges.data() + w * (parts + 1);
            const std::vector<std::uint64_t>& sorted = workers_[w].scratch;
            gathered.insert(gathered.end(), sorted.begin() + static_cast<std::ptrdiff_t>(range[p]),
                            sorted.begin() + static_cast<std::ptrdiff_t>(range[p + 1]));
        }
    });
    for (Worker& worker : workers_) {
        worker.scratch.clear();
        worker.scratch.shrink_to_fit();
    }
    // The workers' successors are gathered: their lists take the other half of each sort.
    passes_.run(parts, [&](unsigned p) { sortAndMerge(workers_[p].gathered, workers_[p].children, identity_); });
    std::vector<std::size_t> offsets(parts + 1, 0);
    for (unsigned p = 0; p < parts; ++p) {
        offsets[p + 1] = offsets[p] + workers_[p].gathered.size();
        workers_[p].children.clear();
    }
    next.resize(offsets[parts]);
    passes_.run(parts, [&](unsigned p) {
        std::vector<std::uint64_t>& gathered = workers_[p].gathered;
        std::copy(gathered.begin(), gathered.end(), next.begin() + static_cast<std::ptrdiff_t>(offsets[p]));
        gathered.clear();
        gathered.shrink_to_fit();
    });
}

void LayeredExplorer::finishLayer() {
    const std::size_t before = std::max<std::size_t>(current_.size(), 1);
    std::uint64_t generated = 0;
    for (Worker& worker : workers_) {
        generated += worker.generated;
        worker.generated = 0;
        worker.goal = false;
        worker.distinct = 0;
    }
    std::vector<std::uint64_t>& next = next_;
    mergeWorkers(next);
    if (storedBefore_ + next.size() > maxStoredNodes_) {
        stored_ = maxStoredNodes_;
        status_ = LayeredStatus::limit_reached;
        return;
    }
    stored_ = storedBefore_ + next.size();
    if (keepLayers_) {
        for (std::uint64_t& entry : current_) {
            entry &= identity_;
        }
        layers_.push_back(std::move(current_));
    }
    current_.clear();
    if (next.empty()) {
        if (keepLayers_) {
            markLiveAndWalk();
            status_ = LayeredStatus::found;
        } else {
            status_ = LayeredStatus::no_solution;
        }
        return;
    }
    // Merging successors met a moment ago pays where many are reached twice.
    mergeRecent_ = generated > next.size() + next.size() / 8;
    current_.swap(next_);
    position_ = 0;
    storedBefore_ = stored_;
    // The next layer is expected to grow as this one did.
    const double growth = static_cast<double>(current_.size()) / static_cast<double>(before);
    const auto expected = static_cast<std::size_t>(static_cast<double>(current_.size()) * std::min(growth, 64.0));
    expectedPerWorker_ = expected / threads_;
    for (Worker& worker : workers_) {
        worker.compactAt = std::max(expectedPerWorker_ * 2, MIN_COMPACTION);
    }
}

void LayeredExplorer::beginAtStart() {
    current_.clear();
    for (Worker& worker : workers_) {
        worker.children.clear();
        worker.generated = 0;
        worker.goal = false;
        worker.compactAt = MIN_COMPACTION;
        worker.distinct = 0;
        worker.overLimit = false;
    }
    mergeRecent_ = true;
    position_ = 0;
    storedBefore_ = 1;
    stored_ = 1;
    expectedPerWorker_ = 0;
    layers_.clear();
    // Layer 0 is the start node alone.
    current_.push_back(startKey_);
    expandForward(workers_[0], startKey_);
    goalReached_ = goalReached_ || workers_[0].goal;
    position_ = 1;
    finishLayer();
}

bool LayeredExplorer::expand(std::uint64_t node, std::vector<Successor>& successors) const {
    successors.clear();
    bool goal = false;
    chains_.forEachSuccessor(node, chains_.advancingBits(node),
                             [&](std::size_t c, std::uint32_t r, std::uint64_t key, std::uint16_t next) {
                                 goal = goal || plan_.goalHolds(next);
                                 successors.push_back(Successor{key, static_cast<std::uint32_t>(c), r});
                             });
    return goal;
}

void LayeredExplorer::markLiveAndWalk() {
    // live[L]: the nodes of layer L from which a node where the goal holds is reached, in the
    // order of the layer, which is sorted by key.
    const std::size_t depth = layers_.size();
    std::vector<std::vector<std::uint64_t>> live(depth + 1);
    std::vector<std::vector<std::uint64_t>> found(threads_);
    for (std::size_t layer = depth; layer-- > 0;) {
        const std::vector<std::uint64_t>& nodes = layers_[layer];
        const std::vector<std::uint64_t>& below = live[layer + 1];
        const auto parts = static_cast<unsigned>(std::clamp<std::size_t>(nodes.size() / smallestPart_, 1, threads_));
        passes_.run(parts, [&](unsigned part) {
            std::vector<Successor> successors;
            std::vector<std::uint64_t>& out = found[part];
            out.clear();
            const std::size_t from = nodes.size() * part / parts;
            const std::size_t to = nodes.size() * (part + 1) / parts;
            for (std::size_t at = from; at < to; ++at) {
                bool leads = expand(nodes[at], successors);
                for (std::size_t k = 0; !leads && k < successors.size(); ++k) {
                    leads = std::binary_search(below.begin(), below.end(), successors[k].key);
                }
                if (leads) {
                    out.push_back(nodes[at]);
                }
            }
        });
        for (unsigned part = 0; part < parts; ++part) {
            live[layer].insert(live[layer].end(), found[part].begin(), found[part].end());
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
    std::vector<Successor> successors;
    std::unordered_set<std::uint64_t> seenInChain;
    for (std::size_t layer = 0;; ++layer) {
        const bool goal = expand(node, successors);
        if (goal) {
            for (const Successor& successor : successors) {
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
        for (const Successor& successor : successors) {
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
