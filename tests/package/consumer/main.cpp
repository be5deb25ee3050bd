// A program of a user of the installed library: loads a description from a string, plans
// over it and prints the plan's steps in time order.
#include <iostream>

#include <tempora/tempora.h>

int main() {
    const std::string description =
        "Variables: power, lamp\n"
        "Initial State: power, not lamp\n"
        "Goal: lamp\n"
        "Event switchOn happens between 1 and 5\n"
        "If power and not lamp\n"
        "then lamp\n";
    tempora::TemporalInstance instance;
    if (!instance.load(tempora::LoadSource::text(description)).loaded) {
        return 3;
    }
    tempora::Solution solution;
    tempora::search(instance, solution, std::cout);
    std::cout << "found " << solution.solutionFound << " steps " << solution.steps.size();
    for (const tempora::Step& step : tempora::stepsInTimeOrder(solution)) {
        std::cout << " at " << step.timePoint << " " << instance.event(step.event).name;
    }
    std::cout << "\n";
    return solution.solutionFound ? 0 : 1;
}
