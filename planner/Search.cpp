#include <algorithm>

#include "tempora/planner/Planner.h"
#include "tempora/planner/SearchPlan.h"
#include "tempora/util/Output.h"

namespace tempora {

bool search(const TemporalInstance& instance, Solution& solution, std::ostream& out) {
    return searchPlan(instance, solution, SearchLimits{}, out).outcome == SearchOutcome::found;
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
