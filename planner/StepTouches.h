#pragma once

#include <cstdint>

#include "tempora/instance/RuleMasks.h"

namespace tempora::planner_detail {

// What the rules of an event, or of all events of a chain, read and write.
struct Touches {
    std::uint16_t reads = 0;
    std::uint16_t makeTrue = 0;
    std::uint16_t makeFalse = 0;

    void add(const RuleMasks& rule) {
        reads = static_cast<std::uint16_t>(reads | rule.prePositive | rule.preNegative);
        makeTrue = static_cast<std::uint16_t>(makeTrue | (rule.postPositive & ~rule.postNegative));
        makeFalse = static_cast<std::uint16_t>(makeFalse | rule.postNegative);
    }
    void add(const Touches& other) {
        reads = static_cast<std::uint16_t>(reads | other.reads);
        makeTrue = static_cast<std::uint16_t>(makeTrue | other.makeTrue);
        makeFalse = static_cast<std::uint16_t>(makeFalse | other.makeFalse);
    }
    std::uint16_t writes() const { return static_cast<std::uint16_t>(makeTrue | makeFalse); }

    // Whatever rules the two apply, in either order, they end in the same state.
    bool commutesWith(const Touches& other) const {
        return (reads & other.writes()) == 0 && (other.reads & writes()) == 0 && (makeTrue & other.makeFalse) == 0 &&
               (other.makeTrue & makeFalse) == 0;
    }
};

}  // namespace tempora::planner_detail
