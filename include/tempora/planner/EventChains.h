#pragma once

// Event chains: the events split into sequences whose intervals follow one another, so that
// a plan lets the next event of one chain occur at a time.

#include <cstdint>
#include <ostream>
#include <vector>

#include "tempora/instance/TemporalInstance.h"
#include "tempora/util/Id.h"

namespace tempora {

// Event ids, in increasing order, whose intervals follow one another.
using EventChain = std::vector<EventId>;

// A chain's index in the vector of chains of an instance.
using ChainId = Id<struct ChainIdTag>;

// Splits the events (in vector order, that is sorted by start) into chains, first fit: an
// event joins the lowest-numbered chain whose last event ends no later than it begins, or
// starts a new chain. Whatever the vector held before is replaced.
void buildEventChains(const TemporalInstance& instance, std::vector<EventChain>& eventIdChains);

// The unfinished chains whose next event no other unfinished chain's next event has to
// precede, in chain order. progressInChains holds how many events of each chain have
// occurred; when its size differs from the number of chains, the size message goes to `out`
// and the result is empty.
void findPossibleNextChains(const TemporalInstance& instance, const std::vector<EventChain>& eventIdChains,
                            const std::vector<std::uint32_t>& progressInChains,
                            std::vector<ChainId>& possibleNextChainsToProgress, std::ostream& out);

// The chain report: the number of chains, then every chain's events, four to a line.
void printEventChains(const TemporalInstance& instance, const std::vector<EventChain>& eventIdChains,
                      std::ostream& out);

}  // namespace tempora
