#pragma once

// How much memory a long computation may count on, for the limits that stop it before the
// machine runs out rather than after.

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#if __has_include(<unistd.h>)
#include <unistd.h>
#endif

namespace tempora {

// Bytes of memory available to a new allocation: MemAvailable of /proc/meminfo, else the
// free physical pages, else 1 GiB.
inline std::uint64_t probeAvailableMemory() {
    std::ifstream meminfo("/proc/meminfo");
    std::string line;
    while (std::getline(meminfo, line)) {
        std::istringstream fields(line);
        std::string name;
        std::uint64_t kibibytes = 0;
        if (fields >> name >> kibibytes && name == "MemAvailable:") {
            return kibibytes * 1024;
        }
    }
#if __has_include(<unistd.h>) && defined(_SC_AVPHYS_PAGES) && defined(_SC_PAGESIZE)
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0) {
        return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
    }
#endif
    return std::uint64_t{1} << 30;
}

}  // namespace tempora
