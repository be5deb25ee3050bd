#pragma once

// Names and their indices, dense in the order in which they were added, for the many lookups
// of a load: the ids of variable names, the first lines of event names. A description may
// hold hundreds of thousands of events: the names share one text, and an open-addressing
// table of their indices finds them, in a third of the room of a map of strings.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tempora::detail {

class NameTable {
public:
    // The index of `name`, if it was added.
    std::optional<std::size_t> find(std::string_view name) const;
    // The index of `name`, and whether this call added it (with the next index).
    std::pair<std::size_t, bool> insert(std::string_view name);
    std::size_t size() const { return ends.size(); }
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
    // Where each name ends in `text`; it starts where the one before ends.
    std::vector<std::size_t> ends;
    // 0 for an empty slot, else one more than a name's index in the low 32 bits (a name takes a
    // line of its own, so there are fewer) and the high half of its hash above them; the count
    // of slots is a power of two, at least twice the names.
    std::vector<std::uint64_t> slots;
};

}  // namespace tempora::detail
