#pragma once

// Instances that tests write as description text.

#include <gtest/gtest.h>

#include <string>

#include "tempora/instance/TemporalInstance.h"

namespace tempora::testing {

// The instance that `description` describes; a text the reader does not load fails the test.
inline TemporalInstance loadText(const std::string& description) {
    TemporalInstance instance;
    EXPECT_TRUE(instance.load(LoadSource::text(description)).loaded);
    return instance;
}

// Two events: the first sets x, the second sets the goal g only after it; `first` and `second`
// are their bounds as written after "between" ("1 and 2").
inline std::string twoStepsDescription(const std::string& first, const std::string& second) {
    return "Variables: x, g\nGoal: g\nEvent first happens between " + first +
           "\nthen x\nEvent second happens between " + second + "\nIf x\nthen g\n";
}

}  // namespace tempora::testing
