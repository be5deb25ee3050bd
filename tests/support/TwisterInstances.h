#pragma once

// Instances drawn straight from a Mersenne twister, for the tests of the exact probability:
// their cases and the count of trials they compare were chosen on these draws, which the
// byte-wise draws of GeneratedInstances.h would not give again.

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "InstanceBuilders.h"
#include "tempora/instance/TemporalInstance.h"

namespace tempora::testing {

// A rule over the first `numOfVariables` variables: one or two of them required true or
// false, one made true (more often) or false, and now and then another made false.
inline CausalRule randomRule(std::mt19937& generator, std::uint16_t numOfVariables) {
    Ids pre[2];
    Ids post[2];
    const auto variable = [&generator, numOfVariables]() {
        return static_cast<std::uint16_t>(generator() % numOfVariables);
    };
    for (std::uint32_t conditions = 1 + generator() % 2; conditions > 0; --conditions) {
        const std::uint16_t v = variable();
        if (std::find(pre[0].begin(), pre[0].end(), v) == pre[0].end() &&
            std::find(pre[1].begin(), pre[1].end(), v) == pre[1].end()) {
            pre[generator() % 2].push_back(v);
        }
    }
    const std::uint16_t made = variable();
    post[generator() % 3 == 0 ? 1 : 0].push_back(made);
    if (generator() % 3 == 0 && variable() != made) {
        post[1].push_back(static_cast<std::uint16_t>((made + 1) % numOfVariables));
    }
    return makeRule(pre[0], pre[1], post[0], post[1]);
}

// A goal of one or two variables true and now and then one false, and a random initial state.
inline TemporalInstance randomInstance(std::mt19937& generator, const std::vector<std::string>& names,
                                       const std::vector<Event>& events) {
    const auto numOfVariables = static_cast<std::uint16_t>(names.size());
    Ids positive{static_cast<std::uint16_t>(generator() % numOfVariables)};
    Ids negative;
    const auto other = static_cast<std::uint16_t>(generator() % numOfVariables);
    if (other != positive[0]) {
        (generator() % 3 == 0 ? negative : positive).push_back(other);
    }
    Ids initial;
    for (std::uint16_t v = 0; v < numOfVariables; ++v) {
        if (generator() % 3 == 0) {
            initial.push_back(v);
        }
    }
    return makeInstance(names, events, positive, negative, initial);
}

}  // namespace tempora::testing
