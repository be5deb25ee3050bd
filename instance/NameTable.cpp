#include "NameTable.h"

#include <functional>

namespace tempora::detail {

namespace {

constexpr std::uint64_t INDEX_BITS = 0xFFFFFFFFu;

// A slot's high half: the high half of the name's hash, so that names that share a slot's
// neighbourhood are told apart without reading their bytes.
std::uint64_t tagOf(std::size_t hash) { return static_cast<std::uint64_t>(hash) & ~INDEX_BITS; }

std::size_t hashOf(std::string_view name) { return std::hash<std::string_view>()(name); }

// Names are short: a plain loop beats a call to compare them.
bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (a[k] != b[k]) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string_view NameTable::nameAt(std::size_t index) const {
    const std::size_t begin = index == 0 ? 0 : ends[index - 1];
    return std::string_view(text).substr(begin, ends[index] - begin);
}

std::size_t NameTable::slotOf(std::string_view name, std::size_t hash) const {
    const std::size_t mask = slots.size() - 1;
    const std::uint64_t tag = tagOf(hash);
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const std::uint64_t entry = slots[slot];
        if (entry == 0 || ((entry & ~INDEX_BITS) == tag && sameName(nameAt((entry & INDEX_BITS) - 1), name))) {
            return slot;
        }
    }
}

void NameTable::grow(std::size_t atLeast) {
    std::size_t count = slots.empty() ? 64 : slots.size() * 2;
    while (count < atLeast) {
        count *= 2;
    }
    slots.assign(count, 0);
    for (std::size_t index = 0; index < ends.size(); ++index) {
        const std::string_view name = nameAt(index);
        const std::size_t hash = hashOf(name);
        slots[slotOf(name, hash)] = tagOf(hash) | (index + 1);
    }
}

void NameTable::reserve(std::size_t count) {
    ends.reserve(count);
    if (2 * count > slots.size()) {
        grow(2 * count);
    }
}

std::optional<std::size_t> NameTable::find(std::string_view name) const {
    if (slots.empty()) {
        return std::nullopt;
    }
    const std::uint64_t entry = slots[slotOf(name, hashOf(name))];
    if (entry == 0) {
        return std::nullopt;
    }
    return static_cast<std::size_t>((entry & INDEX_BITS) - 1);
}

std::pair<std::size_t, bool> NameTable::insert(std::string_view name) {
    // At most half the slots are taken, so that a search ends soon at an empty one.
    if (2 * (ends.size() + 1) > slots.size()) {
        grow(0);
    }
    const std::size_t hash = hashOf(name);
    const std::size_t slot = slotOf(name, hash);
    if (slots[slot] != 0) {
        return {static_cast<std::size_t>((slots[slot] & INDEX_BITS) - 1), false};
    }
    text.append(name);
    ends.push_back(text.size());
    slots[slot] = tagOf(hash) | ends.size();
    return {ends.size() - 1, true};
}

}  // namespace tempora::detail
