#include "ExactSweep.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <optional>

#include "ExactMass.h"
#include "SegmentChances.h"
#include "WorkerPool.h"

namespace tempora::detail {

namespace {

// A level of at least this many states is cut into ranges of occurred sets, spread over the
// threads; into at most 2^RANGE_BITS of them, of about RANGE_STATES states each. The cut
// depends on the level alone, never on the threads, so that the goal's mass is summed in the
// same groups whoever computes it.
constexpr std::size_t SPREAD_STATES = 2048;
constexpr unsigned RANGE_BITS = 10;
constexpr std::size_t RANGE_STATES = 64;  // about as many states as a range is cut for
constexpr std::size_t STOP_BLOCK = 2048;
constexpr std::uint32_t NONE = 0xFFFFFFFFu;

// Sums the states that reach one set of occurred events, by their variables, and appends them
// in ascending order of the variables.
class TargetSums {
public:
    void start(unsigned newWidth) {
        width = newWidth;
        if (indexOf.empty()) {
            indexOf.assign(std::size_t{1} << 16, NONE);
        }
        touched.clear();
        roundings.clear();
        coefficients.clear();
    }

    // The coefficients to add a term onto, for a term of `termRoundings`: zeros for the first
    // term of these variables, whose count it takes; one rounding more than the larger count
    // for any later one.
    long double* into(std::uint16_t variables, std::uint32_t termRoundings) {
        std::uint32_t& index = indexOf[variables];
        if (index == NONE) {
            index = static_cast<std::uint32_t>(touched.size());
            touched.push_back(variables);
            roundings.push_back(termRoundings);
            coefficients.resize(coefficients.size() + width, 0.0L);
        } else {
            roundings[index] = plusRoundings(std::max(roundings[index], termRoundings), 1);
        }
        return coefficients.data() + std::size_t{index} * width;
    }

    bool empty() const { return touched.empty(); }

    void emit(std::uint64_t occurred, StateList& out) {
        order.resize(touched.size());
        for (std::uint32_t i = 0; i < touched.size(); ++i) {
            order[i] = i;
        }
        std::sort(order.begin(), order.end(), [this](std::uint32_t x, std::uint32_t y) { return touched[x] < touched[y]; });
        for (const std::uint32_t i : order) {
            std::copy(coefficients.data() + std::size_t{i} * width, coefficients.data() + std::size_t{i + 1} * width,
                      out.append(keyOf(occurred, touched[i]), roundings[i]));
            indexOf[touched[i]] = NONE;
        }
        touched.clear();
        roundings.clear();
        coefficients.clear();
    }

private:
    unsigned width = 1;
    std::vector<std::uint32_t> indexOf;  // by the variables: where their sums are, or NONE
    std::vector<std::uint16_t> touched;
    std::vector<std::uint32_t> roundings;
    std::vector<long double> coefficients;
    std::vector<std::uint32_t> order;
};

// The terms that reach one set of occurred events: a state of the segment's start, or a
// state of the level below with the event that leads here, in the order they come.
struct Term {
    std::uint16_t variables = 0;  // reached
    std::uint32_t source = 0;
    std::uint32_t slot = 0;  // the event's slot, or STARTING
};
constexpr std::uint32_t STARTING = 0xFFFFFFFFu;

// The states of a level with one set of occurred events: runs[r] begins at starts[r].
struct Runs {
    std::vector<std::uint64_t> occurred;
    std::vector<std::size_t> starts;  // and the size of the level, after the last

    void build(const StateList& level) {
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
};

struct Worker {
    TargetSums sums;
    CompletionCache completions;
    // Scratch of one set of occurred events' terms.
    std::vector<Term> terms;
    std::vector<Term> sorted;
    std::vector<std::uint32_t> groupOf = std::vector<std::uint32_t>(std::size_t{1} << 16, NONE);
    std::vector<std::uint16_t> groups;
    std::vector<std::uint32_t> groupStart;
    std::vector<const long double*> rows;
    std::vector<long double> falls;
};

// How the coefficients of one level lead to those of the next: coefficient c of a state of
// this level stands for kLow + c of the segment's events (its mass times (kLow + c)!), and
// becomes coefficient shift + c of a successor, times the event's fall.
struct LevelShape {
    unsigned width = 1;
    unsigned kLow = 0;
    unsigned shift = 1;
    unsigned nextWidth = 2;
};

class Sweep {
public:
    Sweep(const ExactModel& model, const SweepSettings& settings)
        : model(model), settings(settings), started(std::chrono::steady_clock::now()), workers(1) {
        nextReport = started + settings.progressInterval;
        eventSlot.assign(model.events.size(), 0);
    }

    SweepOutcome run(const std::vector<SweepBoundary>& boundaries);

private:
    bool sweepSegment(double a, double b);
    // Expands one level: the states that stop in the segment go to `ends`, their successors to
    // `next` (none from the last level).
    bool stepLevel(const StateList& from, const StateList& starting, const LevelShape& shape, bool last,
                   StateList& ends, StateList& next);
    void stopRange(const StateList& from, const LevelShape& shape, std::size_t begin, std::size_t end,
                   StateList& out) const;
    void advanceRange(const Runs& runs, const StateList& from, const StateList& starting, const LevelShape& shape,
                      std::uint64_t low, std::uint64_t high, Worker& worker, StateList& out, GoalMass& reached) const;
    void sumTerms(const StateList& from, const StateList& starting, const LevelShape& shape, std::uint64_t target,
                  Worker& worker, StateList& out) const;
    void playPointEvent(std::uint32_t event);
    bool openEvent(std::uint32_t event);
    void closeEvent(std::uint32_t event) { openSlots &= ~(std::uint64_t{1} << eventSlot[event]); }
    // Calls work(part, worker) for every part in [0, parts), spread over the threads when
    // they are worth it.
    template <class Work>
    void spread(std::size_t parts, bool worthThreads, const Work& work);
    // Whether `more` states may be held beside those held; at the limit the peak is the limit.
    bool withinLimit(std::size_t more) {
        if (held + more > settings.maxStates) {
            peak = settings.maxStates;
            return false;
        }
        peak = std::max<std::uint64_t>(peak, held + more);
        return true;
    }
    void report();

    const ExactModel& model;
    const SweepSettings& settings;
    std::chrono::steady_clock::time_point started;
    std::chrono::steady_clock::time_point nextReport;
    std::optional<WorkerPool> pool;  // started at the first level worth spreading
    std::vector<Worker> workers;     // one for every thread
    Runs runs;                       // of the level being expanded
    // The parts of a level's step, kept from one step to the next.
    std::vector<StateList> stopOut;
    std::vector<StateList> advanceOut;
    std::vector<GoalMass> reachedOut;

    // The states at the boundary the sweep has reached, by how many open events occurred.
    std::vector<StateList> atBoundary;
    std::size_t held = 0;  // the states held in every list of the sweep
    GoalMass goal;

    // The open events: slot j holds event slotEvent[j], whose interval ends at slotHigh[j].
    std::array<std::uint32_t, MAX_OPEN_EVENTS> slotEvent{};
    std::array<double, MAX_OPEN_EVENTS> slotHigh{};
    std::vector<std::uint32_t> eventSlot;
    std::uint64_t openSlots = 0;
    std::uint64_t endingSlots = 0;
    SegmentChances chances;
    double segmentStart = 0.0;

    std::uint64_t carried = 0;
    std::uint64_t peak = 0;
};

SweepValue valueOf(const GoalMass& goal) {
    const long double total = goal.total();
    const double probability = std::clamp(static_cast<double>(total), 0.0, 1.0);
    const long double u = UNIT_ROUNDOFF;
    const long double relative = gammaOf(goal.roundings) + 5 * u + 4 * static_cast<long double>(goal.terms) * u * u;
    const long double bound =
        relative * total / (1.0L - relative) + std::fabs(static_cast<long double>(probability) - total);
    double rounded = static_cast<double>(bound);
    if (static_cast<long double>(rounded) < bound) {
        rounded = std::nextafter(rounded, std::numeric_limits<double>::infinity());
    }
    return SweepValue{probability, rounded};
}

SweepOutcome Sweep::run(const std::vector<SweepBoundary>& boundaries) {
    SweepOutcome outcome;
    atBoundary.assign(1, StateList{});
    *atBoundary[0].append(keyOf(0, model.initialState), 0) = 1.0L;
    held = 1;
    peak = 1;
    std::optional<double> previous;
    for (const SweepBoundary& boundary : boundaries) {
        if (!(boundary.time <= settings.stopTime)) {
            break;
        }
        if (previous && !sweepSegment(*previous, boundary.time)) {
            outcome.limitReached = true;
            break;
        }
        for (const std::uint32_t event : boundary.ending) {
            closeEvent(event);
        }
        if (boundary.pointEvent != NO_EVENT) {
            playPointEvent(boundary.pointEvent);
        }
        if (boundary.recorded) {
            outcome.recordedTimes.push_back(boundary.time);
            outcome.recorded.push_back(valueOf(goal));
        }
        outcome.work.timeReached = boundary.time;
        bool opened = true;
        for (const std::uint32_t event : boundary.starting) {
            opened = opened && openEvent(event);
        }
        if (!opened) {
            outcome.limitReached = true;
            break;
        }
        previous = boundary.time;
    }
    outcome.reached = valueOf(goal);
    outcome.work.carriedStates = carried;
    outcome.work.peakStates = peak;
    outcome.work.threads = settings.threads;
    return outcome;
}

bool Sweep::openEvent(std::uint32_t event) {
    const std::uint64_t free = ~openSlots & ((std::uint64_t{1} << MAX_OPEN_EVENTS) - 1);
    if (free == 0) {
        return false;  // more than 2^47 states would be needed
    }
    const auto slot = static_cast<unsigned>(std::countr_zero(free));
    slotEvent[slot] = event;
    slotHigh[slot] = model.events[event].high;
    eventSlot[event] = slot;
    openSlots |= std::uint64_t{1} << slot;
    return true;
}

bool Sweep::sweepSegment(double a, double b) {
    if (openSlots == 0 || held == 0) {
        return true;
    }
    segmentStart = a;
    chances.set(a, b, openSlots, slotHigh);
    endingSlots = chances.endingSlots;
    for (Worker& worker : workers) {
        worker.completions.startSegment(chances);
    }
    const auto numOfOpen = static_cast<unsigned>(std::popcount(openSlots));

    // A state of level m (m open events occurred) leads to level m + 1 only, so the levels
    // are summed one after another. Those at a begin at coefficient 0; the levels above the
    // highest of them need no coefficient for k = 0.
    std::vector<StateList> levels = std::move(atBoundary);
    levels.resize(numOfOpen + 1);
    unsigned lowest = 0;
    while (levels[lowest].empty()) {
        ++lowest;
    }
    // The states at b: every event ending there has occurred, and its bit goes.
    const auto numOfEnding = static_cast<unsigned>(std::popcount(endingSlots));
    atBoundary.assign(numOfOpen + 1 - numOfEnding, StateList{});

    StateList current = std::move(levels[lowest]);
    const StateList none;
    LevelShape shape;
    for (unsigned level = lowest; level <= numOfOpen; ++level) {
        const bool last = level == numOfOpen;
        const StateList& starting = last ? none : levels[level + 1];
        shape.width = current.width;
        const unsigned nextLow = starting.empty() ? shape.kLow + 1 : 0;
        shape.shift = shape.kLow + 1 - nextLow;
        shape.nextWidth = shape.width + shape.shift;
        StateList next;
        next.reset(shape.nextWidth);
        StateList& ends = atBoundary[level >= numOfEnding ? level - numOfEnding : 0];
        if (!stepLevel(current, starting, shape, last, ends, next)) {
            return false;
        }
        carried += current.size();
        held -= current.size() + starting.size();
        current = std::move(next);
        if (!last) {
            levels[level + 1] = StateList{};
        }
        shape.kLow = nextLow;
        report();
    }
    return true;
}

template <class Work>
void Sweep::spread(std::size_t parts, bool worthThreads, const Work& work) {
    if (worthThreads && settings.threads > 1) {
        if (!pool) {
            pool.emplace(settings.threads);
            workers.resize(pool->size());
            for (Worker& worker : workers) {
                worker.completions.startSegment(chances);
            }
        }
        std::atomic<std::size_t> nextPart{0};
        pool->run([&](unsigned w) {
            for (std::size_t part = nextPart.fetch_add(1, std::memory_order_relaxed); part < parts;
                 part = nextPart.fetch_add(1, std::memory_order_relaxed)) {
                work(part, workers[w]);
            }
        });
        return;
    }
    for (std::size_t part = 0; part < parts; ++part) {
        work(part, workers[0]);
    }
}

bool Sweep::stepLevel(const StateList& from, const StateList& starting, const LevelShape& shape, bool last,
                      StateList& ends, StateList& next) {
    // The states that stop (the stop parts, blocks of the level) and those of the next level
    // (the advance parts: ranges of equal width of the sets of occurred events), each part
    // computed apart and the parts joined in order. How many parts there are depends on the
    // level alone, never on the threads.
    const std::size_t size = from.size() + starting.size();
    const bool spreadOut = size >= SPREAD_STATES;
    const std::size_t stopParts = spreadOut ? (from.size() + STOP_BLOCK - 1) / STOP_BLOCK : 1;
    const unsigned span = 64 - static_cast<unsigned>(std::countl_zero(openSlots));
    unsigned bits = 0;
    while (spreadOut && bits < std::min(span, RANGE_BITS) && (size >> bits) > RANGE_STATES) {
        ++bits;
    }
    const std::size_t advanceParts = last ? 0 : std::size_t{1} << bits;
    if (stopOut.size() < stopParts) {
        stopOut.resize(stopParts);
    }
    if (advanceOut.size() < advanceParts) {
        advanceOut.resize(advanceParts);
        reachedOut.resize(advanceParts);
    }
    if (!last) {
        runs.build(from);
    }
    std::atomic<std::size_t> produced{0};
    std::atomic<bool> over{false};
    const std::size_t room = settings.maxStates >= held ? settings.maxStates - held : 0;
    spread(stopParts + advanceParts, spreadOut, [&](std::size_t part, Worker& worker) {
        if (over.load(std::memory_order_relaxed)) {
            return;
        }
        StateList* out = nullptr;
        if (part < stopParts) {
            out = &stopOut[part];
            out->reset(1);
            const std::size_t end = stopParts == 1 ? from.size() : std::min(from.size(), (part + 1) * STOP_BLOCK);
            stopRange(from, shape, part * STOP_BLOCK, end, *out);
        } else {
            const std::size_t range = part - stopParts;
            out = &advanceOut[range];
            out->reset(shape.nextWidth);
            reachedOut[range] = GoalMass{};
            const std::uint64_t low = std::uint64_t{range} << (span - bits);
            const std::uint64_t high =
                range + 1 == advanceParts ? std::uint64_t{1} << span : low + (std::uint64_t{1} << (span - bits));
            advanceRange(runs, from, starting, shape, low, high, worker, *out, reachedOut[range]);
        }
        if (produced.fetch_add(out->size(), std::memory_order_relaxed) + out->size() > room) {
            over.store(true, std::memory_order_relaxed);
        }
    });
    // Whether the step passes the limit depends only on how many states it makes, never on
    // which parts were done before the others noticed.
    if (!withinLimit(over.load() ? room + 1 : produced.load())) {
        return false;
    }
    held += produced.load();
    for (std::size_t part = 0; part < stopParts; ++part) {
        ends.appendAll(stopOut[part]);
    }
    std::size_t nextSize = 0;
    for (std::size_t range = 0; range < advanceParts; ++range) {
        nextSize += advanceOut[range].size();
    }
    next.keys.reserve(nextSize);
    next.roundings.reserve(nextSize);
    next.coefficients.reserve(nextSize * next.width);
    for (std::size_t range = 0; range < advanceParts; ++range) {
        next.appendAll(advanceOut[range]);
        if (reachedOut[range].terms != 0) {
            goal.add(reachedOut[range]);
        }
    }
    return true;
}

void Sweep::stopRange(const StateList& from, const LevelShape& shape, std::size_t begin, std::size_t end,
                      StateList& out) const {
    // No further event of the segment: every pending one falls later, which none ending at b
    // can. The masses (coefficients over k!) are summed, then multiplied by the chances. The
    // keys keep their order when the ending events' bits go.
    const std::uint64_t keep = ~(endingSlots << MASK_SHIFT);
    for (std::size_t i = begin; i < end; ++i) {
        const std::uint64_t pending = openSlots & ~occurredOf(from.keys[i]);
        if ((pending & endingSlots) != 0) {
            continue;
        }
        const long double* coefficients = from.coefficientsOf(i);
        long double mass = 0.0L;
        for (unsigned c = 0; c < shape.width; ++c) {
            mass += coefficients[c] * INVERSE_FACTORIALS[shape.kLow + c];
        }
        std::uint64_t factors = 0;
        for (std::uint64_t bits = pending; bits != 0; bits &= bits - 1) {
            mass *= chances.stay[static_cast<std::size_t>(std::countr_zero(bits))];
            ++factors;
        }
        // A term: the coefficient's, 1 / k!'s and the product; the sum; the chances.
        const std::uint64_t roundings =
            (shape.kLow + shape.width - 1) + 1 + (shape.width - 1) + factors * (STAY_ROUNDINGS + 1);
        *out.append(from.keys[i] & keep, plusRoundings(from.roundings[i], roundings)) = mass;
    }
}

void Sweep::advanceRange(const Runs& runs, const StateList& from, const StateList& starting, const LevelShape& shape,
                         std::uint64_t low, std::uint64_t high, Worker& worker, StateList& out,
                         GoalMass& reached) const {
    // For every set T of occurred events in [low, high), ascending: the states of the
    // segment's start with T, then for every open event j of T, ascending, the states of
    // T - {j} after j. A cursor per j walks the runs of states without j, whose sets plus j
    // ascend.
    struct Cursor {
        std::uint64_t bit = 0;
        unsigned slot = 0;
        std::size_t run = 0;
        std::uint64_t target = 0;
    };
    constexpr std::uint64_t DONE = ~std::uint64_t{0};
    std::array<Cursor, MAX_OPEN_EVENTS> cursors;
    unsigned numOfCursors = 0;
    const std::size_t numOfRuns = runs.occurred.size();
    const auto settle = [&](Cursor& cursor) {
        while (cursor.run < numOfRuns && (runs.occurred[cursor.run] & cursor.bit) != 0) {
            ++cursor.run;
        }
        cursor.target = cursor.run < numOfRuns ? runs.occurred[cursor.run] | cursor.bit : DONE;
        if (cursor.target >= high) {
            cursor.target = DONE;
        }
    };
    for (std::uint64_t bits = openSlots; bits != 0; bits &= bits - 1) {
        Cursor& cursor = cursors[numOfCursors++];
        cursor.bit = bits & (~bits + 1);
        cursor.slot = static_cast<unsigned>(std::countr_zero(bits));
        // The first set without j whose union with j is not below low.
        const std::uint64_t first = (low & cursor.bit) != 0 ? low : ((low | cursor.bit) & ~(cursor.bit - 1));
        cursor.run = static_cast<std::size_t>(
            std::lower_bound(runs.occurred.begin(), runs.occurred.end(), first & ~cursor.bit) - runs.occurred.begin());
        settle(cursor);
    }
    std::size_t startAt = starting.lowerBound(keyOf(low, 0));

    std::vector<Term>& terms = worker.terms;
    for (;;) {
        std::uint64_t target = startAt < starting.size() ? occurredOf(starting.keys[startAt]) : DONE;
        if (target >= high) {
            target = DONE;
        }
        for (unsigned c = 0; c < numOfCursors; ++c) {
            target = std::min(target, cursors[c].target);
        }
        if (target == DONE) {
            return;
        }
        terms.clear();
        for (; startAt < starting.size() && occurredOf(starting.keys[startAt]) == target; ++startAt) {
            terms.push_back(Term{variablesOf(starting.keys[startAt]), static_cast<std::uint32_t>(startAt), STARTING});
        }
        const std::uint64_t pending = openSlots & ~target;  // still pending after the event
        for (unsigned c = 0; c < numOfCursors; ++c) {
            Cursor& cursor = cursors[c];
            if (cursor.target != target) {
                continue;
            }
            const std::size_t last = runs.starts[cursor.run + 1];
            for (std::size_t i = runs.starts[cursor.run]; i < last; ++i) {
                const std::uint16_t after = model.play(slotEvent[cursor.slot], variablesOf(from.keys[i]));
                if (!model.goalHolds(after)) {
                    terms.push_back(Term{after, static_cast<std::uint32_t>(i), cursor.slot});
                    continue;
                }
                // The mass leaves, weighted by where the events still pending may fall.
                const long double* coefficients = from.coefficientsOf(i);
                long double mass = 0.0L;
                std::uint32_t most = 0;
                for (unsigned k = 0; k < shape.width; ++k) {
                    if (coefficients[k] != 0.0L) {
                        const Completion rest = worker.completions.completion(shape.kLow + k + 1, pending);
                        mass += coefficients[k] * rest.chance;
                        most = std::max(most, rest.roundings);
                    }
                }
                mass *= chances.fall[cursor.slot];
                reached.add(mass, plusRoundings(from.roundings[i],
                                                std::uint64_t{most} + 1 + (shape.width - 1) + STEP_ROUNDINGS));
            }
            ++cursor.run;
            settle(cursor);
        }
        if (!terms.empty()) {
            sumTerms(from, starting, shape, target, worker, out);
        }
    }
}

void Sweep::sumTerms(const StateList& from, const StateList& starting, const LevelShape& shape,
                     std::uint64_t target, Worker& worker, StateList& out) const {
    // The terms by the variables they reach, in their order within each (a counting sort);
    // those that reach the same variables are summed in that order, a coefficient at a time.
    std::vector<Term>& terms = worker.terms;
    std::vector<std::uint32_t>& groupOf = worker.groupOf;
    std::vector<std::uint16_t>& groups = worker.groups;
    std::vector<std::uint32_t>& groupStart = worker.groupStart;
    groups.clear();
    for (const Term& term : terms) {
        if (groupOf[term.variables] == NONE) {
            groupOf[term.variables] = static_cast<std::uint32_t>(groups.size());
            groups.push_back(term.variables);
        }
    }
    // The groups in ascending order of their variables, so that the keys come out ascending.
    std::sort(groups.begin(), groups.end());
    groupStart.assign(groups.size() + 1, 0);
    for (std::uint32_t g = 0; g < groups.size(); ++g) {
        groupOf[groups[g]] = g;
    }
    for (const Term& term : terms) {
        ++groupStart[groupOf[term.variables] + 1];
    }
    for (std::size_t g = 1; g <= groups.size(); ++g) {
        groupStart[g] += groupStart[g - 1];
    }
    std::vector<Term>& sorted = worker.sorted;
    sorted.resize(terms.size());
    for (const Term& term : terms) {
        sorted[groupStart[groupOf[term.variables]]++] = term;
    }
    std::vector<const long double*>& rows = worker.rows;
    std::vector<long double>& falls = worker.falls;
    std::size_t first = 0;
    for (const std::uint16_t variables : groups) {
        groupOf[variables] = NONE;
        std::size_t last = first;
        while (last < sorted.size() && sorted[last].variables == variables) {
            ++last;
        }
        long double* into = out.append(keyOf(target, variables), 0);
        std::fill(into, into + shape.nextWidth, 0.0L);
        std::uint32_t roundings = 0;
        if (sorted[first].slot == STARTING) {
            // At most one: the states of the segment's start are told apart by their keys.
            into[0] = starting.coefficientsOf(sorted[first].source)[0];
            roundings = starting.roundings[sorted[first].source];
            ++first;
        }
        if (first < last) {
            rows.clear();
            falls.clear();
            std::uint32_t summed = plusRoundings(from.roundings[sorted[first].source], STEP_ROUNDINGS);
            for (std::size_t t = first; t < last; ++t) {
                rows.push_back(from.coefficientsOf(sorted[t].source));
                falls.push_back(chances.fall[sorted[t].slot]);
                if (t > first) {
                    summed = plusRoundings(
                        std::max(summed, plusRoundings(from.roundings[sorted[t].source], STEP_ROUNDINGS)), 1);
                }
            }
            roundings = std::max(roundings, summed);
            // Four coefficients at a time: their sums do not wait on each other.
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
        out.roundings.back() = roundings;
        first = last;
    }
}

void Sweep::playPointEvent(std::uint32_t event) {
    // Every state of a set of occurred events moves to the state after the event; states
    // that meet are summed, in their order.
    Worker& worker = workers[0];
    for (StateList& level : atBoundary) {
        StateList moved;
        moved.reset(1);
        worker.sums.start(1);
        for (std::size_t i = 0; i < level.size(); ++i) {
            const std::uint64_t occurred = occurredOf(level.keys[i]);
            const long double mass = level.coefficientsOf(i)[0];
            const std::uint16_t after = model.play(event, variablesOf(level.keys[i]));
            if (model.goalHolds(after)) {
                goal.add(mass, level.roundings[i]);
            } else {
                *worker.sums.into(after, level.roundings[i]) += mass;
            }
            if (i + 1 == level.size() || occurredOf(level.keys[i + 1]) != occurred) {
                worker.sums.emit(occurred, moved);
            }
        }
        carried += level.size();
        held -= level.size() - moved.size();
        level = std::move(moved);
    }
}

void Sweep::report() {
    if (!settings.onProgress) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now < nextReport) {
        return;
    }
    nextReport = now + settings.progressInterval;
    ExactProgress progress;
    progress.carriedStates = carried;
    progress.statesHeld = held;
    progress.seconds = std::chrono::duration<double>(now - started).count();
    progress.statesPerSecond = progress.seconds > 0.0 ? static_cast<double>(carried) / progress.seconds : 0.0;
    progress.timeReached = segmentStart;
    progress.probabilitySoFar = static_cast<double>(goal.total());
    settings.onProgress(progress);
}

}  // namespace

SweepOutcome runSweep(const ExactModel& model, const std::vector<SweepBoundary>& boundaries,
                      const SweepSettings& settings) {
    Sweep sweep(model, settings);
    return sweep.run(boundaries);
}

}  // namespace tempora::detail
