#pragma once

// The whole space of a plan whose node identities (state and progress, without the
// depth-first search's trace) fit 128 bits, explored layer by layer: layer L holds the nodes at which
// L events have occurred, and every step leads from a layer to the next, so that the nodes
// are told apart within one layer only.
//
// When the goal holds in some reached node, the depth-first search would reach one too; which
// one, and by which steps, follows from knowing which nodes lead to the goal (live nodes):
//  - A node the depth-first search has finished without reaching the goal leads to no goal,
//    since in a layered space every node it leads to was finished too.
//  - So every live successor of the node being expanded is still new when it is reached; the
//    search first meets the goal in the first successor where it holds, if any, and otherwise
//    pops the successors in the reverse order of their first occurrence, finishes the dead
//    ones without reaching the goal and meets the goal below the last live one.
// The explorer therefore finds the same path: a forward pass stores every layer, a backward
// pass marks the live nodes, and a walk from the start takes at every node the first
// successor where the goal holds, else the last live one, each reached by the first rule
// that leads to it.
//
// As long as the goal holds in no reached node, only the layer being expanded and the next one
// are kept. The first reached node where the goal holds starts the forward pass again, this
// time keeping every layer.
//
// The forward pass needs only to reach every node, not every step, and passes over steps that
// lead where another step leads too. When a node y was reached from x by a step of chain c,
// and the next event of a lower chain d could occur at x as well, with no rule of either
// event reading what a rule of the other writes and none making true what the other makes
// false, then y's step of d reaches the node that x's step of d followed by c reaches, and y
// need not take it (advancing d never stops c from advancing: it only raises the ends that
// bound c). The parent x need not be looked at: at x, d may advance exactly when it may at y
// and its next event begins before c's last event ends (x's bounds are y's with c's end
// lowered to that one). A node reached by several steps keeps the highest chain among them and passes over
// what that step allows. Every node is still reached: of the steps into a node, the one of
// the highest chain is never passed over, since passing it over would need a step into the
// node of a higher chain. With events that touch different variables, a node is reached
// once, from the node without its highest-numbered chain's last step.
//
// A layer is sorted by key, the progress in its high bits, so its nodes come in groups of one
// progress, and every step of one chain from one group leads into one group of the next
// layer. The next layer is made group by group: for each of its progress vectors, the steps
// that lead into it (from at most one group a chain) are applied to their groups' states, and
// the states reached are marked in a table of all 2^16 states, which gives them in order
// without a sort. A layer's groups split over threads (each thread takes the next group of
// a slice, and the groups are put in their order after the slice), and so does the marking of
// the live nodes (each thread a part of a layer). The layers, and so the path, are the same
// for every number of threads.
//
// A node of a layer takes three bytes: its state, and the number of the highest chain that
// reached it, plus one (its tag); its group holds the progress.

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "PackedPlan.h"
#include "tempora/util/PassThreads.h"

namespace tempora::planner_detail {

// One step of a path: the node it leaves (its state and every chain's progress), the chain
// that advances and the rule of its event.
struct LayeredStep {
    std::uint16_t state = 0;
    std::vector<std::uint32_t> progress;
    std::uint32_t chain = 0;
    std::uint32_t rule = 0;
};

enum class LayeredStatus {
    running,        // more to explore
    found,          // path() leads from the start to a node where the goal holds
    not_found,      // every reachable node was stored; the goal holds in none
    limit_reached,  // more than the limit of nodes would be stored
};

// The nodes a thread's part of a pass holds at least: fewer are not worth a thread.
inline constexpr std::size_t DEFAULT_SMALLEST_PART = std::size_t{1} << 14;

// The node's identity (state and progress) as one Word: a 64-bit word in the plan's own layout
// when it fits one (LayeredWord::narrow), or else Wide, the state and then every chain's field
// one after another (LayeredWord::wide).
enum class LayeredWord { none, narrow, wide };
LayeredWord layeredWordOf(const PackedPlan& plan);

template <class Word>
class LayeredExplorer {
public:
    // The plan's nodes must fit Word as layeredWordOf says; the start node is counted as
    // stored. threads: how many threads each pass may use, at least one; a pass is split only
    // where each part gets at least smallestPart nodes (or steps).
    // Once *abandon or *stop (each when given; stop: the search's stop flag) reads true, every
    // pass ends within a few thousand steps and advance returns at once, the exploration left
    // unfinished: it is not to be advanced again.
    LayeredExplorer(const PackedPlan& plan, std::uint64_t maxStoredNodes, unsigned threads,
                    std::size_t smallestPart = DEFAULT_SMALLEST_PART, const std::atomic<bool>* abandon = nullptr,
                    const std::atomic<bool>* stop = nullptr);

    // Takes about `expansions` more steps (of one node by one chain), then tells where the
    // exploration stands. Once it is no longer running, it stays where it ended. wholeLayers:
    // a pass takes the rest of its layer, and advance returns at the end of the layer in which
    // the steps ran out (a pass of a layer's last few groups would leave most threads idle).
    LayeredStatus advance(std::uint64_t expansions, bool wholeLayers = false);

    // How many of its threads the passes from now on may use (at least one): fewer while
    // another search runs beside them on a core of its own. The layers are the same.
    void useThreads(unsigned threads) { threadsInUse_.store(threads, std::memory_order_relaxed); }

    // *abandon or *stop reads true: advance returns at once.
    bool abandoned() const {
        return (abandon_ != nullptr && abandon_->load(std::memory_order_relaxed)) ||
               (stop_ != nullptr && stop_->load(std::memory_order_relaxed));
    }

    // Distinct nodes stored by the current forward pass, the start node included.
    std::uint64_t nodesStored() const { return stored_; }
    std::uint64_t bytesHeld() const;
    // After found: the steps from the start node on, the last one reaching the goal.
    const std::vector<LayeredStep>& path() const { return path_; }

    struct Successor {
        Word key;
        std::uint32_t chain;
        std::uint32_t rule;
    };

private:
    // The places for successors met a moment ago: up to 2^RECENT_BITS a worker, about eight
    // for each node of its part.
    static constexpr unsigned RECENT_BITS = 14;
    static constexpr unsigned MIN_RECENT_BITS = 6;
    static constexpr int RECENT_BITS_OVER_NODES = 3;

    // The nodes a thread made of a layer: their states, and the tag of each (the highest chain
    // that reached it, plus one; 0 for the start node).
    struct Block {
        std::vector<std::uint16_t> states;
        std::vector<std::uint8_t> tags;

        std::size_t size() const { return states.size(); }
        void clear() {
            states.clear();
            tags.clear();
        }
        std::uint64_t bytesHeld() const { return states.capacity() * sizeof(std::uint16_t) + tags.capacity(); }
    };
    // A group of a layer: the count nodes of blocks[block] from begin on share the progress
    // (there are at most 2^16).
    struct Group {
        Word progress;
        std::size_t begin;
        std::uint32_t count;
        std::uint32_t block;
    };
    // A layer, in one of two forms. In groups: its groups in the order of their progress, each
    // group's nodes in the order of their states, in blocks (one a thread that made them). In
    // entries (a layer of small groups, made node by node): every node a word, its key and
    // above it its tag (when the key leaves room), in parts that follow one another in the
    // order of their keys.
    struct Layer {
        std::vector<Block> blocks;
        std::vector<Group> groups;
        std::vector<std::uint64_t> groupTags;  // in groups: the tags of each group's nodes, a bit each
        std::vector<std::vector<Word>> parts;
        bool inEntries = false;
        std::uint64_t nodes = 0;

        const std::uint16_t* states(const Group& group) const {
            return blocks[group.block].states.data() + group.begin;
        }
        const std::uint8_t* tags(const Group& group) const { return blocks[group.block].tags.data() + group.begin; }
        std::uint64_t bytesHeld() const;
    };
    // A step of one chain from one group. allowed: the tags of the nodes that take it (the
    // others pass over it). A layer of large groups only.
    struct Source {
        Word target;  // the progress it leads to
        std::uint32_t group;
        std::uint32_t chain;
        std::uint64_t allowed;
    };
    // The states a group of the next layer reaches: the tag of every state, 0 where none is
    // reached (the tag of a step is at least 1), which runs of 64 states hold one, and which
    // runs of 64 runs. Marking a state is stores that read nothing, so that marks of
    // neighbouring states do not wait for one another: three where a group takes few steps,
    // so that its runs are looked at only where a state was marked, and two where it takes
    // many, every run of runs then marked at once.
    struct Marks {
        static constexpr std::size_t RUN = 64;
        static constexpr std::size_t RUNS = (std::size_t{1} << 16) / RUN;
        static constexpr std::size_t HIGH_RUNS = RUNS / RUN;
        std::array<std::uint8_t, HIGH_RUNS> touchedHigh{};
        std::array<std::uint8_t, RUNS> touched{};
        std::array<std::uint8_t, std::size_t{1} << 16> tag{};

        void markFew(std::uint16_t state, std::uint8_t with) {
            tag[state] = with;
            touched[state / RUN] = 1;
            touchedHigh[state / RUN / RUN] = 1;
        }
        void markMany(std::uint16_t state, std::uint8_t with) {
            tag[state] = with;
            touched[state / RUN] = 1;
        }
        void markedMany() { touchedHigh.fill(1); }
        // Calls visit(run) for every run that holds a mark, in order, and clears its mark
        // (not its tags).
        template <class Visit>
        void forEachTouched(const Visit& visit) {
            for (std::size_t high = 0; high < HIGH_RUNS; ++high) {
                if (touchedHigh[high] == 0) {
                    continue;
                }
                touchedHigh[high] = 0;
                for (std::size_t at = high * RUN; at < (high + 1) * RUN; at += sizeof(std::uint64_t)) {
                    std::uint64_t eight = 0;
                    std::memcpy(&eight, touched.data() + at, sizeof eight);
                    if (eight == 0) {
                        continue;
                    }
                    std::memset(touched.data() + at, 0, sizeof eight);
                    for (; eight != 0; eight &= eight - 1) {  // a touched byte is 1: its lowest bit
                        visit(at + static_cast<std::size_t>(std::countr_zero(eight)) / 8);
                    }
                }
            }
        }
        // Takes in what other marks hold, keeping the highest tag of each state, and clears them.
        void takeIn(Marks& other) {
            other.forEachTouched([&](std::size_t run) {
                touched[run] = 1;
                touchedHigh[run / RUN] = 1;
                std::uint8_t* mine = tag.data() + run * RUN;
                std::uint8_t* theirs = other.tag.data() + run * RUN;
                for (std::size_t k = 0; k < RUN; ++k) {
                    mine[k] = std::max(mine[k], theirs[k]);
                }
                std::memset(theirs, 0, RUN);
            });
        }
    };
    // What a part of a pass takes at once: a run, or a slice of the states of each group of a
    // run.
    struct Item {
        std::size_t run;
        unsigned slice;
        unsigned slices;
        std::uint64_t work;
        std::size_t split;  // a slice's: its run's Split and marks in sliceMarks_
    };
    // A run split into slices, while its slices are marked: the slices not yet taken into the
    // run's marks, and whether one has been.
    struct Split {
        std::mutex mutex;
        bool filled = false;
        std::atomic<unsigned> left{0};
    };
    // A successor met a moment ago: its key beside its place, so that a miss reads no entry.
    struct Recent {
        Word key = ~Word{0};
        std::uint32_t at = 0;
    };
    // Where in a worker's out the nodes of one group of a slice sit.
    struct Piece {
        std::size_t run;
        std::size_t begin;
        std::size_t count;
        std::uint64_t tags;       // of its nodes, a bit each
        std::size_t firstSource;  // the steps from the group, in the worker's sources
        std::size_t lastSource;
    };
    // What a thread of the pass over the nodes of a layer of small groups holds: the
    // successors it found in this layer, sorted and merged (one entry per node) when they grow.
    struct NodeWork {
        std::vector<Word> children;
        std::vector<Word> scratch;         // the other half of the sort
        std::vector<Word> gathered;        // its range of keys while the layer is merged
        std::vector<std::uint8_t> partOf;  // the range of each of its successors, meanwhile
        // Where in children the successors met last sit, by a hash of the key: most successors
        // reached twice are reached by neighbouring nodes of a layer, and are merged here
        // before they take room. An index that no longer holds the key (after a merge moved the
        // entries) is a miss.
        std::vector<Recent> recent;  // 2^recentBits entries, once the worker takes a part
        unsigned recentBits = 0;
        std::size_t compactAt = 0;
        std::uint64_t generated = 0;  // successors of this layer, merged or not
        std::size_t distinct = 0;     // its successors at its last merge, each node once
        bool overLimit = false;       // its own distinct successors are more than the limit allows
        // What the progress of the group expanded last allows: the chains that advance, those
        // free of the others, and the steps passed over after a step of each chain.
        Word progress = ~Word{0};
        std::uint64_t advancing = 0;
        std::uint64_t free = 0;
        std::uint64_t passOverKnown = 0;
        std::array<std::uint64_t, 64> passOver{};
    };
    // What one thread of a pass holds, on cache lines of its own.
    struct alignas(64) Worker {
        std::unique_ptr<Marks> marks;
        std::unique_ptr<NodeWork> nodes;
        std::vector<std::uint16_t> states;      // a group's states that take a step
        std::vector<std::uint16_t> emitStates;  // room for the nodes of a group it makes
        std::vector<std::uint8_t> emitTags;     // and their tags
        Block out;                              // the nodes of the groups of the next layer it made
        std::vector<Piece> pieces;              // where in out each group it made in a pass sits
        std::vector<Source> sources;            // the steps from the groups it made in a pass
        std::size_t reached = 0;                // the most nodes out may hold once the marks are emitted
        bool goal = false;                      // the goal holds in one of its nodes
    };

    unsigned threadsInUse() const { return std::clamp(threadsInUse_.load(std::memory_order_relaxed), 1u, threads_); }
    // The parts a pass over `work` steps or entries is split into: one a thread in use at most,
    // each of smallestPart_ or more.
    unsigned partsFor(std::uint64_t work) const {
        return static_cast<unsigned>(std::clamp<std::uint64_t>(work / smallestPart_, 1, threadsInUse()));
    }
    void prepareLayer();
    // Appends the steps from a group of the layer being expanded (group: its number; present:
    // its nodes' tags, a bit each).
    void sourcesOf(Word progress, std::uint64_t present, std::uint32_t group, std::vector<Source>& out) const;
    void prepareRuns();
    void sortSources();
    std::uint64_t stepsInto(std::size_t run) const;
    void expandRuns(std::size_t from, std::size_t to);
    std::vector<Item> itemsOf(std::size_t from, std::size_t to, unsigned parts, std::uint64_t work,
                              std::size_t& splits) const;
    void expandItems(Worker& worker, const std::vector<Item>& items, std::vector<Split>& split,
                     std::atomic<std::size_t>& taken);
    void gatherGroups(std::size_t from, std::size_t to, unsigned parts);
    bool takeInSlice(Worker& worker, Split& split, std::unique_ptr<Marks>& runMarks) const;
    std::uint64_t expandItem(Worker& worker, const Item& item, Marks& marks) const;
    std::uint64_t emitMarked(Worker& worker, Block& out) const;
    void expandNodes(std::uint64_t from, std::uint64_t to);
    void expandNode(Worker& worker, NodeWork& work, Word node, std::uint8_t tag) const;
    void compact(NodeWork& work) const;
    void mergeNodes();
    void gatherRanges(unsigned parts);
    void startNodes();
    void intoEntries(Layer& layer) const;
    void intoGroups(Layer& layer) const;
    std::uint64_t passedOver(Word node, std::size_t c, std::uint64_t advancing, std::uint64_t free) const;
    LayeredStep stepFrom(Word parent, std::uint32_t chain, std::uint32_t rule) const;
    void finishLayer();
    void beginAtStart();
    void markLiveAndWalk();
    std::vector<std::vector<Word>> markLive();
    std::vector<Word> liveOf(const Layer& nodes, const std::vector<Word>& below, std::vector<std::vector<Word>>& found);
    void walkLive(const std::vector<std::vector<Word>>& live);
    // Fills successors with the successors of a node in the order of the depth-first search's
    // expansion, and tells whether the goal holds in one of them.
    bool expand(Word node, std::vector<Successor>& successors) const;

    const PackedPlan& plan_;
    NodeChains<Word> chains_;
    Word startKey_;
    std::uint64_t maxStoredNodes_;
    unsigned threads_;
    std::size_t smallestPart_;
    const std::atomic<bool>* abandon_;
    const std::atomic<bool>* stop_;
    std::atomic<unsigned> threadsInUse_;
    LayeredStatus status_ = LayeredStatus::running;

    // For every two entries of plan_.steps: their events do not commute (a bit of a row of
    // conflictWords_ words).
    std::size_t conflictWords_;
    std::vector<std::uint64_t> conflicts_;
    // For every entry of plan_.steps: the chains whose every event commutes with its event.
    std::vector<std::uint64_t> commutesAlways_;
    Word identity_;      // the key bits of a node
    unsigned tagShift_;  // where the tag of a successor of the node pass begins; 64: no room for one
    // The layer being expanded, the steps from its groups sorted by the progress they lead to
    // (run k: sources_[runs_[k], runs_[k + 1]), one group of the next layer), and the next run
    // to expand.
    Layer current_;
    std::vector<Source> sources_;
    std::vector<std::size_t> runs_;
    std::vector<std::uint64_t> runWork_;  // the steps of each run
    std::size_t runAt_ = 0;
    // A layer of small groups goes node by node (in entries): the next node to expand (counted
    // over its parts), whether merging successors met a moment ago pays (many were reached
    // twice in the last such layer), the successors a worker is expected to keep, and the
    // next layer's parts once merged.
    bool byNodes_ = false;
    std::uint64_t nodeAt_ = 0;
    bool mergeRecent_ = true;
    std::size_t expectedPerWorker_ = 0;
    std::vector<std::vector<Word>> nextParts_;
    // The groups of the next layer as far as it is made; their nodes are in the workers' out.
    std::vector<Group> nextGroups_;
    std::vector<std::uint64_t> nextGroupTags_;
    // The steps from the next layer's groups, found by the pass that made them (each thread
    // those of its groups), and whether sources_ holds those of the current layer's groups
    // so found, unsorted.
    std::vector<Source> nextSources_;
    bool sourcesMade_ = false;
    std::uint64_t nextNodes_ = 0;
    std::vector<Worker> workers_;
    std::vector<std::unique_ptr<Marks>> sliceMarks_;  // of the runs of a pass split into slices
    detail::PassThreads passes_;
    std::uint64_t storedBefore_ = 1;  // the nodes of the layers up to the current one
    std::vector<Layer> layers_;       // every finished layer, when kept
    bool keepLayers_ = false;         // from the restart that follows the first node where the goal holds
    bool goalReached_ = false;        // in some node of the forward pass
    std::uint64_t stored_ = 1;

    std::vector<LayeredStep> path_;
};

extern template class LayeredExplorer<std::uint64_t>;
extern template class LayeredExplorer<Wide>;

}  // namespace tempora::planner_detail
