#include "LayeredSearch.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <unordered_set>

#include "ParallelTasks.h"
#include "StepTouches.h"

namespace tempora::planner_detail {

namespace {

// A pass over a slice of a layer gives each part about this many items; a run of more steps
// than an item's share is split into slices, at most MOST_SLICES.
constexpr std::uint64_t ITEMS_PER_PART = 4;
constexpr std::uint64_t MOST_SLICES = 64;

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
      workers_(threads_),
      passes_(threads_) {
    beginAtStart();
}

std::uint64_t LayeredExplorer::Layer::bytesHeld() const {
    std::uint64_t bytes = groups.capacity() * sizeof(Group);
    for (const Block& block : blocks) {
        bytes += block.bytesHeld();
    }
    return bytes;
}

std::uint64_t LayeredExplorer::bytesHeld() const {
    std::uint64_t bytes = current_.bytesHeld() + bytesOf(conflicts_) + nextGroups_.capacity() * sizeof(Group) +
                          sources_.capacity() * sizeof(Source) + runs_.capacity() * sizeof(std::size_t);
    for (const Worker& worker : workers_) {
        bytes += (worker.marks ? sizeof(Marks) : 0) + worker.states.capacity() * sizeof(std::uint16_t) +
                 worker.out.bytesHeld() + worker.sliced.bytesHeld() +
                 (worker.pieces.capacity() + worker.slicedPieces.capacity()) * sizeof(Worker::Piece);
    }
    for (const Layer& layer : layers_) {
        bytes += layer.bytesHeld();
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
            work += runWork_[to++];
        }
        expansions -= std::min(expansions, work);
        expandRuns(runAt_, to);
        runAt_ = to;
        for (const Worker& worker : workers_) {
            goalReached_ = goalReached_ || worker.goal;
        }
        stored_ = storedBefore_ + nextNodes_;
        if (stored_ > maxStoredNodes_) {
            stored_ = maxStoredNodes_;
            status_ = LayeredStatus::limit_reached;
        }
    }
    return status_;
}

// The steps that lead into the group of one run.
std::uint64_t LayeredExplorer::stepsInto(std::size_t run) const {
    std::uint64_t work = 0;
    for (std::size_t k = runs_[run]; k < runs_[run + 1]; ++k) {
        const Source& source = sources_[k];
        const Group& group = current_.groups[source.group];
        work += (group.end - group.begin) * chains_.stepOf(group.progress, source.chain)->numOfRules;
    }
    return work;
}

void LayeredExplorer::expandRuns(std::size_t from, std::size_t to) {
    std::uint64_t work = 0;
    for (std::size_t run = from; run < to; ++run) {
        work += runWork_[run];
    }
    const auto parts = static_cast<unsigned>(std::clamp<std::uint64_t>(work / smallestPart_, 1, threads_));
    // The items of the pass: a run, or where a run is more than a few items' share, a slice
    // of each of its groups' states (the slices' nodes are merged after). Each part takes
    // the largest item left until none is left, so that the parts end close together.
    const std::uint64_t share = std::max<std::uint64_t>(work / (std::uint64_t{parts} * ITEMS_PER_PART), 1);
    std::vector<Item> items;
    std::vector<std::size_t> slicesOf(to - from, 1);
    for (std::size_t run = from; run < to; ++run) {
        const auto slices =
            parts == 1 ? 1 : static_cast<unsigned>(std::clamp<std::uint64_t>(runWork_[run] / share, 1, MOST_SLICES));
        slicesOf[run - from] = slices;
        for (unsigned slice = 0; slice < slices; ++slice) {
            items.push_back(Item{run, slice, slices, runWork_[run] / slices});
        }
    }
    if (parts > 1) {
        std::stable_sort(items.begin(), items.end(), [](const Item& x, const Item& y) { return x.work > y.work; });
    }
    std::atomic<std::size_t> taken{0};
    passes_.run(parts, [&](unsigned part) {
        Worker& worker = workers_[part];
        worker.pieces.clear();
        worker.sliced.clear();
        worker.slicedPieces.clear();
        for (std::size_t k = taken.fetch_add(1, std::memory_order_relaxed); k < items.size();
             k = taken.fetch_add(1, std::memory_order_relaxed)) {
            const Item& item = items[k];
            Block& out = item.slices == 1 ? worker.out : worker.sliced;
            const std::size_t begin = out.size();
            expandItem(worker, item, out);
            const std::uint64_t tags = emitMarked(worker, out);
            (item.slices == 1 ? worker.pieces : worker.slicedPieces)
                .push_back(Worker::Piece{item.run, begin, out.size() - begin, tags});
        }
    });
    mergeSlices(from, to, parts, slicesOf);
    struct Made {
        unsigned part;
        std::size_t piece;
    };
    std::vector<Made> made(to - from, Made{parts, 0});
    for (unsigned part = 0; part < parts; ++part) {
        for (std::size_t k = 0; k < workers_[part].pieces.size(); ++k) {
            made[workers_[part].pieces[k].run - from] = Made{part, k};
        }
    }
    for (const Made& m : made) {
        if (m.part == parts) {
            continue;
        }
        const Worker::Piece& piece = workers_[m.part].pieces[m.piece];
        if (piece.count != 0) {
            nextGroups_.push_back(
                Group{sources_[runs_[piece.run]].target, m.part, piece.begin, piece.begin + piece.count, piece.tags});
            nextNodes_ += piece.count;
        }
    }
}

// The nodes of the runs split into slices: each run's slices, merged by one part into its own
// nodes (a state once, with the highest tag).
void LayeredExplorer::mergeSlices(std::size_t from, std::size_t to, unsigned parts,
                                  const std::vector<std::size_t>& slicesOf) {
    struct Slice {
        unsigned part;
        std::size_t piece;
    };
    std::vector<std::vector<Slice>> slices(to - from);
    std::vector<std::size_t> split;
    for (unsigned part = 0; part < parts; ++part) {
        const std::vector<Worker::Piece>& pieces = workers_[part].slicedPieces;
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            slices[pieces[k].run - from].push_back(Slice{part, k});
        }
    }
    for (std::size_t run = from; run < to; ++run) {
        if (slicesOf[run - from] > 1) {
            split.push_back(run);
        }
    }
    if (split.empty()) {
        return;
    }
    std::atomic<std::size_t> taken{0};
    passes_.run(std::min<unsigned>(parts, static_cast<unsigned>(split.size())), [&](unsigned part) {
        Worker& worker = workers_[part];
        if (!worker.marks) {
            worker.marks = std::make_unique<Marks>();
        }
        Marks& marks = *worker.marks;
        for (std::size_t k = taken.fetch_add(1, std::memory_order_relaxed); k < split.size();
             k = taken.fetch_add(1, std::memory_order_relaxed)) {
            const std::size_t run = split[k];
            for (const Slice& slice : slices[run - from]) {
                const Worker& maker = workers_[slice.part];
                const Worker::Piece& piece = maker.slicedPieces[slice.piece];
                const std::uint16_t* states = maker.sliced.states.data() + piece.begin;
                const std::uint8_t* tags = maker.sliced.tags.data() + piece.begin;
                for (std::size_t i = 0; i < piece.count; ++i) {
                    marks.mark(states[i], tags[i]);
                }
            }
            const std::size_t begin = worker.out.size();
            const std::uint64_t tags = emitMarked(worker, worker.out);
            worker.pieces.push_back(Worker::Piece{run, begin, worker.out.size() - begin, tags});
        }
    });
}

// Marks the nodes that an item's steps reach.
void LayeredExplorer::expandItem(Worker& worker, const Item& item, const Block& out) const {
    if (!worker.marks) {
        worker.marks = std::make_unique<Marks>();
    }
    Marks& marks = *worker.marks;
    const RuleMasks* rules = plan_.rules.data();
    std::uint64_t reached = 0;  // states reached, counted with repeats
    for (std::size_t k = runs_[item.run]; k < runs_[item.run + 1]; ++k) {
        const Source& source = sources_[k];
        const Group& group = current_.groups[source.group];
        const std::size_t size = group.end - group.begin;
        const std::size_t first = size * item.slice / item.slices;
        const std::size_t last = size * (item.slice + 1) / item.slices;
        // The states of the group's slice whose tag lets them take the step.
        const std::uint16_t* states = current_.states(group) + first;
        std::size_t count = last - first;
        if ((source.allowed & group.tags) != group.tags) {
            const std::uint8_t* tags = current_.tags(group) + first;
            std::vector<std::uint16_t>& taking = worker.states;
            taking.resize(last - first);
            count = 0;
            for (std::size_t i = 0; i < last - first; ++i) {
                taking[count] = states[i];
                count += (source.allowed >> tags[i]) & 1u;
            }
            states = taking.data();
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
    worker.reached = out.size() + static_cast<std::size_t>(std::min<std::uint64_t>(reached, STATE_BITS + 1));
}

// The states marked, appended to out in order with their tags, the marks cleared; returns
// their tags, a bit each.
std::uint64_t LayeredExplorer::emitMarked(Worker& worker, Block& out) const {
    Marks& marks = *worker.marks;
    if (worker.reached > out.states.capacity()) {
        const std::size_t room = std::max(worker.reached, out.states.capacity() + out.states.capacity() / 2);
        out.states.reserve(room);
        out.tags.reserve(room);
    }
    std::uint64_t tags = 0;
    bool goal = false;
    for (std::size_t high = 0; high < marks.summary.size(); ++high) {
        for (std::uint64_t words = marks.summary[high]; words != 0; words &= words - 1) {
            const std::size_t word = high * 64 + static_cast<std::size_t>(std::countr_zero(words));
            for (std::uint64_t bits = marks.bits[word]; bits != 0; bits &= bits - 1) {
                const auto state =
                    static_cast<std::uint16_t>(word * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
                const std::uint8_t tag = marks.tag[state];
                goal |= plan_.goalHolds(state);
                tags |= std::uint64_t{1} << tag;
                out.states.push_back(state);
                out.tags.push_back(tag);
            }
            marks.bits[word] = 0;
        }
        marks.summary[high] = 0;
    }
    worker.goal = worker.goal || goal;
    return tags;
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
    for (std::size_t g = 0; g < current_.groups.size(); ++g) {
        const Group& group = current_.groups[g];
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
    runWork_.resize(runs_.size() - 1);
    for (std::size_t run = 0; run + 1 < runs_.size(); ++run) {
        runWork_[run] = stepsInto(run);
    }
    runAt_ = 0;
}

void LayeredExplorer::finishLayer() {
    if (storedBefore_ + nextNodes_ > maxStoredNodes_) {
        stored_ = maxStoredNodes_;
        status_ = LayeredStatus::limit_reached;
        return;
    }
    stored_ = storedBefore_ + nextNodes_;
    // The workers' nodes become the next layer; the blocks of this one, when not kept, take
    // its nodes' place, their room kept.
    Layer next;
    next.groups.swap(nextGroups_);
    next.nodes = nextNodes_;
    nextNodes_ = 0;
    for (std::size_t w = 0; w < workers_.size(); ++w) {
        next.blocks.push_back(std::move(workers_[w].out));
        workers_[w].out.clear();
        if (!keepLayers_ && w < current_.blocks.size()) {
            std::swap(workers_[w].out, current_.blocks[w]);
            workers_[w].out.clear();
        }
    }
    if (keepLayers_) {
        layers_.push_back(std::move(current_));
    }
    current_ = std::move(next);
    if (current_.nodes == 0) {
        if (keepLayers_) {
            markLiveAndWalk();
            status_ = LayeredStatus::found;
        } else {
            status_ = LayeredStatus::no_solution;
        }
        return;
    }
    storedBefore_ = stored_;
    prepareLayer();
}

void LayeredExplorer::beginAtStart() {
    nextGroups_.clear();
    nextNodes_ = 0;
    for (Worker& worker : workers_) {
        worker.goal = false;
        worker.out.clear();
    }
    storedBefore_ = 1;
    stored_ = 1;
    layers_.clear();
    // Layer 0 is the start node alone.
    current_ = Layer{};
    current_.blocks.assign(1, Block{{static_cast<std::uint16_t>(startKey_ & STATE_BITS)}, {0}});
    current_.groups.assign(1, Group{startKey_ & ~STATE_BITS, 0, 0, 1, 1});
    current_.nodes = 1;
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
        const Layer& nodes = layers_[layer];
        const std::vector<std::uint64_t>& below = live[layer + 1];
        const auto parts = static_cast<unsigned>(std::clamp<std::uint64_t>(nodes.nodes / smallestPart_, 1, threads_));
        // Part p takes the groups that begin in its share of the layer's nodes.
        std::vector<std::size_t> firstGroup(parts + 1, nodes.groups.size());
        std::uint64_t before = 0;
        unsigned part = 0;
        for (std::size_t g = 0; g < nodes.groups.size(); ++g) {
            while (part < parts && before >= nodes.nodes * part / parts) {
                firstGroup[part++] = g;
            }
            before += nodes.groups[g].end - nodes.groups[g].begin;
        }
        passes_.run(parts, [&](unsigned p) {
            std::vector<Successor> successors;
            std::vector<std::uint64_t>& out = found[p];
            out.clear();
            for (std::size_t g = firstGroup[p]; g < firstGroup[p + 1]; ++g) {
                const Group& group = nodes.groups[g];
                const std::uint16_t* states = nodes.states(group);
                for (std::size_t at = 0; at < group.end - group.begin; ++at) {
                    const std::uint64_t node = group.progress | states[at];
                    bool leads = expand(node, successors);
                    for (std::size_t k = 0; !leads && k < successors.size(); ++k) {
                        leads = std::binary_search(below.begin(), below.end(), successors[k].key);
                    }
                    if (leads) {
                        out.push_back(node);
                    }
                }
            }
        });
        for (unsigned p = 0; p < parts; ++p) {
            live[layer].insert(live[layer].end(), found[p].begin(), found[p].end());
        }
        // The layers below are no longer needed.
        if (layer + 1 < depth) {
            layers_[layer + 1] = Layer{};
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
