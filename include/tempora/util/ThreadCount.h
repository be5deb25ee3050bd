#pragma once

// The number of threads a request for "as many as there are cores" stands for, shared by the
// counted runs and the exact sweep.

#include <algorithm>
#include <thread>

namespace tempora {

// The threads `threads` stands for: itself, or one a core for 0 (at least one).
inline unsigned resolveThreads(unsigned threads) {
    if (threads > 0) {
        return threads;
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace tempora
