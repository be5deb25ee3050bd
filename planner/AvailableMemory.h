#pragma once

// The memory a search may plan for and the memory the process holds: the default node limits
// of the searches keep the process, what it held before the search included, within half of
// what was available to it, and the searches report what the process really holds.

#include <cstdint>
#include <fstream>

#include "tempora/util/SystemMemory.h"

#if __has_include(<unistd.h>)
#include <unistd.h>
#endif
#if __has_include(<sys/resource.h>)
#include <sys/resource.h>
#endif

namespace tempora::planner_detail {

// Bytes of memory available to a new allocation (see probeAvailableMemory).
inline std::uint64_t availableMemoryBytes() { return probeAvailableMemory(); }

// Bytes the process holds in memory now (its resident pages, /proc/self/statm); 0 where the
// system does not tell.
inline std::uint64_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    std::uint64_t resident = 0;
    if (!(statm >> pages >> resident)) {
        return 0;
    }
#if __has_include(<unistd.h>) && defined(_SC_PAGESIZE)
    const long pageSize = sysconf(_SC_PAGESIZE);
    return resident * static_cast<std::uint64_t>(pageSize > 0 ? pageSize : 4096);
#else
    return resident * 4096;
#endif
}

// The most the process has held in memory at once so far (its peak resident set, which the
// system keeps: getrusage's ru_maxrss); what it holds now where the system does not tell.
inline std::uint64_t peakResidentBytes() {
#if __has_include(<sys/resource.h>) && defined(__linux__)
    struct rusage usage {};
    if (getrusage(RUSAGE_SELF, &usage) == 0 && usage.ru_maxrss > 0) {
        return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;  // kilobytes on Linux
    }
#endif
    return residentBytes();
}

// The bytes a search may take so that the process holds at most half of what was available
// to it, counting what it holds already as available to it too.
inline std::uint64_t searchBudgetBytes() {
    const std::uint64_t held = residentBytes();
    const std::uint64_t half = (availableMemoryBytes() + held) / 2;
    return half > held ? half - held : 0;
}

}  // namespace tempora::planner_detail
