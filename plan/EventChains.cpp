#include <algorithm>
#include <limits>
#include <optional>

#include "tempora/plan/EventChains.h"
#include "tempora/util/Output.h"

namespace tempora {

namespace {

// The end of the last event of every chain, arranged so that the lowest-numbered chain
// whose last event ends no later than a given time is found in logarithmic time: a tree
// of minima over the chain indices.
class ChainEnds {
public:
    explicit ChainEnds(std::size_t maxNumOfChains) {
        while (leaves < maxNumOfChains) {
            leaves *= 2;
        }
        minimum.assign(2 * leaves, std::numeric_limits<double>::infinity());
    }

    // The end of chain k's last event is now latestTimePoint.
    void set(std::size_t k, double latestTimePoint) {
        // An end that is no number follows no chain's event; +infinity stands for it.
        std::size_t node = leaves + k;
        minimum[node] = latestTimePoint != latestTimePoint ? std::numeric_limits<double>::infinity() : latestTimePoint;
        for (node /= 2; node >= 1; node /= 2) {
            minimum[node] = std::min(minimum[2 * node], minimum[2 * node + 1]);
        }
    }

    // The lowest chain index below numOfChains whose end is at most earliestTimePoint.
    std::optional<std::size_t> firstEndingBy(double earliestTimePoint, std::size_t numOfChains) const {
        return search(1, 0, leaves, earliestTimePoint, numOfChains);
    }

private:
    std::optional<std::size_t> search(std::size_t node, std::size_t low, std::size_t high, double time,
                                      std::size_t numOfChains) const {
        if (low >= numOfChains || !(minimum[node] <= time)) {
            return std::nullopt;
        }
        if (high - low == 1) {
            return low;
        }
        const std::size_t middle = low + (high - low) / 2;
        if (auto found = search(2 * node, low, middle, time, numOfChains)) {
            return found;
        }
        return search(2 * node + 1, middle, high, time, numOfChains);
    }

    std::size_t leaves = 1;
    std::vector<double> minimum;
};

}  // namespace

void buildEventChains(const TemporalInstance& instance, std::vector<EventChain>& eventIdChains) {
    for (EventChain& chain : eventIdChains) {
        chain.clear();
    }
    eventIdChains.clear();

    const std::vector<Event>& events = instance.vectOfEvents;
    ChainEnds chainEnds(events.size());
    for (std::uint32_t i = 0; i < events.size(); ++i) {
        const Event& e1 = events[i];
        // First fit: the lowest-numbered chain whose last event this one follows, that is
        // whose last event ends no later than this one begins.
        const std::optional<std::size_t> k = chainEnds.firstEndingBy(e1.earliestTimePoint, eventIdChains.size());
        if (k) {
            eventIdChains[*k].push_back(EventId{i});
        } else {
            EventChain aNewChain{EventId{i}};
            eventIdChains.push_back(std::move(aNewChain));
        }
        chainEnds.set(k.value_or(eventIdChains.size() - 1), e1.latestTimePoint);
    }
}

void findPossibleNextChains(const TemporalInstance& instance, const std::vector<EventChain>& eventIdChains,
                            const std::vector<std::uint32_t>& progressInChains,
                            std::vector<ChainId>& possibleNextChainsToProgress, std::ostream& out) {
    possibleNextChainsToProgress.clear();
    if (eventIdChains.size() != progressInChains.size()) {
        out << "eventIdChains.size() != progressInChains.size()!!";
        endLine(out);
        return;
    }

    const std::vector<Event>& events = instance.vectOfEvents;
    const std::size_t numOfChains = eventIdChains.size();
    // A chain's next event is looked up only while the chain is unfinished, that is while
    // its progress is below its length.
    auto unfinished = [&](std::size_t c) { return progressInChains[c] < eventIdChains[c].size(); };

    for (std::size_t i = 0; i < numOfChains; ++i) {
        if (!unfinished(i)) {
            continue;
        }
        const Event& e1 = events[eventIdChains[i][progressInChains[i]].index()];
        bool candidate = true;
        for (std::size_t j = 0; j < numOfChains && candidate; ++j) {
            if (j == i || !unfinished(j)) {
                continue;
            }
            const Event& e2 = events[eventIdChains[j][progressInChains[j]].index()];
            if (e1.occursAfter(e2)) {
                candidate = false;  // the next event of chain j must occur first
            }
        }
        if (candidate) {
            possibleNextChainsToProgress.emplace_back(static_cast<std::uint32_t>(i));
        }
    }
}

std::vector<ChainPosition> chainPositions(const std::vector<EventChain>& eventIdChains, std::size_t numOfEvents) {
    std::vector<ChainPosition> positions(numOfEvents);
    for (std::size_t c = 0; c < eventIdChains.size(); ++c) {
        for (std::size_t p = 0; p < eventIdChains[c].size(); ++p) {
            const std::size_t id = eventIdChains[c][p].index();
            if (id < numOfEvents) {
                positions[id] = ChainPosition{ChainId{static_cast<std::uint32_t>(c)}, static_cast<std::uint32_t>(p)};
            }
        }
    }
    return positions;
}

std::vector<std::vector<double>> remainingLatestTimes(const TemporalInstance& instance,
                                                      const std::vector<EventChain>& eventIdChains) {
    std::vector<std::vector<double>> remaining(eventIdChains.size());
    for (std::size_t c = 0; c < eventIdChains.size(); ++c) {
        const EventChain& chain = eventIdChains[c];
        remaining[c].assign(chain.size() + 1, std::numeric_limits<double>::infinity());
        for (std::size_t p = chain.size(); p-- > 0;) {
            remaining[c][p] = std::min(remaining[c][p + 1], instance.event(chain[p]).latestTimePoint);
        }
    }
    return remaining;
}

void printEventChains(const TemporalInstance& instance, const std::vector<EventChain>& eventIdChains,
                      std::ostream& out) {
    out << "******* " << eventIdChains.size() << " event chains *********";
    endLine(out);
    for (std::size_t i = 0; i < eventIdChains.size(); ++i) {
        endLine(out);
        out << "Chain " << i;
        endLine(out);
        out << '\t';
        std::size_t written = 0;
        for (const EventId eventId : eventIdChains[i]) {
            out << "[Event " << instance.event(eventId).name << "] ";
            ++written;
            if (written % 4 == 0) {
                endLine(out);
                out << '\t';
            }
        }
    }
}

}  // namespace tempora
