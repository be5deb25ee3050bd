#include <algorithm>
#include <map>
#include <utility>

#include "tempora/planner/Planner.h"
#include "tempora/util/Output.h"

namespace tempora {

namespace {

constexpr std::size_t MAX_RULES_PER_STEP = std::size_t{1} << 16;

}  // namespace

bool search(const TemporalInstance& instance, Solution& solution, std::ostream& out) {
    if (!instance.checkTimeIntervals(out)) {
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

    solution.instance = &instance;
    solution.solutionFound = found;
    solution.timePoints.clear();
    solution.steps.clear();

    if (found) {
        double eps = 0.0;
        if (goalSearchNode != initialSearchNode) {
            eps = minimalTimeStep(instance);
        }
        double latestTimeToOccur = 0.0;
        const SearchNode* n = &goalSearchNode;
        while (*n != initialSearchNode) {
            const TraceBack& t = searchNodeTraces.find(*n)->second;  // every node on the path was entered
            solution.steps.push_back(t);
            const Event& eventToOccur = instance.event(t.eventId);
            // The step that reached the goal, or one whose event closes before the next step.
            if (n == &goalSearchNode || eventToOccur.latestTimePoint < latestTimeToOccur) {
                latestTimeToOccur = eventToOccur.latestTimePoint - eps;
            } else {
                latestTimeToOccur = latestTimeToOccur - eps;
            }
            solution.timePoints.push_back(latestTimeToOccur);
            n = &t.previousNode;
        }
    }
    return found;
}

double minimalTimeStep(const TemporalInstance& instance) {
    std::vector<double> timePointVect;
    timePointVect.reserve(instance.vectOfEvents.size() * 2);
    for (const Event& event : instance.vectOfEvents) {
        timePointVect.push_back(event.earliestTimePoint);
        timePointVect.push_back(event.latestTimePoint);
    }
    std::sort(timePointVect.begin(), timePointVect.end());

    // The smallest positive difference of neighbours; none (no events, or all ends equal)
    // gives a step of 0.
    double gap = 0.0;
    bool gapFound = false;
    for (std::size_t i = 1; i < timePointVect.size(); ++i) {
        const double difference = timePointVect[i] - timePointVect[i - 1];
        if (difference > 0.0 && (!gapFound || difference < gap)) {
            gap = difference;
            gapFound = true;
        }
    }
    if (!gapFound) {
        return 0.0;
    }

    // 10 to the power of the number of decimal digits of the number of events.
    double scale = 1.0;
    for (std::size_t count = instance.vectOfEvents.size(); count > 0; count /= 10) {
        scale *= 10.0;
    }
    return gap / scale;
}

void printSearchNode(const TemporalInstance& instance, const SearchNode& node, std::ostream& out) {
    endLine(out);
    out << "**** SearchNode Information ******";
    endLine(out);
    out << "System State:";
    endLine(out);
    node.systemState.printState(instance.mapVarIdToVarName, out);
    out << "Chain Progress";
    endLine(out);
    out << '\t';
    for (std::uint32_t progress : node.chainProgress) {
        out << progress << ' ';
    }
    endLine(out);
    endLine(out);
}

}  // namespace tempora
