#pragma once

// The text report of the exact probability, and the numbers it and the points' CSV write.

#include <optional>
#include <ostream>
#include <string>

#include "tempora/exact/ExactProbability.h"

namespace tempora::report {

// The shortest text that reads back as the same double, as the JSON documents write numbers
// (util's shortestText).
std::string shortest(double value);

// "Probability that the goal is reached [by T]: P" and the accuracy guaranteed.
void writeProbabilityText(const ExactResult& result, std::optional<double> by, std::ostream& out);

}  // namespace tempora::report
