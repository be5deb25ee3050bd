#include "LayeredSearch.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <functional>
#include <type_traits>

#include "SortAndMerge.h"
#include "StepTouches.h"
#include "tempora/util/PassThreads.h"

namespace tempora::planner_detail {

namespace {

// The tag of a successor of the node pass: the highest chain that reached it, plus one, in
// the top bits of its entry.
constexpr unsigned TAG_BITS = 6;
// A layer whose groups hold fewer nodes than this on average goes node by node.
constexpr std::uint64_t LARGE_GROUP = 8;

template <class Word>
std::uint64_t bytesOf(const std::vector<Word>& keys) {
    return keys.capacity() * sizeof(Word);
}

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

LayeredWord layeredWordOf(const PackedPlan& plan) {
    if (plan.chains.size() > 64) {
        return LayeredWord::none;
    }
    if (plan.layout.identityWords == 1) {
        return LayeredWord::narrow;
    }
    return packedBits(plan) + TAG_BITS <= 128 ? LayeredWord::wide : LayeredWord::none;
}

namespace {

// The bits of a node that are its identity, for each Word.
std::uint64_t identityOf(const PackedPlan& plan, std::uint64_t*) { return plan.layout.identityMask[0]; }
Wide identityOf(const PackedPlan& plan, Wide*) { return (Wide{1} << packedBits(plan)) - 1; }

std::vector<std::uint32_t> shiftsOf(const PackedPlan& plan, std::uint64_t*) { return planShifts(plan); }
std::vector<std::uint32_t> shiftsOf(const PackedPlan& plan, Wide*) { return packedShifts(plan); }

}  // namespace

template <class Word>
LayeredExplorer<Word>::LayeredExplorer(const PackedPlan& plan, std::uint64_t maxStoredNodes, unsigned threads,
                                       std::size_t smallestPart, const std::atomic<bool>* abandon,
                                       const std::atomic<bool>* stop)
    : plan_(plan),
      chains_(plan, shiftsOf(plan, static_cast<Word*>(nullptr))),
      startKey_(Word{plan.initialState}),
      maxStoredNodes_(maxStoredNodes),
      threads_(std::max(1u, threads)),
      smallestPart_(std::max<std::size_t>(1, smallestPart)),
      abandon_(abandon),
      stop_(stop),
      threadsInUse_(threads_),
      conflictWords_((plan.steps.size() + 63) / 64),
      conflicts_(conflictsOf(plan, conflictWords_)),
      commutesAlways_(commutingChainsOf(plan, conflicts_, conflictWords_)),
      identity_(identityOf(plan, static_cast<Word*>(nullptr))),
      tagShift_(bitWidth(identity_) + TAG_BITS <= WORD_BITS<Word> ? WORD_BITS<Word> - TAG_BITS : WORD_BITS<Word>),
      workers_(threads_),
      passes_(threads_) {
    beginAtStart();
}

template <class Word>
std::uint64_t LayeredExplorer<Word>::Layer::bytesHeld() const {
    std::uint64_t bytes = groups.capacity() * sizeof(Group) + groupTags.capacity() * sizeof(std::uint64_t);
    for (const std::vector<Word>& part : parts) {
        bytes += bytesOf(part);
    }
    for (const Block& block : blocks) {
        bytes += block.bytesHeld();
    }
    return bytes;
}

template <class Word>
std::uint64_t LayeredExplorer<Word>::bytesHeld() const {
    std::uint64_t bytes = current_.bytesHeld() + bytesOf(conflicts_) + nextGroups_.capacity() * sizeof(Group) +
                          (sources_.capacity() + nextSources_.capacity()) * sizeof(Source) +
                          runs_.capacity() * sizeof(std::size_t) +
                          (nextGroupTags_.capacity() + runWork_.capacity()) * sizeof(std::uint64_t);
    for (const std::vector<Word>& part : nextParts_) {
        bytes += bytesOf(part);
    }
    for (const Worker& worker : workers_) {
        if (worker.nodes) {
            const NodeWork& work = *worker.nodes;
            bytes += sizeof(NodeWork) + work.recent.capacity() * sizeof(Recent) + bytesOf(work.children) +
                     bytesOf(work.scratch) + bytesOf(work.gathered) + work.partOf.capacity();
        }
        bytes += (worker.marks ? sizeof(Marks) : 0) +
                 (worker.states.capacity() + worker.emitStates.capacity()) * sizeof(std::uint16_t) +
                 worker.emitTags.capacity() + worker.out.bytesHeld() + worker.pieces.capacity() * sizeof(Piece) +
                 worker.sources.capacity() * sizeof(Source);
    }
    for (const Layer& layer : layers_) {
        bytes += layer.bytesHeld();
    }
    return bytes + sliceMarks_.size() * sizeof(Marks);
}

template <class Word>
LayeredStatus LayeredExplorer<Word>::advance(std::uint64_t expansions, bool wholeLayers) {
    while (status_ == LayeredStatus::running && !abandoned()) {
        if (goalReached_ && !keepLayers_) {
            keepLayers_ = true;
            beginAtStart();
            continue;
        }
        if (byNodes_ ? nodeAt_ == current_.nodes : runAt_ + 1 == runs_.size()) {
            if (byNodes_) {
                mergeNodes();
                if (abandoned()) {
                    break;  // the merge may have left the next layer's nodes unsorted
                }
            }
            finishLayer();
            continue;
        }
        if (expansions == 0) {
            break;
        }
        if (byNodes_) {
            const std::uint64_t to =
                wholeLayers ? current_.nodes : nodeAt_ + std::min(expansions, current_.nodes - nodeAt_);
            expansions -= to - nodeAt_;
            expandNodes(nodeAt_, to);
            nodeAt_ = to;
        } else {
            // At least one run; the runs of a slice whose steps come to about `expansions`.
            std::size_t to = runAt_;
            std::uint64_t work = 0;
            while (to + 1 < runs_.size() && (to == runAt_ || wholeLayers || work < expansions)) {
                work += runWork_[to++];
            }
            expansions -= std::min(expansions, work);
            expandRuns(runAt_, to);
            runAt_ = to;
        }
        if (abandoned()) {
            break;  // what the pass left counts for nothing, the limit included
        }
        stored_ = storedBefore_ + nextNodes_;
        for (const Worker& worker : workers_) {
            goalReached_ = goalReached_ || worker.goal;
            if (worker.nodes) {
                stored_ = std::max<std::uint64_t>(stored_, storedBefore_ + worker.nodes->distinct);
                if (worker.nodes->overLimit) {
                    stored_ = maxStoredNodes_ + 1;
                }
            }
        }
        if (stored_ > maxStoredNodes_) {
            stored_ = maxStoredNodes_;
            status_ = LayeredStatus::limit_reached;
        }
    }
    return status_;
}

// The steps of lower chains that could be taken before the last step of chain c and commute
// with it. A chain d other than c may advance at the parent exactly when it may here and its
// next event begins before the end of c's last event: the parent's bounds are this node's with
// c's end lowered to that one. A free chain whose every event commutes with c's last one is
// passed over at once.
template <class Word>
std::uint64_t LayeredExplorer<Word>::passedOver(Word node, std::size_t c, std::uint64_t advancing,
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

// What the layer just made is expanded by: node by node when its groups are small, else
// group by group.
template <class Word>
void LayeredExplorer<Word>::prepareLayer() {
    std::uint64_t groups = current_.groups.size();
    if (current_.inEntries) {
        groups = 0;
        Word last = ~Word{0};
        for (const std::vector<Word>& part : current_.parts) {
            for (const Word entry : part) {
                const Word progress = entry & identity_ & ~Word{STATE_BITS};
                groups += static_cast<std::uint64_t>(progress != last);
                last = progress;
            }
        }
    }
    byNodes_ = current_.nodes < LARGE_GROUP * groups;
    if (byNodes_) {
        if (!current_.inEntries) {
            intoEntries(current_);
        }
        startNodes();
    } else {
        if (current_.inEntries) {
            intoGroups(current_);
        }
        prepareRuns();
    }
}

// A layer in groups as entries, and back.
template <class Word>
void LayeredExplorer<Word>::intoEntries(Layer& layer) const {
    std::vector<Word> entries;
    entries.reserve(layer.nodes);
    for (const Group& group : layer.groups) {
        const std::uint16_t* states = layer.states(group);
        const std::uint8_t* tags = layer.tags(group);
        for (std::size_t i = 0; i < group.count; ++i) {
            entries.push_back(group.progress | states[i] |
                              (tagShift_ < WORD_BITS<Word> ? Word{tags[i]} << tagShift_ : Word{0}));
        }
    }
    layer.blocks.clear();
    layer.groups.clear();
    layer.groupTags.clear();
    layer.parts.assign(1, std::move(entries));
    layer.inEntries = true;
}

template <class Word>
void LayeredExplorer<Word>::intoGroups(Layer& layer) const {
    Block block;
    block.states.reserve(layer.nodes);
    block.tags.reserve(layer.nodes);
    for (const std::vector<Word>& part : layer.parts) {
        for (const Word entry : part) {
            const Word progress = entry & identity_ & ~Word{STATE_BITS};
            if (layer.groups.empty() || layer.groups.back().progress != progress) {
                layer.groups.push_back(Group{progress, block.size(), 0, 0});
                layer.groupTags.push_back(0);
            }
            const auto tag = tagShift_ < WORD_BITS<Word> ? static_cast<std::uint8_t>(entry >> tagShift_) : 0;
            ++layer.groups.back().count;
            layer.groupTags.back() |= std::uint64_t{1} << tag;
            block.states.push_back(static_cast<std::uint16_t>(entry & STATE_BITS));
            block.tags.push_back(tag);
        }
    }
    layer.parts.clear();
    layer.blocks.assign(1, std::move(block));
    layer.inEntries = false;
}

// The tags of every group, the steps from each, and the runs of steps that lead into one
// group of the next layer.
template <class Word>
void LayeredExplorer<Word>::sourcesOf(Word progress, std::uint64_t present, std::uint32_t group,
                                      std::vector<Source>& out) const {
    std::uint64_t free = 0;
    const std::uint64_t advancing = chains_.advancingBits(progress, free);
    // The steps each tag passes over.
    std::array<std::uint64_t, 64> passOver{};
    for (std::uint64_t tags = present & ~std::uint64_t{1}; tags != 0; tags &= tags - 1) {
        const auto tag = static_cast<std::size_t>(std::countr_zero(tags));
        passOver[tag] = passedOver(progress, tag - 1, advancing, free);
    }
    for (std::uint64_t chains = advancing; chains != 0; chains &= chains - 1) {
        const auto c = static_cast<std::size_t>(std::countr_zero(chains));
        std::uint64_t allowed = ~std::uint64_t{0};
        for (std::uint64_t tags = present & ~std::uint64_t{1}; tags != 0; tags &= tags - 1) {
            const auto tag = static_cast<std::size_t>(std::countr_zero(tags));
            allowed &= ~(((passOver[tag] >> c) & 1u) << tag);
        }
        if ((allowed & present) != 0) {
            out.push_back(Source{progress + chains_[c].stride, group, static_cast<std::uint32_t>(c), allowed});
        }
    }
}

template <class Word>
void LayeredExplorer<Word>::prepareRuns() {
    if (!sourcesMade_) {
        sources_.clear();
        for (std::size_t g = 0; g < current_.groups.size(); ++g) {
            sourcesOf(current_.groups[g].progress, current_.groupTags[g], static_cast<std::uint32_t>(g), sources_);
        }
    }
    sourcesMade_ = false;
    sortSources();
    runs_.clear();
    for (std::size_t k = 0; k < sources_.size(); ++k) {
        if (k == 0 || sources_[k].target != sources_[k - 1].target) {
            runs_.push_back(k);
        }
    }
    runs_.push_back(sources_.size());
    // The work of every run, on the passes' threads: each reads its groups, far apart.
    const std::size_t runs = runs_.size() - 1;
    runWork_.resize(runs);
    const unsigned parts = partsFor(sources_.size());
    passes_.run(parts, [&](unsigned part) {
        for (std::size_t run = runs * part / parts; run < runs * (part + 1) / parts; ++run) {
            runWork_[run] = stepsInto(run);
        }
    });
    runAt_ = 0;
}

// The steps in the order of the progress they lead to, and of their chains. A layer of many
// small groups has up to millions of them, sorted between two passes: a one-word progress
// sorts as a number (a radix sort, on the passes' threads), the chain below it. The steps of
// the next layer are gathered only after, so their vector is the sort's other half.
template <class Word>
void LayeredExplorer<Word>::sortSources() {
    if constexpr (std::is_same_v<Word, std::uint64_t>) {
        constexpr unsigned CHAIN_BITS = 6;  // at most 64 chains
        constexpr unsigned STATE_WIDTH = 16;
        const auto key = [](const Source& source) {
            return (source.target >> STATE_WIDTH) << CHAIN_BITS | source.chain;
        };
        std::uint64_t most = 0;
        for (const Source& source : sources_) {
            most = std::max(most, key(source));
        }
        const auto runParts = [this](unsigned count, const auto& task) {
            passes_.run(count, std::function<void(unsigned)>(std::cref(task)));
        };
        radixSort(sources_, nextSources_, static_cast<unsigned>(std::bit_width(most)), key, NeverAbandoned{},
                  partsFor(sources_.size()), runParts);
        nextSources_.clear();
    } else {
        std::sort(sources_.begin(), sources_.end(), [](const Source& x, const Source& y) {
            return x.target != y.target ? x.target < y.target : x.chain < y.chain;
        });
    }
}

template <class Word>
void LayeredExplorer<Word>::finishLayer() {
    if (storedBefore_ + nextNodes_ > maxStoredNodes_) {
        stored_ = maxStoredNodes_;
        status_ = LayeredStatus::limit_reached;
        return;
    }
    stored_ = storedBefore_ + nextNodes_;
    // The workers' nodes become the next layer; the blocks of this one, when not kept, take
    // its nodes' place, their room kept.
    Layer next;
    next.nodes = nextNodes_;
    nextNodes_ = 0;
    if (byNodes_) {
        next.parts.swap(nextParts_);
        next.inEntries = true;
    }
    next.groups.swap(nextGroups_);
    next.groupTags.swap(nextGroupTags_);
    nextGroupTags_.clear();
    // The group pass has found the steps from every group it made.
    sourcesMade_ = !byNodes_;
    if (sourcesMade_) {
        sources_.swap(nextSources_);
    }
    nextSources_.clear();
    for (std::size_t w = 0; w < workers_.size() && !byNodes_; ++w) {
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
            if (abandoned()) {
                return;
            }
            status_ = LayeredStatus::found;
        } else {
            status_ = LayeredStatus::not_found;
        }
        return;
    }
    storedBefore_ = stored_;
    prepareLayer();
}

template <class Word>
void LayeredExplorer<Word>::beginAtStart() {
    nextGroups_.clear();
    nextGroupTags_.clear();
    nextSources_.clear();
    sourcesMade_ = false;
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
    current_.groups.assign(1, Group{startKey_ & ~Word{STATE_BITS}, 0, 1, 0});
    current_.groupTags.assign(1, 1);
    current_.nodes = 1;
    prepareLayer();
}

template <class Word>
bool LayeredExplorer<Word>::expand(Word node, std::vector<Successor>& successors) const {
    successors.clear();
    bool goal = false;
    chains_.forEachSuccessor(node, chains_.advancingBits(node),
                             [&](std::size_t c, std::uint32_t r, Word key, std::uint16_t next) {
                                 goal = goal || plan_.goalHolds(next);
                                 successors.push_back(Successor{key, static_cast<std::uint32_t>(c), r});
                             });
    return goal;
}

// The nodes of a layer from which a node of `below` (the live nodes of the next layer) or one
// where the goal holds is reached, in the order of the layer; each part of the pass takes the
// groups that begin in its share of the layer's nodes.
template <class Word>
std::vector<Word> LayeredExplorer<Word>::liveOf(const Layer& nodes, const std::vector<Word>& below,
                                                std::vector<std::vector<Word>>& found) {
    const unsigned parts = partsFor(nodes.nodes);
    std::vector<std::size_t> firstGroup(parts + 1, nodes.groups.size());
    std::uint64_t before = 0;
    unsigned part = 0;
    for (std::size_t g = 0; g < nodes.groups.size(); ++g) {
        while (part < parts && before >= nodes.nodes * part / parts) {
            firstGroup[part++] = g;
        }
        before += nodes.groups[g].count;
    }
    passes_.run(parts, [&](unsigned p) {
        std::vector<Successor> successors;
        std::vector<Word>& out = found[p];
        out.clear();
        for (std::size_t g = firstGroup[p]; g < firstGroup[p + 1] && !abandoned(); ++g) {
            const Group& group = nodes.groups[g];
            const std::uint16_t* states = nodes.states(group);
            for (std::size_t at = 0; at < group.count; ++at) {
                const Word node = group.progress | states[at];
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
    std::vector<Word> live;
    for (unsigned p = 0; p < parts; ++p) {
        live.insert(live.end(), found[p].begin(), found[p].end());
    }
    return live;
}

// live[L]: the nodes of layer L from which a node where the goal holds is reached, in the
// order of the layer, which is sorted by key. The layers are given up on the way, from the
// last.
template <class Word>
std::vector<std::vector<Word>> LayeredExplorer<Word>::markLive() {
    const std::size_t depth = layers_.size();
    std::vector<std::vector<Word>> live(depth + 1);
    std::vector<std::vector<Word>> found(threads_);
    for (std::size_t layer = depth; layer-- > 0 && !abandoned();) {
        Layer& nodes = layers_[layer];
        if (nodes.inEntries) {
            intoGroups(nodes);
        }
        live[layer] = liveOf(nodes, live[layer + 1], found);
        // The layers below are no longer needed.
        if (layer + 1 < depth) {
            layers_[layer + 1] = Layer{};
        }
    }
    layers_.clear();
    return live;
}

// The path from the start: at each node the step into a node where the goal holds, or else
// the last live successor in the order of first occurrence.
template <class Word>
void LayeredExplorer<Word>::walkLive(const std::vector<std::vector<Word>>& live) {
    auto isLive = [&live](std::size_t layer, Word key) {
        return layer < live.size() && std::binary_search(live[layer].begin(), live[layer].end(), key);
    };
    Word node = startKey_;
    std::vector<Successor> successors;
    std::vector<Word> seenInChain;
    for (std::size_t layer = 0;; ++layer) {
        const bool goal = expand(node, successors);
        if (goal) {
            for (const Successor& successor : successors) {
                if (plan_.goalHolds(static_cast<std::uint16_t>(successor.key & STATE_BITS))) {
                    path_.push_back(stepFrom(node, successor.chain, successor.rule));
                    return;
                }
            }
        }
        // A key occurs again only within the rules of one chain.
        const Successor* chosen = nullptr;
        std::uint32_t chain = 0;
        seenInChain.clear();
        for (const Successor& successor : successors) {
            if (successor.chain != chain) {
                chain = successor.chain;
                seenInChain.clear();
            }
            if (std::find(seenInChain.begin(), seenInChain.end(), successor.key) != seenInChain.end()) {
                continue;
            }
            seenInChain.push_back(successor.key);
            if (isLive(layer + 1, successor.key)) {
                chosen = &successor;
            }
        }
        if (chosen == nullptr) {
            return;  // not reached: a live node has a live successor or one where the goal holds
        }
        path_.push_back(stepFrom(node, chosen->chain, chosen->rule));
        node = chosen->key;
    }
}

template <class Word>
void LayeredExplorer<Word>::markLiveAndWalk() {
    const std::vector<std::vector<Word>> live = markLive();
    if (abandoned()) {
        return;
    }
    walkLive(live);
}

template <class Word>
LayeredStep LayeredExplorer<Word>::stepFrom(Word parent, std::uint32_t chain, std::uint32_t rule) const {
    LayeredStep step;
    step.state = static_cast<std::uint16_t>(parent & STATE_BITS);
    for (std::size_t c = 0; c < chains_.size(); ++c) {
        step.progress.push_back(static_cast<std::uint32_t>(chains_.stepOf(parent, c) - chains_[c].steps));
    }
    step.chain = chain;
    step.rule = rule;
    return step;
}

template class LayeredExplorer<std::uint64_t>;
template class LayeredExplorer<Wide>;

}  // namespace tempora::planner_detail
