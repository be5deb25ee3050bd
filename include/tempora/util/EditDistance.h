#pragma once

// How far apart two words are, for "did you mean" suggestions.

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <vector>

namespace tempora {

// The fewest single-byte edits (insert, delete, replace, or swap of two neighbours) that turn
// `a` into `b` (the optimal string alignment distance). Quadratic in time, linear in memory.
inline std::size_t editDistance(std::string_view a, std::string_view b) {
    // Three rows: the one two above (for swaps), the one above and the current one.
    std::vector<std::size_t> twoAbove(b.size() + 1);
    std::vector<std::size_t> above(b.size() + 1);
    std::vector<std::size_t> current(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        above[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            current[j] = std::min({above[j] + 1, current[j - 1] + 1, above[j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                current[j] = std::min(current[j], twoAbove[j - 2] + 1);
            }
        }
        std::swap(twoAbove, above);
        std::swap(above, current);
    }
    return above[b.size()];
}

}  // namespace tempora
