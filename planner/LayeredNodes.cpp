// The pass of the exploration by layers over a layer of small groups (where the progress
// mostly decides the state, a group of one progress holds a node or two): every node expanded
// on its own, its successors sorted by key (radix sort) and merged, reading and writing
// memory in order rather than probing a table at random. A layer of large groups is made
// group by group instead (LayeredGroups.cpp), which needs no sort; a small group would pay
// there for a table of all states.

#include <algorithm>
#include <atomic>
#include <bit>

#include "LayeredSearch.h"
#include "SortAndMerge.h"

namespace tempora::planner_detail {

namespace {

// Successors are sorted and merged once they are this many, or twice what the last merge left.
constexpr std::size_t MIN_COMPACTION = std::size_t{1} << 16;
// Nodes a thread expands between two looks at whether the exploration is abandoned.
constexpr std::uint64_t ABANDON_LOOK = 4096;
// Keys each thread's successors give for choosing where the ranges of the merge begin.
constexpr std::size_t SAMPLES_PER_LIST = 64;

// A key folded into 64 bits, for its hash.
std::uint64_t fold(std::uint64_t key) { return key; }
std::uint64_t fold(Wide key) { return static_cast<std::uint64_t>(key) ^ static_cast<std::uint64_t>(key >> 64); }

}  // namespace

// Readies the workers for a layer expanded node by node.
template <class Word>
void LayeredExplorer<Word>::startNodes() {
    nodeAt_ = 0;
    for (Worker& worker : workers_) {
        if (!worker.nodes) {
            worker.nodes = std::make_unique<NodeWork>();
        }
        NodeWork& work = *worker.nodes;
        work.children.clear();
        work.generated = 0;
        work.distinct = 0;
        work.overLimit = false;
        work.progress = ~Word{0};
        work.compactAt = std::max(expectedPerWorker_ * 2, MIN_COMPACTION);
    }
}

template <class Word>
#if defined(__GNUC__)
[[gnu::always_inline]]
#endif
inline void
LayeredExplorer<Word>::expandNode(Worker& worker, NodeWork& work, Word node, std::uint8_t tag) const {
    // Which chains advance, and which steps are passed over, depend on the progress alone, not
    // on the state: the nodes of one group share what was worked out for the first.
    const Word progress = node & ~Word{STATE_BITS};
    if (progress != work.progress) {
        work.progress = progress;
        work.advancing = chains_.advancingBits(node, work.free);
        work.passOverKnown = 0;
    }
    const std::uint64_t advancing = work.advancing;
    std::uint64_t passOver = 0;
    if (tag != 0) {
        const auto c = static_cast<std::size_t>(tag - 1);
        if (((work.passOverKnown >> c) & 1u) == 0) {
            work.passOverKnown |= std::uint64_t{1} << c;
            work.passOver[c] = passedOver(node, c, advancing, work.free);
        }
        passOver = work.passOver[c];
    }
    const ConditionMasks goalMasks{plan_.goalPositive, plan_.goalNegative};
    bool goal = false;
    std::vector<Word>& children = work.children;
    std::uint64_t generated = 0;
    const bool mergeRecent = mergeRecent_;
    // The keys the rules of the chain at hand gave so far: rules that leave the state alike
    // (those whose pre-conditions fail, for one) give one successor.
    std::array<Word, 4> sameChain{};
    std::size_t numOfSameChain = 0;
    std::size_t chainAtHand = 64;
    chains_.forEachSuccessor(
        node, advancing & ~passOver, [&](std::size_t c, std::uint32_t, Word key, std::uint16_t next) {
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
            goal |= goalMasks.heldBy(next);
            const Word tagBits = tagShift_ < WORD_BITS<Word> ? Word{c + 1} << tagShift_ : Word{0};
            if (mergeRecent) {
                // A successor met a moment ago is merged into its entry at once (the larger tag).
                Recent& seen = work.recent[static_cast<std::size_t>((fold(key) * 0x9e3779b97f4a7c15ULL) >>
                                                                    (64 - work.recentBits))];
                if (seen.key == key && seen.at < children.size() && (children[seen.at] & identity_) == key) {
                    children[seen.at] = std::max(children[seen.at], key | tagBits);
                    return;
                }
                seen.key = key;
                seen.at = static_cast<std::uint32_t>(std::min<std::size_t>(children.size(), UINT32_MAX));
            }
            children.push_back(key | tagBits);
        });
    work.generated += generated;
    worker.goal = worker.goal || goal;
}

// Expands the nodes [from, to) of the layer (counted over its parts), split over the threads.
template <class Word>
void LayeredExplorer<Word>::expandNodes(std::uint64_t from, std::uint64_t to) {
    const std::uint64_t count = to - from;
    const unsigned parts = partsFor(count);
    passes_.run(parts, [&](unsigned p) {
        Worker& worker = workers_[p];
        NodeWork& work = *worker.nodes;
        // Room for the successors of some nodes of the part; a small layer's part needs little,
        // and the room is written before it is read.
        const auto bits = static_cast<unsigned>(
            std::clamp<int>(std::bit_width(count / parts) + RECENT_BITS_OVER_NODES, MIN_RECENT_BITS, RECENT_BITS));
        if (bits > work.recentBits) {
            work.recentBits = bits;
            work.recent.assign(std::size_t{1} << bits, Recent{});
        }
        std::uint64_t at = from + count * p / parts;
        const std::uint64_t end = from + count * (p + 1) / parts;
        // The part of the layer that holds node `at`, and where it begins.
        std::size_t part = 0;
        std::uint64_t partBegin = 0;
        while (at >= partBegin + current_.parts[part].size()) {
            partBegin += current_.parts[part++].size();
        }
        while (at < end && !work.overLimit) {
            const std::vector<Word>& entries = current_.parts[part];
            const std::uint64_t stop = std::min<std::uint64_t>(end, partBegin + entries.size());
            for (; at < stop && !work.overLimit; ++at) {
                if ((at & (ABANDON_LOOK - 1)) == 0 && abandoned()) {
                    return;
                }
                const Word entry = entries[at - partBegin];
                expandNode(worker, work, entry & identity_,
                           tagShift_ < WORD_BITS<Word> ? static_cast<std::uint8_t>(entry >> tagShift_) : 0);
                if (work.children.size() >= work.compactAt) {
                    compact(work);
                }
            }
            partBegin += entries.size();
            ++part;
        }
    });
}

template <class Word>
void LayeredExplorer<Word>::compact(NodeWork& work) const {
    sortAndMerge(work.children, work.scratch, identity_, [this] { return abandoned(); });
    // The nodes a worker found alone are fewer than the layer's: over the limit, the layer is too.
    work.distinct = work.children.size();
    work.overLimit = storedBefore_ + work.distinct > maxStoredNodes_;
    work.compactAt = std::max(work.children.size() * 2, std::max(expectedPerWorker_ * 2, MIN_COMPACTION));
}

// The workers' successors merged into the next layer, in entries (nextParts_).
template <class Word>
void LayeredExplorer<Word>::mergeNodes() {
    std::size_t total = 0;
    std::uint64_t generated = 0;
    unsigned lists = 0;
    NodeWork* only = nullptr;
    for (Worker& worker : workers_) {
        NodeWork& work = *worker.nodes;
        generated += work.generated;
        if (!work.children.empty()) {
            total += work.children.size();
            ++lists;
            only = &work;
        }
    }
    nextParts_.clear();
    if (lists <= 1 || threadsInUse() == 1 || total < smallestPart_ * 2) {
        std::vector<Word> merged;
        if (lists == 1) {
            merged.swap(only->children);
        } else {
            merged.reserve(total);
            for (Worker& worker : workers_) {
                std::vector<Word>& children = worker.nodes->children;
                merged.insert(merged.end(), children.begin(), children.end());
                children.clear();
            }
        }
        sortAndMerge(merged, workers_[0].nodes->scratch, identity_, [this] { return abandoned(); });
        nextNodes_ = merged.size();
        nextParts_.push_back(std::move(merged));
    } else {
        // At most one part a thread, each of smallestPart_ successors or more; a part's number
        // fits a byte.
        const auto parts =
            static_cast<unsigned>(std::clamp<std::size_t>(total / smallestPart_, 2, std::min(threadsInUse(), 256u)));
        gatherRanges(parts);
        // The workers' successors are gathered: their lists take the other half of each sort.
        passes_.run(parts, [&](unsigned p) {
            NodeWork& work = *workers_[p].nodes;
            sortAndMerge(work.gathered, work.children, identity_, [this] { return abandoned(); });
            work.children.clear();
        });
        nextNodes_ = 0;
        for (unsigned p = 0; p < parts; ++p) {
            std::vector<Word>& gathered = workers_[p].nodes->gathered;
            nextNodes_ += gathered.size();
            nextParts_.push_back(std::move(gathered));
            gathered.clear();
        }
    }
    // Merging successors met a moment ago pays where many are reached twice.
    mergeRecent_ = generated > nextNodes_ + nextNodes_ / 8;
    // The next layer is expected to grow as this one did.
    const double growth =
        static_cast<double>(nextNodes_) / static_cast<double>(std::max<std::uint64_t>(current_.nodes, 1));
    const auto expected = static_cast<std::size_t>(static_cast<double>(nextNodes_) * std::min(growth, 64.0));
    expectedPerWorker_ = expected / threads_;
}

// Each part of the merge takes one range of keys of every worker's successors, into its
// gathered; the ranges begin at keys sampled evenly from them, so that the parts are about
// equal. Each worker first sorts its successors into the ranges (into its scratch).
template <class Word>
void LayeredExplorer<Word>::gatherRanges(unsigned parts) {
    std::vector<Word> samples;
    for (const Worker& worker : workers_) {
        const std::vector<Word>& list = worker.nodes->children;
        for (std::size_t k = 0; k < SAMPLES_PER_LIST && !list.empty(); ++k) {
            samples.push_back(list[list.size() * k / SAMPLES_PER_LIST] & identity_);
        }
    }
    std::sort(samples.begin(), samples.end());
    std::vector<Word> splitters;  // part p holds the keys from splitters[p - 1] on
    for (unsigned p = 1; p < parts; ++p) {
        splitters.push_back(samples[samples.size() * p / parts]);
    }
    std::vector<std::size_t> ranges(static_cast<std::size_t>(workers_.size()) * (parts + 1), 0);
    passes_.run(static_cast<unsigned>(workers_.size()), [&](unsigned w) {
        NodeWork& work = *workers_[w].nodes;
        std::vector<Word>& list = work.children;
        std::vector<Word>& sorted = work.scratch;
        std::size_t* range = ranges.data() + static_cast<std::size_t>(w) * (parts + 1);
        // An entry's part: how many splitters its key reaches (compared all at once, without
        // a branch to mispredict).
        std::vector<std::uint8_t>& partOf = work.partOf;
        partOf.resize(list.size());
        const Word* split = splitters.data();
        const std::size_t numOfSplitters = splitters.size();
        for (std::size_t k = 0; k < list.size(); ++k) {
            const Word key = list[k] & identity_;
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
        std::vector<Word>& gathered = workers_[p].nodes->gathered;
        gathered.clear();
        for (std::size_t w = 0; w < workers_.size(); ++w) {
            const std::size_t* range = ranges.data() + w * (parts + 1);
            const std::vector<Word>& sorted = workers_[w].nodes->scratch;
            gathered.insert(gathered.end(), sorted.begin() + static_cast<std::ptrdiff_t>(range[p]),
                            sorted.begin() + static_cast<std::ptrdiff_t>(range[p + 1]));
        }
    });
    for (Worker& worker : workers_) {
        worker.nodes->scratch.clear();
        worker.nodes->scratch.shrink_to_fit();
    }
}

template class LayeredExplorer<std::uint64_t>;
template class LayeredExplorer<Wide>;

}  // namespace tempora::planner_detail
