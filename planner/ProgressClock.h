#pragma once

// A search's progress report, about once per SearchLimits::progressInterval: every search
// checks the clock every few thousand nodes, and the clock calls onProgress when the interval
// has passed. The same check reads SearchLimits::stop: a search ends with
// SearchOutcome::stopped when check returns true.

#include <chrono>
#include <cstdint>

#include "tempora/planner/SearchPlan.h"

namespace tempora::planner_detail {

class ProgressClock {
public:
    ProgressClock(const SearchLimits& limits, std::chrono::steady_clock::time_point start)
        : limits_(limits), start_(start), last_(start) {}

    // True when the search is asked to stop.
    [[nodiscard]] bool check(std::uint64_t nodesStored, std::uint64_t bytesHeld) {
        if (limits_.stop != nullptr && limits_.stop->load(std::memory_order_relaxed)) {
            return true;
        }
        if (!limits_.onProgress) {
            return false;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now - last_ < limits_.progressInterval) {
            return false;
        }
        last_ = now;
        SearchProgress progress;
        progress.nodesStored = nodesStored;
        progress.seconds = std::chrono::duration<double>(now - start_).count();
        progress.nodesPerSecond = progress.seconds > 0.0 ? static_cast<double>(nodesStored) / progress.seconds : 0.0;
        progress.bytesHeld = bytesHeld;
        limits_.onProgress(progress);
        return false;
    }

private:
    const SearchLimits& limits_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_;
};

}  // namespace tempora::planner_detail
