#pragma once

// Ids of different things (events, chains) as distinct types: an event id cannot be passed
// where a chain id is wanted, nor made from a count by accident. Each is a 32-bit index.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <ostream>

namespace tempora {

template <class Tag>
class Id {
public:
    constexpr Id() = default;
    constexpr explicit Id(std::uint32_t value) : raw(value) {}

    constexpr std::uint32_t value() const { return raw; }
    // The position of the thing in the vector that holds it.
    constexpr std::size_t index() const { return raw; }

    friend constexpr auto operator<=>(Id, Id) = default;  // NOLINT(modernize-use-nullptr): no pointer here
    friend std::ostream& operator<<(std::ostream& out, Id id) { return out << id.raw; }

private:
    std::uint32_t raw = 0;
};

}  // namespace tempora
