#pragma once

// The frame every search of the planner runs in: the interval check before it, the node
// limit, the progress reports, the stop flag and the threads it may use. A search looks at
// the frame every few thousand expansions (look), at least every tenth of a second; the frame
// then calls onProgress once per SearchLimits::progressInterval and tells whether the stop
// flag asks the search to end. The memory it reports is what the process holds resident:
// now, in a progress report, and at its peak, which the system keeps, at the end. Pages the
// search reserved but never wrote are not counted, what the process held before the search is.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ostream>
#include <thread>

#include "AvailableMemory.h"
#include "tempora/instance/TemporalInstance.h"
#include "tempora/planner/SearchPlan.h"
#include "tempora/util/Output.h"

namespace tempora::planner_detail {

// Expansions between two looks at the frame: far fewer than a tenth of a second takes.
constexpr std::uint64_t LOOK_EXPANSIONS = std::uint64_t{1} << 10;

// One line on `out` for each event whose interval the search cannot take (one that does not
// begin before it ends; with IntervalPoints::fixedTimes one that ends before it begins), then
// "No solution found!", and false, when one is; true, writing nothing, otherwise.
inline bool intervalsAllowSearch(const TemporalInstance& instance, std::ostream& out,
                                 IntervalPoints points = IntervalPoints::refused) {
    if (instance.checkTimeIntervals(out, points)) {
        return true;
    }
    out << "No solution found!";
    endLine(out);
    return false;
}

class SearchFrame {
public:
    SearchFrame(const SearchLimits& limits, std::chrono::steady_clock::time_point start)
        : limits_(limits), start_(start), last_(start) {}

    const SearchLimits& limits() const { return limits_; }
    std::chrono::steady_clock::time_point start() const { return start_; }

    // The search may store one more node after `stored`.
    bool roomForMore(std::uint64_t stored) const { return stored < limits_.maxStoredNodes; }

    bool stopRequested() const { return limits_.stop != nullptr && limits_.stop->load(std::memory_order_relaxed); }

    // Reports progress when the interval has passed; true when the search must stop.
    bool look(std::uint64_t nodesStored) {
        const auto now = limits_.onProgress ? std::chrono::steady_clock::now() : last_;
        if (limits_.onProgress && now - last_ >= limits_.progressInterval) {
            last_ = now;
            SearchProgress progress;
            progress.nodesStored = nodesStored;
            progress.seconds = std::chrono::duration<double>(now - start_).count();
            progress.nodesPerSecond =
                progress.seconds > 0.0 ? static_cast<double>(nodesStored) / progress.seconds : 0.0;
            progress.bytesHeld = residentBytes();
            limits_.onProgress(progress);
        }
        return stopRequested();
    }

    // The most the process has held resident at once, the search included.
    static std::uint64_t peakBytesHeld() { return peakResidentBytes(); }

    double seconds() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count(); }

    // The threads the exploration by layers may use: jobs, or one a core for 0.
    unsigned threads() const { return threadsFor(limits_.jobs); }
    static unsigned threadsFor(unsigned jobs) {
        if (jobs != 0) {
            return jobs;
        }
        const unsigned cores = std::thread::hardware_concurrency();
        return cores == 0 ? 1 : cores;
    }

private:
    const SearchLimits& limits_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_;
};

}  // namespace tempora::planner_detail
