#pragma once

// One level's step within a segment of the exact sweep. Within a segment the states of level
// m (m of the open events occurred) lead to level m + 1 only: a state stops (no further event
// of the segment), or one of its pending events occurs next. A level is a list of states in
// ascending key order. The next level is made by walking, for every open event j, the states
// without j in order (their sets plus j ascend): every state of the next level is summed in
// one place, from its terms in a fixed order, and ranges of the next level's sets can be made
// apart, on any thread, with the same result.

#include <array>
#include <cstdint>
#include <vector>

#include "ExactMass.h"
#include "ExactModel.h"
#include "SegmentChances.h"

namespace tempora::detail {

// What every part of a segment's steps reads.
struct SegmentContext {
    const ExactModel& model;
    const SegmentChances& chances;
    std::uint64_t openSlots = 0;
    std::uint64_t endingSlots = 0;  // open events whose interval ends at the segment's end
    const std::array<std::uint32_t, MAX_OPEN_EVENTS>& slotEvent;  // the event of every open slot
};

// How the coefficients of one level lead to those of the next: coefficient c of a state of
// this level stands for kLow + c of the segment's events (its mass times (kLow + c)!), and
// becomes coefficient shift + c of a successor, times the event's fall. A successor's first
// `shift` coefficients are 0, but for the states of the segment's start at the next level,
// whose mass is coefficient 0 (then shift is kLow + 1).
struct LevelShape {
    unsigned width = 1;
    unsigned kLow = 0;
    unsigned shift = 1;
    unsigned nextWidth = 2;
};

// The states of a level with one set of occurred events: run r begins at starts[r].
struct Runs {
    std::vector<std::uint64_t> occurred;
    std::vector<std::size_t> starts;  // and the size of the level, after the last

    void build(const StateList& level);
};

// A term of a state of the next level: a state of the segment's start, or a state of this
// level with the event that leads on.
struct Term {
    std::uint16_t variables = 0;  // reached
    std::uint32_t source = 0;
    std::uint32_t slot = 0;  // the event's slot, or STARTING
};
inline constexpr std::uint32_t STARTING = 0xFFFFFFFFu;

// A thread's scratch for the steps.
struct StepScratch {
    static constexpr std::uint32_t NO_GROUP = 0xFFFFFFFFu;

    CompletionCache completions;
    std::vector<Term> terms;
    std::vector<Term> grouped;
    std::vector<std::uint32_t> groupOf = std::vector<std::uint32_t>(std::size_t{1} << 16, NO_GROUP);
    std::vector<std::uint16_t> groups;
    std::vector<std::uint32_t> groupStart;
    std::vector<const long double*> rows;
    std::vector<long double> falls;
};

// The states of from[begin, end) that stop in the segment, at its end: their masses summed
// over k, times the chance that every pending event falls later; the bits of the events
// ending there go (their keys keep their order).
void stopRange(const SegmentContext& context, const StateList& from, const LevelShape& shape, std::size_t begin,
               std::size_t end, StateList& out);

// The states of the next level whose sets of occurred events lie in [low, high), in
// ascending key order, from `from` (whose runs are `runs`) and from `starting`, the states of
// the segment's start at the next level. Mass whose state reaches a goal after the event
// goes to `reached` instead; mass whose state meets an avoided condition goes nowhere.
void advanceRange(const SegmentContext& context, const Runs& runs, const StateList& from, const StateList& starting,
                  const LevelShape& shape, std::uint64_t low, std::uint64_t high, StepScratch& scratch, StateList& out,
                  GoalMass& reached);

}  // namespace tempora::detail
