#pragma once

// A range of whole numbers a setting takes, both ends included, kept where the setting is
// defined so that every front end checks the same bounds.

namespace tempora {

struct WholeRange {
    long long low;
    long long high;

    constexpr bool holds(long long value) const { return low <= value && value <= high; }
};

// The threads a caller may ask a search, a sweep or an estimate for; 0 means one a core.
inline constexpr WholeRange JOBS_RANGE{0, 1024};

}  // namespace tempora
