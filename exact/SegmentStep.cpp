#include "SegmentStep.h"

#include <algorithm>
#include <bit>

namespace tempora::detail {

namespace {

constexpr std::uint64_t DONE = ~std::uint64_t{0};

// For every open event j, the runs of `from` without j, in order: the sets they lead to with
// j ascend. Limited to the sets below `high`.
class Cursors {
public:
    Cursors(const Runs& runs, std::uint64_t openSlots, std::uint64_t low, std::uint64_t high) : runs(runs), high(high) {
        for (std::uint64_t bits = openSlots; bits != 0; bits &= bits - 1) {
            Cursor& cursor = cursors[count++];
            cursor.bit = bits & (~bits + 1);
            cursor.slot = static_cast<unsigned>(std::countr_zero(bits));
            // The first set without j whose union with j is not below low.
            const std::uint64_t first = (low & cursor.bit) != 0 ? low : ((low | cursor.bit) & ~(cursor.bit - 1));
            cursor.run = static_cast<std::size_t>(
                std::lower_bound(runs.occurred.begin(), runs.occurred.end(), first & ~cursor.bit) -
                runs.occurred.begin());
            settle(cursor);
        }
    }

    // The smallest set a cursor leads to, or `bound` if it is smaller.
    std::uint64_t lowest(std::uint64_t bound) const {
        for (unsigned c = 0; c < count; ++c) {
            bound = std::min(bound, cursors[c].target);
        }
        return bound;
    }

    // Calls visit(slot, begin, end) for every cursor at `target`, in ascending slot order,
    // with the run of states it brings, and moves it on.
    template <class Visit>
    void take(std::uint64_t target, const Visit& visit) {
        for (unsigned c = 0; c < count; ++c) {
            Cursor& cursor = cursors[c];
            if (cursor.target == target) {
                visit(cursor.slot, runs.starts[cursor.run], runs.starts[cursor.run + 1]);
                ++cursor.run;
                settle(cursor);
            }
        }
    }

private:
    struct Cursor {
        std::uint64_t bit = 0;
        unsigned slot = 0;
        std::size_t run = 0;
        std::uint64_t target = DONE;
    };

    void settle(Cursor& cursor) const {
        const std::size_t numOfRuns = runs.occurred.size();
        while (cursor.run < numOfRuns && (runs.occurred[cursor.run] & cursor.bit) != 0) {
            ++cursor.run;
        }
        cursor.target = cursor.run < numOfRuns ? runs.occurred[cursor.run] | cursor.bit : DONE;
        if (cursor.target >= high) {
            cursor.target = DONE;
        }
    }

    const Runs& runs;
    std::uint64_t high;
    std::array<Cursor, MAX_OPEN_EVENTS> cursors;
    unsigned count = 0;
};

// The mass of state i of `from` after the event of `slot` brings the goal: its masses over k,
// each weighted by the completion of the segment's events still pending, times the fall.
void leaveForGoal(const SegmentContext& context, const StateList& from, std::size_t i, const LevelShape& shape,
                  unsigned slot, std::uint64_t pending, StepScratch& scratch, GoalMass& reached) {
    const long double* coefficients = from.coefficientsOf(i);
    long double mass = 0.0L;
    std::uint32_t most = 0;
    for (unsigned c = 0; c < shape.width; ++c) {
        if (coefficients[c] != 0.0L) {
            const Completion rest = scratch.completions.completion(shape.kLow + c + 1, pending);
            mass += coefficients[c] * rest.chance;
            most = std::max(most, rest.roundings);
        }
    }
    mass *= context.chances.fall[slot];
    // A term: the coefficient's, the completion's and the product; the sum; the fall's product.
    reached.add(mass, plusRoundings(from.roundings[i], std::uint64_t{most} + 1 + (shape.width - 1) + STEP_ROUNDINGS));
}

// Puts the terms in scratch.grouped by the variables they reach, ascending, each group in the
// terms' order (a counting sort), and gives the groups' variables in scratch.groups.
void groupTerms(StepScratch& scratch) {
    std::vector<std::uint32_t>& groupOf = scratch.groupOf;
    std::vector<std::uint16_t>& groups = scratch.groups;
    groups.clear();
    for (const Term& term : scratch.terms) {
        if (groupOf[term.variables] == StepScratch::NO_GROUP) {
            groupOf[term.variables] = 0;
            groups.push_back(term.variables);
        }
    }
    std::sort(groups.begin(), groups.end());
    std::vector<std::uint32_t>& start = scratch.groupStart;
    start.assign(groups.size() + 1, 0);
    for (std::uint32_t g = 0; g < groups.size(); ++g) {
        groupOf[groups[g]] = g;
    }
    for (const Term& term : scratch.terms) {
        ++start[groupOf[term.variables] + 1];
    }
    for (std::size_t g = 1; g <= groups.size(); ++g) {
        start[g] += start[g - 1];
    }
    scratch.grouped.resize(scratch.terms.size());
    for (const Term& term : scratch.terms) {
        scratch.grouped[start[groupOf[term.variables]]++] = term;
    }
    for (const std::uint16_t variables : groups) {
        groupOf[variables] = StepScratch::NO_GROUP;
    }
}

// into[shift + c] = the sum over the rows, in order, of fall times row[c], four coefficients
// at a time: their sums do not wait on each other.
void sumRows(const std::vector<const long double*>& rows, const std::vector<long double>& falls,
             const LevelShape& shape, long double* into) {
    const std::size_t count = rows.size();
    unsigned c = 0;
    for (; c + 3 < shape.width; c += 4) {
        long double sums[4] = {0.0L, 0.0L, 0.0L, 0.0L};
        for (std::size_t t = 0; t < count; ++t) {
            const long double fall = falls[t];
            const long double* row = rows[t] + c;
            sums[0] += fall * row[0];
            sums[1] += fall * row[1];
            sums[2] += fall * row[2];
            sums[3] += fall * row[3];
        }
        std::copy(sums, sums + 4, into + shape.shift + c);
    }
    for (; c < shape.width; ++c) {
        long double sum = 0.0L;
        for (std::size_t t = 0; t < count; ++t) {
            sum += falls[t] * rows[t][c];
        }
        into[shape.shift + c] = sum;
    }
}

// Appends the states of one set of occurred events, `target`, from the terms in scratch.
void sumTerms(const SegmentContext& context, const StateList& from, const StateList& starting, const LevelShape& shape,
              std::uint64_t target, StepScratch& scratch, StateList& out) {
    groupTerms(scratch);
    const std::vector<Term>& grouped = scratch.grouped;
    std::size_t first = 0;
    for (const std::uint16_t variables : scratch.groups) {
        std::size_t last = first;
        while (last < grouped.size() && grouped[last].variables == variables) {
            ++last;
        }
        long double* into = out.append(keyOf(target, variables), 0);
        std::fill(into, into + shape.nextWidth, 0.0L);
        std::uint32_t roundings = 0;
        if (grouped[first].slot == STARTING) {
            // At most one: the states of the segment's start are told apart by their keys.
            into[0] = starting.coefficientsOf(grouped[first].source)[0];
            roundings = starting.roundings[grouped[first].source];
            ++first;
        }
        if (first < last) {
            scratch.rows.clear();
            scratch.falls.clear();
            // Summed in order: each sum takes one rounding more than the larger count.
            std::uint32_t summed = 0;
            for (std::size_t t = first; t < last; ++t) {
                scratch.rows.push_back(from.coefficientsOf(grouped[t].source));
                scratch.falls.push_back(context.chances.fall[grouped[t].slot]);
                const std::uint32_t term = plusRoundings(from.roundings[grouped[t].source], STEP_ROUNDINGS);
                summed = t == first ? term : plusRoundings(std::max(summed, term), 1);
            }
            roundings = std::max(roundings, summed);
            sumRows(scratch.rows, scratch.falls, shape, into);
        }
        out.roundings.back() = roundings;
        first = last;
    }
}

}  // namespace

void Runs::build(const StateList& level) {
    occurred.clear();
    starts.clear();
    for (std::size_t i = 0; i < level.size(); ++i) {
        const std::uint64_t set = occurredOf(level.keys[i]);
        if (occurred.empty() || occurred.back() != set) {
            occurred.push_back(set);
            starts.push_back(i);
        }
    }
    starts.push_back(level.size());
}

void stopRange(const SegmentContext& context, const StateList& from, const LevelShape& shape, std::size_t begin,
               std::size_t end, StateList& out) {
    const std::uint64_t keep = ~(context.endingSlots << MASK_SHIFT);
    for (std::size_t i = begin; i < end; ++i) {
        const std::uint64_t pending = context.openSlots & ~occurredOf(from.keys[i]);
        // None of the events ending at the segment's end can fall later.
        if ((pending & context.endingSlots) != 0) {
            continue;
        }
        const long double* coefficients = from.coefficientsOf(i);
        long double mass = 0.0L;
        for (unsigned c = 0; c < shape.width; ++c) {
            mass += coefficients[c] * INVERSE_FACTORIALS[shape.kLow + c];
        }
        std::uint64_t factors = 0;
        for (std::uint64_t bits = pending; bits != 0; bits &= bits - 1) {
            mass *= context.chances.stay[static_cast<std::size_t>(std::countr_zero(bits))];
            ++factors;
        }
        // A term: the coefficient's, 1 / k!'s and the product; the sum; the chances.
        const std::uint64_t roundings =
            (shape.kLow + shape.width - 1) + 1 + (shape.width - 1) + factors * (STAY_ROUNDINGS + 1);
        *out.append(from.keys[i] & keep, plusRoundings(from.roundings[i], roundings)) = mass;
    }
}

void advanceRange(const SegmentContext& context, const Runs& runs, const StateList& from, const StateList& starting,
                  const LevelShape& shape, std::uint64_t low, std::uint64_t high, StepScratch& scratch, StateList& out,
                  GoalMass& reached) {
    // For every set T in [low, high), ascending: the states of the segment's start with T,
    // then for every open event j of T, ascending, the states of T - {j} after j.
    Cursors cursors(runs, context.openSlots, low, high);
    std::size_t startAt = starting.lowerBound(keyOf(low, 0));
    for (;;) {
        std::uint64_t next = startAt < starting.size() ? occurredOf(starting.keys[startAt]) : DONE;
        const std::uint64_t target = cursors.lowest(next < high ? next : DONE);
        if (target == DONE) {
            return;
        }
        scratch.terms.clear();
        for (; startAt < starting.size() && occurredOf(starting.keys[startAt]) == target; ++startAt) {
            scratch.terms.push_back(
                Term{variablesOf(starting.keys[startAt]), static_cast<std::uint32_t>(startAt), STARTING});
        }
        const std::uint64_t pending = context.openSlots & ~target;  // still pending after the event
        cursors.take(target, [&](unsigned slot, std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) {
                const std::uint16_t after = context.model.play(context.slotEvent[slot], variablesOf(from.keys[i]));
                const PropertyVerdict verdict = context.model.verdictAfterEvent(after);
                if (verdict == PropertyVerdict::reached) {
                    leaveForGoal(context, from, i, shape, slot, pending, scratch, reached);
                } else if (verdict == PropertyVerdict::open) {
                    scratch.terms.push_back(Term{after, static_cast<std::uint32_t>(i), slot});
                }
            }
        });
        if (!scratch.terms.empty()) {
            sumTerms(context, from, starting, shape, target, scratch, out);
        }
    }
}

}  // namespace tempora::detail
