#pragma once

// The sweep of the exact probability over the segments of the time axis (the method is told
// in tempora/exact/ExactProbability.h).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "ExactModel.h"
#include "tempora/exact/ExactProbability.h"

namespace tempora::detail {

struct SweepSettings {
    std::uint64_t maxStates = NO_STATE_LIMIT;
    std::function<void(const ExactProgress&)> onProgress;
    std::chrono::steady_clock::duration progressInterval = std::chrono::seconds(1);
    unsigned threads = 1;  // resolved: at least one
    // Boundaries after this time point are not reached.
    double stopTime = std::numeric_limits<double>::infinity();
    // When set and read true, the sweep ends with SweepOutcome::stopped (ExactRequest::stop).
    const std::atomic<bool>* stop = nullptr;
};

// The probability that the goal has been reached, rounded to double, and its error bound.
struct SweepValue {
    double probability = 0.0;
    double errorBound = 0.0;
};

struct SweepOutcome {
    bool limitReached = false;
    bool stopped = false;               // settings.stop was read true; the values are those reached so far
    SweepValue reached;                 // by the last boundary reached
    std::vector<double> recordedTimes;  // the recorded boundaries reached, ascending
    std::vector<SweepValue> recorded;   // the value at each
    ExactWork work;                     // seconds are the caller's to fill
};

// Sweeps the boundaries (from makeBoundaries) up to settings.stopTime.
SweepOutcome runSweep(const ExactModel& model, const std::vector<SweepBoundary>& boundaries,
                      const SweepSettings& settings);

}  // namespace tempora::detail
