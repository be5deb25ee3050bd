#include "tempora/report/Probability.h"

#include <cmath>
#include <iomanip>
#include <sstream>

#include "tempora/util/ShortestDecimal.h"

namespace tempora::report {

namespace {

// The accuracy the text report promises: 1e-12 whenever the error bound is within it, as it is
// on the models this tool is for (so that the report reads the same on every machine); else
// the bound itself, rounded up to three digits.
std::string accuracyText(double errorBound) {
    constexpr double PROMISED = 1e-12;
    if (errorBound <= PROMISED) {
        return "1e-12";
    }
    const double unit = std::pow(10.0, std::floor(std::log10(errorBound)) - 2.0);
    std::ostringstream text;
    text << std::setprecision(3) << std::ceil(errorBound / unit) * unit;
    return text.str();
}

}  // namespace

std::string shortest(double value) { return shortestText(value); }

void writeProbabilityText(const ExactResult& result, std::optional<double> by, std::ostream& out) {
    out << "Probability that the goal is reached";
    if (by) {
        out << " by " << shortest(*by);
    }
    out << ": " << shortest(result.probability) << '\n';
    out << "Exact to within " << accuracyText(result.errorBound)
        << " (every event at a time point uniform on its interval, independently)\n";
}

}  // namespace tempora::report
