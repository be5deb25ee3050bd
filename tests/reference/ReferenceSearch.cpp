// The reference depth-first search: every node a SearchNode with its own progress vector,
// kept in a std::map with a full copy of its parent; plain enough to be checked by reading,
// and there to hold the packed search against in the tests, the fuzz target and the benchmark.

#include "ReferenceSearch.h"

#include <algorithm>
#include <map>
#include <utility>

#include "tempora/plan/TimeStamps.h"
#include "tempora/util/Output.h"

namespace tempora::reference {

namespace {

constexpr std::size_t MAX_RULES_PER_STEP = std::size_t{1} << 16;

}  // namespace

bool referenceSearch(const TemporalInstance& instance, Solution& solution, std::ostream& out,
                     std::size_t* storedNodes) {
    if (storedNodes != nullptr) {
        *storedNodes = 0;
    }
    // Every event's interval must begin before it ends; each one that does not is named.
    bool consistent = true;
    for (const Event& event : instance.vectOfEvents) {
        if (!(event.earliestTimePoint < event.latestTimePoint)) {
            out << "Event " << event.name << ": Inconsistent time interval information";
            endLine(out);
            consistent = false;
        }
    }
    if (!consistent) {
        out << "No solution found!";
        endLine(out);
        return false;
    }

    std::vector<EventChain> eventIdChains;
    buildEventChains(instance, eventIdChains);

    SearchNode initialSearchNode;
    initialSearchNode.systemState = instance.initialState;
    initialSearchNode.chainProgress.assign(eventIdChains.size(), 0);

    // Every node reached, with the first step that reached it.
    std::map<SearchNode, TraceBack> searchNodeTraces;
    searchNodeTraces.emplace(initialSearchNode, TraceBack{});

    std::vector<SearchNode> storeOfNodesToExplore;
    SearchNode goalSearchNode;
    bool found = false;
    if (instance.goal.isSatisfiedBy(instance.initialState)) {
        found = true;
        goalSearchNode = initialSearchNode;
    } else {
        storeOfNodesToExplore.push_back(initialSearchNode);
    }

    std::vector<ChainId> possibleNextChainsToProgress;
    SearchNode nodeToExplore;
    SearchNode nextNode;  // reused for every successor, so a known node costs no allocation
    while (!found && !storeOfNodesToExplore.empty()) {
        nodeToExplore = std::move(storeOfNodesToExplore.back());
        storeOfNodesToExplore.pop_back();
        const std::vector<std::uint32_t>& progressInChains = nodeToExplore.chainProgress;
        findPossibleNextChains(instance, eventIdChains, progressInChains, possibleNextChainsToProgress, out);

        for (std::size_t k = 0; k < possibleNextChainsToProgress.size() && !found; ++k) {
            const std::size_t c = possibleNextChainsToProgress[k].index();
            const EventId eventId = eventIdChains[c][progressInChains[c]];
            const std::vector<CausalRule>& rules = instance.event(eventId).vectOfCausalRules;
            // A step records its rule in 16 bits: rules beyond the 65536th of an event are not
            // tried, so that every step of a solution names the rule it really applied.
            const std::size_t numOfRules = std::min<std::size_t>(rules.size(), MAX_RULES_PER_STEP);
            for (std::size_t r = 0; r < numOfRules && !found; ++r) {
                // A rule that does not apply still gives a successor: the event occurs
                // without effect.
                const SystemState nextState = rules[r].getNextState(nodeToExplore.systemState);
                nextNode.systemState = nextState;
                nextNode.chainProgress = progressInChains;
                ++nextNode.chainProgress[c];

                auto position = searchNodeTraces.lower_bound(nextNode);
                if (position == searchNodeTraces.end() || nextNode < position->first) {
                    TraceBack traceBack{nodeToExplore, eventId, static_cast<std::uint16_t>(r)};
                    searchNodeTraces.emplace_hint(position, nextNode, std::move(traceBack));
                    storeOfNodesToExplore.push_back(nextNode);
                }
                // Tested for every successor, whether it was new or not.
                if (instance.goal.isSatisfiedBy(nextState)) {
                    found = true;
                    goalSearchNode = nextNode;
                }
            }
        }
    }

    if (storedNodes != nullptr) {
        *storedNodes = searchNodeTraces.size();
    }
    solution.instance = &instance;
    solution.solutionFound = found;
    solution.timePoints.clear();
    solution.steps.clear();

    if (found) {
        // The path from the start to the goal, then its time points from the goal back: the
        // last step minimalTimeStep before its event's end, every other one minimalTimeStep
        // before the earlier of its event's end and the next step's time point (the next
        // step's, unless the end is strictly earlier).
        std::vector<TraceBack> path;
        for (const SearchNode* n = &goalSearchNode; *n != initialSearchNode;) {
            const TraceBack& t = searchNodeTraces.find(*n)->second;  // every node on the path was entered
            path.push_back(t);
            n = &path.back().previousNode;
        }
        const double eps = path.empty() ? 0.0 : minimalTimeStep(instance);
        std::vector<double> times(path.size());
        for (std::size_t k = 0; k < path.size(); ++k) {
            const double end = instance.event(path[k].eventId).latestTimePoint;
            const double bound = k == 0 ? end : (end < times[k - 1] ? end : times[k - 1]);
            times[k] = bound - eps;
        }
        solution.steps = std::move(path);
        solution.timePoints = std::move(times);
    }
    return found;
}

}  // namespace tempora::reference
