#pragma once

// Event chains: the events split into sequences whose intervals follow one another, so that
// a plan lets the next event of one chain occur at a time.

#include <cstddef>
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

// Where an event stands among the chains: its chain and its position in that chain.
struct ChainPosition {
    ChainId chain;
    std::uint32_t position = 0;
};

// The position of every event of the instance (indexed by event id) in the given chains.
std::vector<ChainPosition> chainPositions(const std::vector<EventChain>& eventIdChains, std::size_t numOfEvents);

// For every chain and every progress p from 0 to its length: the smallest latestTimePoint of
// the chain's events from position p on (+infinity at the end). Those are the events of the
// chain still to occur; none of them may be left behind by a step after that time.
std::vector<std::vector<double>> remainingLatestTimes(const TemporalInstance& instance,
                                                      const std::vector<EventChain>& eventIdChains);

// The chain report: the number of chains, then every chain's events, four to a line.
void printEventChains(const TemporalInstance& instance, const std::vector<EventChain>& eventIdChains,
                      std::ostream& out);

}  // namespace tempora
