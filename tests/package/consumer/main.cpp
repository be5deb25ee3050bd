// A program of a user of the installed library: loads a description from a string,
// plans over it and prints the solution.
#include <sstream>

#include <tempora.h>

int main() {
    const std::string description =
        "Variables: power, lamp\n"
        "Initial State: power, not lamp\n"
        "Goal: lamp\n"
        "Event switchOn happens between 1 and 5\n"
        "If power and not lamp\n"
        "then lamp\n";
    tempora::TemporalInstance instance;
    std::ostringstream quiet;
    if (!instance.readInstanceFromString(description, tempora::LoadStreams{quiet, quiet})) {
        return 3;
    }
    tempora::Solver solver;
    tempora::Solution solution;
    solver.search(instance, solution, std::cout);
    std::cout << "found " << solution.solutionFound << " steps " << solution.steps.size() << " at "
              << solution.timePoints.at(0) << "\n";
    return solution.solutionFound ? 0 : 1;
}
