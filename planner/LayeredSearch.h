#pragma once

// The whole space of a plan whose node identities (state and progress, without the
// depth-first search's trace) fit one word, explored layer by layer: layer L holds the nodes at which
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
// The passes split over threads: the expansion of a slice of the layer (each thread its own
// successors, sorted and merged on their own as they grow), the merge of the threads'
// successors into the next layer (each thread a range of keys), and the marking of the live
// nodes (each thread a part of a layer). The layers, and so the path, are the same for every
// number of threads.
//
// A node of a layer is one word: its key, and above it (when the key leaves room) the number
// of the highest chain that reached it, plus one. The successors of a layer are told apart by
// sorting them (radix sort on the key bits) and merging the entries of the same key, which
// reads and writes memory in order rather than probing a table at random.

#include <array>
#include <cstdint>
#include <vector>

#include "PackedPlan.h"
#include "ParallelTasks.h"

namespace tempora::planner_detail {

// One step of a path: the node it leaves, the chain that advances and the rule of its event.
struct LayeredStep {
    std::uint64_t parent = 0;
    std::uint32_t chain = 0;
    std::uint32_t rule = 0;
};

enum class LayeredStatus {
    running,        // more to explore
    found,          // path() leads from the start to a node where the goal holds
    no_solution,    // every reachable node was stored; the goal holds in none
    limit_reached,  // more than the limit of nodes would be stored
};

// The nodes a thread's part of a pass holds at least: fewer are not worth a thread.
inline constexpr std::size_t DEFAULT_SMALLEST_PART = std::size_t{1} << 14;

class LayeredExplorer {
public:
    // The identity of the plan's nodes must fit one word (the trace may not); the start node is
    // counted as stored. threads: how many threads each pass may use, at least one; a pass is
    // split only where each part gets at least smallestPart nodes.
    LayeredExplorer(const PackedPlan& plan, std::uint64_t startKey, std::uint64_t maxStoredNodes, unsigned threads,
                    std::size_t smallestPart = DEFAULT_SMALLEST_PART);

    // Expands about `expansions` more nodes, then tells where the exploration stands. Once it
    // is no longer running, it stays where it ended.
    LayeredStatus advance(std::uint64_t expansions);

    // Distinct nodes stored by the current forward pass, the start node included.
    std::uint64_t nodesStored() const { return stored_; }
    std::uint64_t bytesHeld() const;
    // After found: the steps from the start node on, the last one reaching the goal.
    const std::vector<LayeredStep>& path() const { return path_; }

    struct Successor {
        std::uint64_t key;
        std::uint32_t chain;
        std::uint32_t rule;
    };

private:
    static constexpr unsigned RECENT_BITS = 14;

    // What one thread of a pass holds: the successors it has found in this layer, sorted and
    // merged (one entry per node) when they grow, and where it met the last ones.
    struct Worker {
        std::vector<std::uint64_t> children;
        std::vector<std::uint64_t> scratch;   // the other half of the sort
        std::vector<std::uint64_t> gathered;  // its range of keys while the layer is merged
        std::vector<std::uint8_t> partOf;     // the range of each of its successors, meanwhile
        // Where in children the successors met last sit, by a hash of the key: most successors
        // reached twice are reached by neighbouring nodes of a layer (sorted, nodes with the
        // same progress are neighbours), and are merged here before they take room. An index
        // that no longer holds the key (after a merge moved the entries) is a miss.
        // The key beside its place, so that a miss reads no entry of children.
        struct Recent {
            std::uint64_t key = ~std::uint64_t{0};
            std::uint32_t at = 0;
        };
        std::array<Recent, std::size_t{1} << RECENT_BITS> recent{};
        std::size_t compactAt = 0;
        std::uint64_t generated = 0;  // successors of this layer, merged or not
        std::size_t distinct = 0;     // its successors at its last merge, each node once
        bool goal = false;            // the goal holds in one of them
        bool overLimit = false;       // its own distinct successors are more than the limit allows
        // What the progress of the node expanded last allows: the chains that advance, those
        // free of the others, and the steps passed over after a step of each chain.
        std::uint64_t progress = ~std::uint64_t{0};
        std::uint64_t advancing = 0;
        std::uint64_t free = 0;
        std::uint64_t passOverKnown = 0;
        std::array<std::uint64_t, 64> passOver{};
    };

    void expandSlice(std::size_t begin, std::size_t end);
    void expandForward(Worker& worker, std::uint64_t entry) const;
    std::uint64_t passedOver(std::uint64_t node, std::size_t c, std::uint64_t advancing, std::uint64_t free) const;
    void compact(Worker& worker) const;
    void finishLayer();
    void mergeWorkers(std::vector<std::uint64_t>& next);
    void beginAtStart();
    void markLiveAndWalk();
    // Fills successors with the successors of a node in the order of the depth-first search's
    // expansion, and tells whether the goal holds in one of them.
    bool expand(std::uint64_t node, std::vector<Successor>& successors) const;

    const PackedPlan& plan_;
    OneWordChains chains_;
    std::uint64_t startKey_;
    std::uint64_t maxStoredNodes_;
    unsigned threads_;
    std::size_t smallestPart_;
    LayeredStatus status_ = LayeredStatus::running;

    // For every two entries of plan_.steps: their events do not commute (a bit of a row of
    // conflictWords_ words).
    std::size_t conflictWords_;
    std::vector<std::uint64_t> conflicts_;
    // For every entry of plan_.steps: the chains whose every event commutes with its event.
    std::vector<std::uint64_t> commutesAlways_;
    std::uint64_t identity_;  // the key bits of an entry
    unsigned tagShift_;       // where the tag begins; 64 when the key leaves no room
    // The layer being expanded, sorted by key, and the next entry to expand.
    std::vector<std::uint64_t> current_;
    std::vector<std::uint64_t> next_;  // the next layer while it is merged, its room kept between layers
    std::size_t position_ = 0;
    std::vector<Worker> workers_;
    PassThreads passes_;
    bool mergeRecent_ = true;                         // so in this layer: many were reached twice in the last one
    std::size_t expectedPerWorker_ = 0;               // successors a worker is expected to keep
    std::uint64_t storedBefore_ = 1;                  // the nodes of the layers up to the current one
    std::vector<std::vector<std::uint64_t>> layers_;  // every finished layer, when kept
    bool keepLayers_ = false;   // from the restart that follows the first node where the goal holds
    bool goalReached_ = false;  // in some successor of the forward pass
    std::uint64_t stored_ = 1;

    std::vector<LayeredStep> path_;
};

}  // namespace tempora::planner_detail
