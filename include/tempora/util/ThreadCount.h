#pragma once

// The number of threads a request for "as many as there are cores" stands for, shared by the
// counted runs and the exact sweep.

#include <algorithm>
#include <thread>

#include "tempora/util/WholeRange.h"

namespace tempora {

// The threads a caller may ask a search, a sweep or an estimate for; 0 stands for one a core.
inline constexpr WholeRange JOBS_RANGE{0, 1024};

// The threads `threads` stands for: itself, or one a core for 0 (at least one).
inline unsigned resolveThreads(unsigned threads) {
    if (threads > 0) {
        return threads;
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace tempora
