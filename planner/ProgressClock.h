#pragma once

// A search's progress report, about once per SearchLimits::progressInterval: every search
// checks the clock every few thousand nodes, and the clock calls onProgress when the interval
// has passed.

#include <chrono>
#include <cstdint>

#include "tempora/planner/SearchPlan.h"

namespace tempora::planner_detail {

class ProgressClock {
public:
    ProgressClock(const SearchLimits& limits, std::chrono::steady_clock::time_point start)
        : limits_(limits), start_(start), last_(start) {}

    void check(std::uint64_t nodesStored, std::uint64_t bytesHeld) {
        if (!limits_.onProgress) {
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now - last_ < limits_.progressInterval) {
            return;
        }
        last_ = now;
        SearchProgress progress;
        progress.nodesStored = nodesStored;
        progress.seconds = std::chrono::duration<double>(now - start_).count();
        progress.nodesPerSecond = progress.seconds > 0.0 ? static_cast<double>(nodesStored) / progress.seconds : 0.0;
        progress.bytesHeld = bytesHeld;
        limits_.onProgress(progress);
    }

private:
    const SearchLimits& limits_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_;
};

}  // namespace tempora::planner_detail
