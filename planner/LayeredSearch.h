#pragma once

// The whole space of a one-word plan explored layer by layer: layer L holds the nodes at which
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
// bound c). A node reached by several steps keeps the highest chain among them and passes over
// what that step allows. Every node is still reached: of the steps into a node, the one of
// the highest chain is never passed over, since passing it over would need a step into the
// node of a higher chain. With events that touch different variables, a node is reached
// once, from the node without its highest-numbered chain's last step.
//
// A node of a layer is one word: its key, and above it (when the key leaves room) the number
// of the highest chain that reached it, plus one. The successors of a layer are told apart by
// sorting them (radix sort on the key bits) and merging the entries of the same key, which
// reads and writes memory in order rather than probing a table at random.

#include <array>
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
    void expandForward(std::uint64_t entry);
    void compactChildren();
    void finishLayer();
    void restartKeepingLayers();
    void beginAtStart();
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

    // For every entry of plan_.steps: the chains with an event that does not commute with it.
    std::vector<std::uint64_t> conflicts_;
    std::uint64_t identity_;         // the key bits of an entry
    unsigned tagShift_;              // where the tag begins; 64 when the key leaves no room
    bool advancingMayGrow_ = false;  // some event may be held back by other chains
    // The layer being expanded, sorted by key, and the successors of its nodes expanded so
    // far: sorted and merged (one entry per node) when they grow, and at the layer's end,
    // when they become the next layer.
    std::vector<std::uint64_t> current_;
    std::size_t position_ = 0;  // the next entry of current_
    std::vector<std::uint64_t> children_;
    std::vector<std::uint64_t> scratch_;  // the other half of the sort
    std::size_t compactAt_ = 0;
    // Where in children_ the successors met last sit, by a hash of the key: most successors
    // reached twice are reached by neighbouring nodes of a layer (sorted, nodes with the same
    // progress are neighbours), and are merged here before they take room. An index that no
    // longer holds the key (after a merge moved the entries) is a miss.
    static constexpr unsigned RECENT_BITS = 12;
    std::array<std::uint32_t, std::size_t{1} << RECENT_BITS> recent_{};
    bool mergeRecent_ = true;                         // so in this layer: many were reached twice in the last one
    std::uint64_t generated_ = 0;                     // successors of this layer, merged or not
    std::uint64_t storedBefore_ = 1;                  // the nodes of the layers up to the current one
    std::vector<std::vector<std::uint64_t>> layers_;  // every finished layer, when kept
    bool keepLayers_ = false;   // from the restart that follows the first node where the goal holds
    bool goalReached_ = false;  // in some successor of the forward pass
    std::uint64_t stored_ = 1;
    std::uint64_t peakBytes_ = 0;

    std::vector<Successor> successors_;
    std::vector<LayeredStep> path_;
};

}  // namespace tempora::planner_detail
