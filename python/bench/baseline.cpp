// The library alone, for the package's benchmark (bench_calls.py): loads a description and
// times one call, as the package makes it, printing the seconds of the call.
//   tempora_python_baseline FILE estimate RUNS    estimateProbability, sound generator, seed 1
//   tempora_python_baseline FILE plan NODES       searchPlan with maxStoredNodes NODES
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "tempora/planner/SearchPlan.h"
#include "tempora/simulation/Estimate.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: tempora_python_baseline FILE estimate RUNS | FILE plan NODES\n";
        return 2;
    }
    tempora::TemporalInstance instance;
    if (!instance.load(tempora::LoadSource::file(argv[1])).loaded) {
        std::cerr << "cannot read " << argv[1] << '\n';
        return 2;
    }
    const std::string what = argv[2];
    const auto count = std::strtoull(argv[3], nullptr, 10);
    const auto start = std::chrono::steady_clock::now();
    if (what == "estimate") {
        tempora::EstimateRequest request;
        request.runs = count;
        request.generator = tempora::Generator::sound;
        const tempora::Estimate estimate = tempora::estimateProbability(instance, request);
        std::cerr << estimate.goalReached << " of " << estimate.runs << '\n';
    } else if (what == "plan") {
        tempora::SearchLimits limits;
        limits.maxStoredNodes = count;
        std::ostringstream messages;
        const tempora::SearchResult result = tempora::searchPlan(instance, limits, messages);
        std::cerr << result.nodesStored << " nodes\n";
    } else {
        std::cerr << "estimate or plan, not " << what << '\n';
        return 2;
    }
    std::cout << std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() << '\n';
    return 0;
}
