#pragma once

// What the benchmarks share when they build their instances.

#include <string>

namespace tempora::bench {

// A prefix and a number; appended rather than added, which GCC 12 misreads (-Wrestrict) in
// optimized builds.
inline std::string numbered(const char* prefix, long number) {
    std::string text(prefix);
    text += std::to_string(number);
    return text;
}

}  // namespace tempora::bench
