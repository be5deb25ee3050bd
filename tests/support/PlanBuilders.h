#pragma once

// Plans for the tests, built step by step, and the codes of what validate finds in them.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tempora/plan/Plan.h"
#include "tempora/util/Diagnostic.h"

namespace tempora::testing {

inline PlanStep step(std::uint32_t event, std::size_t rule, double time) {
    PlanStep s;
    s.event = EventId{event};
    s.rule = rule;
    s.time = time;
    return s;
}

inline Plan planOfSteps(std::vector<PlanStep> steps) {
    Plan plan;
    plan.steps = std::move(steps);
    return plan;
}

// The codes of the findings of one severity, as a multiset so that repeats count.
inline std::multiset<std::string> codesOf(const std::vector<Diagnostic>& findings, Severity severity) {
    std::multiset<std::string> codes;
    for (const Diagnostic& finding : findings) {
        if (finding.severity == severity) {
            codes.insert(std::string(codeText(finding.code)));
        }
    }
    return codes;
}

}  // namespace tempora::testing
