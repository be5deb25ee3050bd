#include "tempora/plan/TimeStamps.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace tempora {

double minimalTimeStep(const TemporalInstance& instance) {
    std::vector<double> timePointVect;
    timePointVect.reserve(instance.vectOfEvents.size() * 2);
    for (const Event& event : instance.vectOfEvents) {
        timePointVect.push_back(event.earliestTimePoint);
        timePointVect.push_back(event.latestTimePoint);
    }
    std::sort(timePointVect.begin(), timePointVect.end());

    // The smallest positive difference of neighbours; none (no events, or all ends equal)
    // gives a step of 0.
    double gap = 0.0;
    bool gapFound = false;
    for (std::size_t i = 1; i < timePointVect.size(); ++i) {
        const double difference = timePointVect[i] - timePointVect[i - 1];
        if (difference > 0.0 && (!gapFound || difference < gap)) {
            gap = difference;
            gapFound = true;
        }
    }
    if (!gapFound) {
        return 0.0;
    }

    // 10 to the power of the number of decimal digits of the number of events.
    double scale = 1.0;
    for (std::size_t count = instance.vectOfEvents.size(); count > 0; count /= 10) {
        scale *= 10.0;
    }
    return gap / scale;
}

std::optional<double> earliestStepTime(const Event& event, double previous, double timeStep) {
    // Where the time step is below half an ulp of `previous` the sum rounds back to it: the
    // next number after it is then the earliest that lies after it.
    const double after = previous + timeStep > previous
                             ? previous + timeStep
                             : std::nextafter(previous, std::numeric_limits<double>::infinity());
    const double time =
        previous == NO_EARLIER_STEP ? event.earliestTimePoint : std::max(event.earliestTimePoint, after);
    if (!(time <= event.latestTimePoint) || !(time > previous)) {
        return std::nullopt;
    }
    return time;
}

bool stampEarliestTimes(const TemporalInstance& instance, Plan& plan) {
    const double timeStep = minimalTimeStep(instance);
    double previous = NO_EARLIER_STEP;
    for (PlanStep& step : plan.steps) {
        if (!instance.hasEvent(step.event)) {
            return false;
        }
        const std::optional<double> time = earliestStepTime(instance.event(step.event), previous, timeStep);
        if (!time) {
            return false;
        }
        step.time = *time;
        previous = *time;
    }
    return true;
}

}  // namespace tempora
