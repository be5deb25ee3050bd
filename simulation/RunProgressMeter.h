#pragma once

// Counts the runs played, on any number of threads, and calls the report's callback once an
// interval has passed: the thread that finds the interval over reports, the others go on.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

#include "tempora/simulation/RunProgress.h"

namespace tempora::detail {

class RunProgressMeter {
public:
    RunProgressMeter(const RunProgressReport& report, std::uint64_t runs)
        : report(report), runs(runs), start(std::chrono::steady_clock::now()) {
        nextReport.store((start + report.interval).time_since_epoch().count(), std::memory_order_relaxed);
    }

    // `count` more runs were played.
    void played(std::uint64_t count) {
        if (!report.onProgress) {
            return;
        }
        const std::uint64_t total = runsPlayed.fetch_add(count, std::memory_order_relaxed) + count;
        const auto now = std::chrono::steady_clock::now();
        if (now.time_since_epoch().count() < nextReport.load(std::memory_order_relaxed)) {
            return;
        }
        const std::unique_lock<std::mutex> lock(reporting, std::try_to_lock);
        if (!lock.owns_lock() || now.time_since_epoch().count() < nextReport.load(std::memory_order_relaxed)) {
            return;
        }
        nextReport.store((now + report.interval).time_since_epoch().count(), std::memory_order_relaxed);
        const double seconds = std::chrono::duration<double>(now - start).count();
        const double rate = seconds > 0.0 ? static_cast<double>(total) / seconds : 0.0;
        const std::uint64_t left = total < runs ? runs - total : 0;
        report.onProgress(RunProgress{total, runs, seconds, rate, rate > 0.0 ? static_cast<double>(left) / rate : 0.0});
    }

private:
    const RunProgressReport& report;
    std::uint64_t runs;
    std::chrono::steady_clock::time_point start;
    std::atomic<std::uint64_t> runsPlayed{0};
    std::atomic<std::chrono::steady_clock::rep> nextReport{0};
    std::mutex reporting;
};

}  // namespace tempora::detail
