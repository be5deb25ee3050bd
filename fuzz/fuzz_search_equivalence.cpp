// Fuzz target: the packed search against the reference search on instances drawn from the
// input bytes (see tests/reference/SearchComparison.h), with no node limit and with one taken
// from the input. Any difference in the Solution, the messages, the outcome or the number of
// stored nodes aborts. Instances whose space could be large are passed over, so that every
// input runs in milliseconds.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "SearchComparison.h"

namespace {

constexpr std::uint64_t MAX_SEARCH_NODES = 8192;

void check(const tempora::TemporalInstance& instance, std::uint64_t maxStoredNodes) {
    const std::string difference = tempora::reference::compareWithReference(instance, maxStoredNodes);
    if (!difference.empty()) {
        std::fprintf(stderr, "packed search differs from the reference: %s\n", difference.c_str());
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tempora::reference::ByteSource bytes(data, size);
    const tempora::TemporalInstance instance = tempora::reference::generateInstance(bytes);
    if (tempora::reference::reachableBound(instance) > MAX_SEARCH_NODES) {
        return 0;
    }
    check(instance, tempora::NO_NODE_LIMIT);
    check(instance, bytes.below(64));
    return 0;
}
