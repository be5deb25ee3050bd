#pragma once

// The whole space of a one-word plan explored layer by layer: layer L holds the nodes at which
// L events have occurred, and every step leads from a layer to the next, so that the nodes
// are told apart within one layer only, in a table as large as the largest layer.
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

#include <cstdint>
#include <vector>

#include "PackedPlan.h"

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

// An open-addressing set of nonzero one-word keys (every key past the start has progress).
class KeySet {
public:
    // Empties the set and makes room for about `expected` keys.
    void reset(std::size_t expected);
    void prefetch(std::uint64_t key) const;
    // True when the key was not in the set.
    bool insert(std::uint64_t key);
    bool contains(std::uint64_t key) const;
    // The keys, in the order of the slots; the set is left empty.
    std::vector<std::uint64_t> takeKeys();
    std::size_t size() const { return size_; }
    std::uint64_t bytesHeld() const { return slots_.capacity() * sizeof(std::uint64_t); }

private:
    std::size_t home(std::uint64_t key) const;
    void grow();

    std::vector<std::uint64_t> slots_;
    unsigned bits_ = 0;
    std::size_t size_ = 0;
};

class LayeredExplorer {
public:
    // The plan must fit one word; the start node is counted as stored.
    LayeredExplorer(const PackedPlan& plan, std::uint64_t startKey, std::uint64_t maxStoredNodes);

    // Expands about `expansions` more nodes, then tells where the exploration stands. Once it
    // is no longer running, it stays where it ended.
    LayeredStatus advance(std::uint64_t expansions);

    // Distinct nodes stored by the current forward pass, the start node included.
    std::uint64_t nodesStored() const { return stored_; }
    std::uint64_t bytesHeld() const;
    std::uint64_t peakBytesHeld() const { return peakBytes_; }
    // After found: the steps from the start node on, the last one reaching the goal.
    const std::vector<LayeredStep>& path() const { return path_; }

private:
    // Fills successors_ with the successors of a node in the order of the depth-first
    // search's expansion, and tells whether the goal holds in one of them.
    bool expand(std::uint64_t node);
    void enterPending();
    bool finishLayer();
    void restartKeepingLayers();
    void markLiveAndWalk();
    void notePeak();

    struct Successor {
        std::uint64_t key;
        std::uint32_t chain;
        std::uint32_t rule;
    };

    const PackedPlan& plan_;
    OneWordChains chains_;
    std::uint64_t startKey_;
    std::uint64_t maxStoredNodes_;
    LayeredStatus status_ = LayeredStatus::running;

    std::vector<std::uint64_t> current_;  // the layer being expanded
    std::size_t position_ = 0;            // its next node
    KeySet next_;                         // the nodes of the next layer reached so far
    std::vector<std::uint64_t> pending_;  // successors waiting to be entered, their slots requested
    std::vector<std::vector<std::uint64_t>> layers_;  // every finished layer, when kept
    bool keepLayers_ = false;
    bool goalSeen_ = false;
    std::uint64_t stored_ = 1;
    std::uint64_t peakBytes_ = 0;

    std::vector<Successor> successors_;
    std::array<const ChainStep*, 64> steps_{};
    std::vector<LayeredStep> path_;
};

}  // namespace tempora::planner_detail
