// A program of a user of the installed library: loads a description from a string, plans
// over it and prints the plan's steps in time order, then reads a plan back from the JSON that
// tempora-cli plan --format json writes and validates it, and computes the exact probability
// that the goal is reached; done with tempora, it ends the threads the library kept.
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
    const tempora::SearchResult searched = tempora::searchPlan(instance, tempora::SearchLimits{}, std::cout);
    const bool found = searched.outcome == tempora::SearchOutcome::found;
    std::cout << "found " << found << " steps " << searched.plan.steps.size();
    for (const tempora::Step& step : tempora::playPlan(instance, searched.plan)) {
        std::cout << " at " << step.timePoint << " " << instance.event(step.event).name;
    }

    const std::string planJson =
        R"({"format":"tempora/1","document":"plan","verdict":"found","initialState":{"power":true,"lamp":false},)"
        R"("steps":[{"event":{"id":0,"name":"switchOn"},"time":1.5,"rule":0,"state":{"power":true,"lamp":true}}]})";
    const tempora::PlanReading reading = tempora::readPlanText(instance, planJson, "plan.json");
    const bool valid = reading.isPlan && tempora::isValidPlan(tempora::validate(instance, reading.plan));
    std::cout << "; read " << reading.isPlan << " steps " << reading.plan.steps.size();
    for (const tempora::PlanStep& step : reading.plan.steps) {
        std::cout << " at " << step.time << " " << step.name;
    }
    std::cout << " valid " << valid;

    const tempora::ExactResult exact = tempora::exactGoalProbability(instance, tempora::ExactRequest{});
    std::cout << "; exact " << exact.probability << "\n";
    tempora::shutDownThreads();
    return found && valid && exact.status == tempora::ExactStatus::done ? 0 : 1;
}
