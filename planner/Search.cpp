/*
 * Wraps the planner's search as a yes-or-no call with default limits and strategy, and prints a
 * search node as readable text.
 */
#include "SearchStrategy.h"
#include "tempora/planner/Planner.h"
#include "tempora/planner/SearchPlan.h"
#include "tempora/util/Output.h"

namespace tempora {

// False stands for every outcome but found; a caller that must tell those apart needs searchPlan's
// result.
bool search(const TemporalInstance& instance, Solution& solution, std::ostream& out) {
    return planner_detail::searchPlan(instance, solution, SearchLimits{}, planner_detail::SearchStrategy{}, out)
               .outcome == SearchOutcome::found;
}

void printSearchNode(const TemporalInstance& instance, const SearchNode& node, std::ostream& out) {
    endLine(out);
    out << "**** SearchNode Information ******";
    endLine(out);
    out << "System State:";
    endLine(out);
    // Variable names come from the instance, so the node must belong to that same instance.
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
