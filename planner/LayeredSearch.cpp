#include "LayeredSearch.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <unordered_set>

#include "ParallelTasks.h"
#include "StepTouches.h"

namespace tempora::planner_detail {

namespace {

// The tag of an entry: the highest chain that reached it, plus one, in the top bits.
constexpr unsigned TAG_BITS = 6;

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
    std::uint64_t bytes = bytesOf(current_) + bytesOf(next_) + bytesOf(conflicts_) +
                          groups_.capacity() * sizeof(Group) + nextGroups_.capacity() * sizeof(Group) +
                          sources_.capacity() * sizeof(Source) + runs_.capacity() * sizeof(std::size_t);
    for (const Worker& worker : workers_) {
        bytes += (worker.marks ? sizeof(Marks) : 0) + worker.states.capacity() * sizeof(std::uint16_t) +
                 bytesOf(worker.out) + worker.pieces.capacity() * sizeof(Worker::Piece);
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
        if (runAt_ == runs_.size() - 1) {
            finishLayer();
            continue;
        }
        if (expansions == 0) {
            break;
        }
        // At least one group; the groups of a slice whose steps come to about `expansions`.
        std::size_t to = runAt_;
        std::uint64_t work = 0;
        while (to + 1 < runs_.size() && (to == runAt_ || work < expansions)) {
            work += sourceWork(to++);
        }
        expansions -= std::min(expansions, work);
        expandRuns(runAt_, to);
        runAt_ = to;
        for (const Worker& worker : workers_) {
            goalReached_ = goalReached_ || worker.goal;
        }
        stored_ = storedBefore_ + next_.size();
        if (stored_ > maxStoredNodes_) {
            stored_ = maxStoredNodes_;
            status_ = LayeredStatus::limit_reached;
        }
    }
    return status_;
}

// The steps that lead into the group of one run.
std::uint64_t LayeredExplorer::sourceWork(std::size_t run) const {
    std::uint64_t work = 0;
    for (std::size_t k = runs_[run]; k < runs_[run + 1]; ++k) {
        const Source& source = sources_[k];
        const Group& group = groups_[source.group];
        work += (group.end - group.begin) * chains_.stepOf(group.progress, source.chain)->numOfRules;
    }
    return work;
}

void LayeredExplorer::expandRuns(std::size_t from, std::size_t to) {
    std::uint64_t work = 0;
    for (std::size_t run = from; run < to; ++run) {
        work += sourceWork(run);
    }
    const auto parts = static_cast<unsigned>(
        std::clamp<std::uint64_t>(std::min<std::uint64_t>(work / smallestPart_, to - from), 1, threads_));
    if (parts == 1) {
        Worker& worker = workers_[0];
        for (std::size_t run = from; run < to; ++run) {
            const std::size_t begin = next_.size();
            const std::uint64_t tags = expandRun(worker, run, next_);
            if (next_.size() != begin) {
                nextGroups_.push_back(Group{sources_[runs_[run]].target, begin, next_.size(), tags});
            }
        }
        return;
    }
    // Each part takes the next run of the slice until none is left; then every run's nodes are
    // put in their order.
    std::atomic<std::size_t> taken{from};
    passes_.run(parts, [&](unsigned part) {
        Worker& worker = workers_[part];
        worker.out.clear();
        worker.pieces.clear();
        for (std::size_t run = taken.fetch_add(1, std::memory_order_relaxed); run < to;
             run = taken.fetch_add(1, std::memory_order_relaxed)) {
            const std::size_t begin = worker.out.size();
            const std::uint64_t tags = expandRun(worker, run, worker.out);
            worker.pieces.push_back(Worker::Piece{run, begin, worker.out.size() - begin, tags});
        }
    });
    struct Placed {
        std::size_t at;  // in next_
        unsigned part;
        std::size_t piece;
    };
    std::vector<Placed> placed(to - from, Placed{0, 0, 0});
    std::vector<bool> filled(to - from, false);
    for (unsigned part = 0; part < parts; ++part) {
        for (std::size_t k = 0; k < workers_[part].pieces.size(); ++k) {
            const std::size_t run = workers_[part].pieces[k].run;
            placed[run - from] = Placed{0, part, k};
            filled[run - from] = true;
        }
    }
    std::size_t at = next_.size();
    for (std::size_t k = 0; k < placed.size(); ++k) {
        if (!filled[k]) {
            continue;
        }
        const Worker::Piece& piece = workers_[placed[k].part].pieces[placed[k].piece];
        placed[k].at = at;
        if (piece.count != 0) {
            nextGroups_.push_back(Group{sources_[runs_[piece.run]].target, at, at + piece.count, piece.tags});
        }
        at += piece.count;
    }
    next_.resize(at);
    passes_.run(parts, [&](unsigned part) {
        const Worker& worker = workers_[part];
        for (const Worker::Piece& piece : worker.pieces) {
            std::copy_n(worker.out.begin() + static_cast<std::ptrdiff_t>(piece.begin), piece.count,
                        next_.begin() + static_cast<std::ptrdiff_t>(placed[piece.run - from].at));
        }
    });
}

// The nodes of the group a run leads into, appended to out in the order of their keys; returns
// their tags, a bit each.
std::uint64_t LayeredExplorer::expandRun(Worker& worker, std::size_t run, std::vector<std::uint64_t>& out) const {
    if (!worker.marks) {
        worker.marks = std::make_unique<Marks>();
    }
    Marks& marks = *worker.marks;
    const RuleMasks* rules = plan_.rules.data();
    const bool tagged = tagShift_ < 64;
    std::uint64_t reached = 0;  // states reached, counted with repeats
    for (std::size_t k = runs_[run]; k < runs_[run + 1]; ++k) {
        const Source& source = sources_[k];
        const Group& group = groups_[source.group];
        const std::uint64_t* entries = current_.data() + group.begin;
        const std::size_t size = group.end - group.begin;
        // The group's states whose tag lets them take the step.
        std::vector<std::uint16_t>& states = worker.states;
        states.resize(size);
        std::size_t count = 0;
        if (!tagged || (source.allowed & group.tags) == group.tags) {
            for (std::size_t i = 0; i < size; ++i) {
                states[i] = static_cast<std::uint16_t>(entries[i] & STATE_BITS);
            }
            count = size;
        } else {
            for (std::size_t i = 0; i < size; ++i) {
                states[count] = static_cast<std::uint16_t>(entries[i] & STATE_BITS);
                count += (source.allowed >> (entries[i] >> tagShift_)) & 1u;
            }
        }
        const ChainStep& step = *chains_.stepOf(group.progress, source.chain);
        const auto tag = static_cast<std::uint8_t>(source.chain + 1);
        for (std::uint32_t r = 0; r < step.numOfRules; ++r) {
            // RuleMasks::next without a branch: whether a rule applies changes from one state
            // to the next, which a predicted branch pays for.
            const RuleMasks& m = rules[step.firstRule + r];
            for (std::size_t i = 0; i < count; ++i) {
                const std::uint16_t state = states[i];
                const auto keep = static_cast<std::uint16_t>(m.applies(state) ? 0 : 0xffff);
                const auto next = static_cast<std::uint16_t>((m.apply(state) & ~keep) | (state & keep));
                // The chains of a run come in increasing order: the last tag written is the highest.
                marks.tag[next] = tag;
                marks.bits[next >> 6] |= std::uint64_t{1} << (next & 63);
                marks.summary[next >> 12] |= std::uint64_t{1} << ((next >> 6) & 63);
            }
        }
        reached += count * step.numOfRules;
    }
    const std::uint64_t target = sources_[runs_[run]].target;
    std::uint64_t tags = 0;
    bool goal = false;
    const std::size_t most = out.size() + static_cast<std::size_t>(std::min<std::uint64_t>(reached, STATE_BITS + 1));
    if (most > out.capacity()) {
        out.reserve(std::max(most, out.capacity() + out.capacity() / 2));
    }
    for (std::size_t high = 0; high < marks.summary.size(); ++high) {
        for (std::uint64_t words = marks.summary[high]; words != 0; words &= words - 1) {
            const std::size_t word = high * 64 + static_cast<std::size_t>(std::countr_zero(words));
            for (std::uint64_t bits = marks.bits[word]; bits != 0; bits &= bits - 1) {
                const auto state =
                    static_cast<std::uint16_t>(word * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
                goal |= plan_.goalHolds(state);
                if (tagged) {
                    const std::uint64_t tag = marks.tag[state];
                    tags |= std::uint64_t{1} << tag;
                    out.push_back(target | state | (tag << tagShift_));
                } else {
                    out.push_back(target | state);
                }
            }
            marks.bits[word] = 0;
        }
        marks.summary[high] = 0;
    }
    worker.goal = worker.goal || goal;
    return tagged ? tags : 1;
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

// The groups of the layer just made, the steps from each, and the runs of steps that lead
// into one group of the next layer.
void LayeredExplorer::prepareLayer() {
    sources_.clear();
    for (std::size_t g = 0; g < groups_.size(); ++g) {
        const Group& group = groups_[g];
        std::uint64_t free = 0;
        const std::uint64_t advancing = chains_.advancingBits(group.progress, free);
        // The steps each tag passes over.
        std::array<std::uint64_t, 64> passOver{};
        for (std::uint64_t tags = group.tags & ~std::uint64_t{1}; tags != 0; tags &= tags - 1) {
            const auto tag = static_cast<std::size_t>(std::countr_zero(tags));
            passOver[tag] = passedOver(group.progress, tag - 1, advancing, free);
        }
        for (std::uint64_t chains = advancing; chains != 0; chains &= chains - 1) {
            const auto c = static_cast<std::size_t>(std::countr_zero(chains));
            std::uint64_t allowed = ~std::uint64_t{0};
            for (std::uint64_t tags = group.tags & ~std::uint64_t{1}; tags != 0; tags &= tags - 1) {
                const auto tag = static_cast<std::size_t>(std::countr_zero(tags));
                allowed &= ~(((passOver[tag] >> c) & 1u) << tag);
            }
            if ((allowed & group.tags) != 0) {
                sources_.push_back(Source{group.progress + chains_[c].stride, static_cast<std::uint32_t>(g),
                                          static_cast<std::uint32_t>(c), allowed});
            }
        }
    }
    std::sort(sources_.begin(), sources_.end(), [](const Source& x, const Source& y) {
        return x.target != y.target ? x.target < y.target : x.chain < y.chain;
    });
    runs_.clear();
    for (std::size_t k = 0; k < sources_.size(); ++k) {
        if (k == 0 || sources_[k].target != sources_[k - 1].target) {
            runs_.push_back(k);
        }
    }
    runs_.push_back(sources_.size());
    runAt_ = 0;
}

void LayeredExplorer::finishLayer() {
    if (storedBefore_ + next_.size() > maxStoredNodes_) {
        stored_ = maxStoredNodes_;
        status_ = LayeredStatus::limit_reached;
        return;
    }
    stored_ = storedBefore_ + next_.size();
    if (keepLayers_) {
        for (std::uint64_t& entry : current_) {
            entry &= identity_;
        }
        layers_.push_back(std::move(current_));
    }
    current_.clear();
    if (next_.empty()) {
        if (keepLayers_) {
            markLiveAndWalk();
            status_ = LayeredStatus::found;
        } else {
            status_ = LayeredStatus::no_solution;
        }
        return;
    }
    current_.swap(next_);
    groups_.swap(nextGroups_);
    nextGroups_.clear();
    storedBefore_ = stored_;
    prepareLayer();
}

void LayeredExplorer::beginAtStart() {
    next_.clear();
    nextGroups_.clear();
    for (Worker& worker : workers_) {
        worker.goal = false;
    }
    storedBefore_ = 1;
    stored_ = 1;
    layers_.clear();
    // Layer 0 is the start node alone.
    current_.assign(1, startKey_);
    groups_.assign(1, Group{startKey_ & ~STATE_BITS, 0, 1, 1});
    prepareLayer();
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
