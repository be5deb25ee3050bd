/*
 * Splits the events of an instance into chains in which each event occurs after the one before it,
 * and tells which chains can advance next. A chain holds indices into vectOfEvents, and a chain's
 * progress is the position of its next event, so chains and progress make sense only with the
 * instance the chains were built from.
 */
#include "simulation/Solver.h"

namespace tempora {

void Solver::buildEventChains(const TemporalInstance& instance, std::vector<EventChain>& eventIdChains) const {
    for (EventChain& chain : eventIdChains) {
        chain.clear();
    }
    eventIdChains.clear();

    const std::vector<Event>& events = instance.vectOfEvents;
    // Events are taken in index order and only ever appended, so the split depends on that order:
    // an event that follows no chain's last event opens a new chain, even if it could fit earlier
    // in one.
    for (std::uint32_t i = 0; i < events.size(); ++i) {
        const Event& e1 = events[i];
        bool accepted = false;
        // First fit: the lowest-numbered chain whose last event this one follows.
        for (EventChain& chain : eventIdChains) {
            const std::uint32_t eventId = chain.back();  // chains are never empty
            const Event& e2 = events[eventId];
            if (e1.occursAfter(e2)) {
                chain.push_back(i);
                accepted = true;
                break;
            }
        }
        if (!accepted) {
            EventChain aNewChain{i};
            eventIdChains.push_back(std::move(aNewChain));
        }
    }
}

void Solver::findPossibleNextChains(const TemporalInstance& instance, const std::vector<EventChain>& eventIdChains,
                                    const std::vector<std::uint32_t>& progressInChains,
                                    std::vector<std::uint32_t>& possibleNextChainsToProgress,
                                    std::ostream& out) const {
    // Cleared before the size check, so a mismatch returns an empty list, just as when every chain
    // is finished; only the message tells them apart.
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
        const Event& e1 = events[eventIdChains[i][progressInChains[i]]];
        bool candidate = true;
        // Comparing next events alone suffices if occursAfter is transitive, as later events of
        // chain j follow its next one. With chains {0, 2} and {1} and progress {1, 0}, event 2
        // waits if it occurs after event 1; at progress {1, 1} chain 1 is finished and no longer
        // blocks it.
        for (std::size_t j = 0; j < numOfChains && candidate; ++j) {
            if (j == i || !unfinished(j)) {
                continue;
            }
            const Event& e2 = events[eventIdChains[j][progressInChains[j]]];
            if (e1.occursAfter(e2)) {
                candidate = false;  // the next event of chain j must occur first
            }
        }
        if (candidate) {
            possibleNextChainsToProgress.push_back(static_cast<std::uint32_t>(i));
        }
    }
}

void Solver::printEventChains(const TemporalInstance& instance, const std::vector<EventChain>& eventIdChains,
                              std::ostream& out) const {
    out << "******* " << eventIdChains.size() << " event chains *********";
    endLine(out);
    for (std::size_t i = 0; i < eventIdChains.size(); ++i) {
        // Closes the event line that the previous chain left open.
        endLine(out);
        out << "Chain " << i;
        endLine(out);
        out << '\t';
        std::size_t written = 0;
        for (std::uint32_t eventId : eventIdChains[i]) {
            out << "[Event " << instance.vectOfEvents[eventId].name << "] ";
            ++written;
            if (written % 4 == 0) {
                endLine(out);
                out << '\t';
            }
        }
    }
}

}  // namespace tempora
