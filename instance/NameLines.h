#pragma once

// The line on which each event name of a load first stands, for the finding of a name used
// twice. A description may hold hundreds of thousands of events: the names share one text
// and an open-addressing table of their indices, a third of the room of a map of strings.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tempora::detail {

class NameLines {
public:
    // The line `name` was noted on before, or nothing after noting it on `line`.
    std::optional<int> firstLineOrNote(std::string_view name, int line);
    // Room for `count` names, taken at once.
    void reserve(std::size_t count);

private:
    std::string_view nameAt(std::size_t index) const;
    // The slot of `name` (of hash `hash`): the one that holds it, or the empty one where it
    // belongs.
    std::size_t slotOf(std::string_view name, std::size_t hash) const;
    // Twice the slots (at least `atLeast`), the names placed again.
    void grow(std::size_t atLeast);

    std::string text;
    // Where each name ends in `text` (it starts where the one before ends), and its line.
    std::vector<std::size_t> ends;
    std::vector<int> lines;
    // 0 for an empty slot, else one more than a name's index in the low 32 bits (a name takes
    // an Event line of its own, so there are fewer) and the high half of its hash above them;
    // the count of slots is a power of two.
    std::vector<std::uint64_t> slots;
};

}  // namespace tempora::detail
