// Fuzz target: the packed search against the reference search on instances drawn from the
// input bytes (see tests/support/GeneratedInstances.h), with no node limit and with one taken
// from the input, with the exploration by layers joining where it does by default and at
// once, in turns on one thread. Any difference in the Solution, the messages, the outcome or
// the number of stored nodes (where it must agree) aborts. Instances whose space could be
// large are passed over, so that every input runs in milliseconds.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "GeneratedInstances.h"
#include "SearchComparison.h"

namespace {

constexpr std::uint64_t MAX_SEARCH_NODES = 8192;
// The reference search checks every chain at every node, so its time grows with the nodes
// times the events: an input of 160 events and 8192 nodes took seconds under the sanitizers.
constexpr std::uint64_t MAX_NODES_TIMES_EVENTS = std::uint64_t{1} << 18;

void check(const tempora::TemporalInstance& instance, std::uint64_t maxStoredNodes, std::uint64_t layersJoinAt) {
    const std::string difference =
        tempora::reference::compareWithReference(instance, maxStoredNodes, layersJoinAt, false);
    if (!difference.empty()) {
        std::fprintf(stderr, "packed search differs from the reference: %s\n", difference.c_str());
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tempora::testing::Draws draws(data, size);
    const tempora::TemporalInstance instance = tempora::testing::generateInstance(draws);
    const std::uint64_t bound = tempora::reference::reachableBound(instance);
    if (bound > MAX_SEARCH_NODES || bound * instance.vectOfEvents.size() > MAX_NODES_TIMES_EVENTS) {
        return 0;
    }
    const std::uint64_t limit = draws.below(64);
    for (const std::uint64_t joinAt : {tempora::planner_detail::DEFAULT_DEPTH_FIRST_ALONE_NODES, std::uint64_t{0}}) {
        check(instance, tempora::NO_NODE_LIMIT, joinAt);
        check(instance, limit, joinAt);
    }
    return 0;
}
