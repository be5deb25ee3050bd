#pragma once

// What a long count of runs tells its progress callback, and the callback an estimate and a
// curve take.

#include <chrono>
#include <cstdint>
#include <functional>

namespace tempora {

struct RunProgress {
    std::uint64_t runsPlayed = 0;  // the runs played so far, whichever thread played them
    std::uint64_t runs = 0;        // the runs asked for; with a sequential test, the most it may take
    double seconds = 0.0;          // since the runs began
    double runsPerSecond = 0.0;
    double secondsLeft = 0.0;  // the runs left at the rate so far
};

// Called about once per interval while the runs go on (the played runs are counted every
// 1024 runs of a thread, so a short count never calls it), from one thread at a time.
struct RunProgressReport {
    std::function<void(const RunProgress&)> onProgress;
    std::chrono::steady_clock::duration interval = std::chrono::seconds(1);
};

}  // namespace tempora
