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
// threads; into at most 2^RANGE_BITS of them. The cut depends on the level alone, never on
// the threads, so that the goal's mass is summed in the same groups whoever computes it.
constexpr std::size_t SPREAD_STATES = 2048;
constexpr unsigned RANGE_BITS = 10;
constexpr std::size_t STOP_BLOCK = 4096;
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

struct Worker {
    TargetSums sums;
    CompletionCache completions;
};

// How the coefficients of one level lead to those of the next: coefficient c of a state of
// this level stands for kLow + c of the segment's events, and becomes coefficient shift + c
// of a successor.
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
    bool stopAll(const StateList& from, const LevelShape& shape, StateList& into);
    bool advance(const StateList& from, const StateList& starting, const LevelShape& shape, StateList& next);
    void advanceRange(const StateList& from, const StateList& starting, const LevelShape& shape, std::uint64_t low,
                      std::uint64_t high, Worker& worker, StateList& out, GoalMass& reached) const;
    void playPointEvent(std::uint32_t event);
    bool openEvent(std::uint32_t event);
    void closeEvent(std::uint32_t event) { openSlots &= ~(std::uint64_t{1} << eventSlot[event]); }
    // Calls work(part, worker) for every part in [0, parts), spread over the threads when
    // there are more parts than one.
    template <class Work>
    void spread(std::size_t parts, const Work& work);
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
    // weights[slot][k]: the slot's event as the (k+1)-th of the segment, fall / (k + 1).
    std::array<std::array<long double, MAX_OPEN_EVENTS + 1>, MAX_OPEN_EVENTS> weights{};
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
    for (unsigned k = 0; k <= numOfOpen; ++k) {
        const long double inverse = 1.0L / static_cast<long double>(k + 1);
        for (std::uint64_t bits = openSlots; bits != 0; bits &= bits - 1) {
            const auto slot = static_cast<std::size_t>(std::countr_zero(bits));
            weights[slot][k] = chances.fall[slot] * inverse;
        }
    }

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
    LevelShape shape;
    for (unsigned level = lowest;; ++level) {
        shape.width = current.width;
        StateList& ends = atBoundary[level >= numOfEnding ? level - numOfEnding : 0];
        if (!stopAll(current, shape, ends)) {
            return false;
        }
        if (level == numOfOpen) {
            break;
        }
        const StateList& starting = levels[level + 1];
        const unsigned nextLow = starting.empty() ? shape.kLow + 1 : 0;
        shape.shift = shape.kLow + 1 - nextLow;
        shape.nextWidth = shape.width + shape.shift;
        StateList next;
        next.reset(shape.nextWidth);
        if (!advance(current, starting, shape, next)) {
            return false;
        }
        carried += current.size();
        held -= current.size() + starting.size();
        current = std::move(next);
        levels[level + 1] = StateList{};
        shape.kLow = nextLow;
        report();
    }
    carried += current.size();
    held -= current.size();
    return true;
}

template <class Work>
void Sweep::spread(std::size_t parts, const Work& work) {
    if (parts > 1 && settings.threads > 1) {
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

bool Sweep::stopAll(const StateList& from, const LevelShape& shape, StateList& into) {
    // No further event of the segment: every pending one falls later, which none ending at b
    // can. The coefficients are summed, then multiplied by the chances. The keys keep their
    // order when the ending events' bits go.
    const std::uint64_t keep = ~(endingSlots << MASK_SHIFT);
    const std::size_t parts = from.size() >= SPREAD_STATES ? (from.size() + STOP_BLOCK - 1) / STOP_BLOCK : 1;
    std::vector<StateList> stopped(parts);
    spread(parts, [&](std::size_t part, Worker&) {
        StateList& out = stopped[part];
        out.reset(1);
        const std::size_t last = parts == 1 ? from.size() : std::min(from.size(), (part + 1) * STOP_BLOCK);
        for (std::size_t i = part * STOP_BLOCK; i < last; ++i) {
            const std::uint64_t pending = openSlots & ~occurredOf(from.keys[i]);
            if ((pending & endingSlots) != 0) {
                continue;
            }
            const long double* coefficients = from.coefficientsOf(i);
            long double mass = coefficients[0];
            for (unsigned c = 1; c < shape.width; ++c) {
                mass += coefficients[c];
            }
            std::uint64_t factors = 0;
            for (std::uint64_t bits = pending; bits != 0; bits &= bits - 1) {
                mass *= chances.stay[static_cast<std::size_t>(std::countr_zero(bits))];
                ++factors;
            }
            *out.append(from.keys[i] & keep, plusRoundings(from.roundings[i], (shape.width - 1) +
                                                                                  factors * (STAY_ROUNDINGS + 1))) = mass;
        }
    });
    std::size_t more = 0;
    for (const StateList& part : stopped) {
        more += part.size();
    }
    if (!withinLimit(more)) {
        return false;
    }
    held += more;
    for (const StateList& part : stopped) {
        into.appendAll(part);
    }
    return true;
}

bool Sweep::advance(const StateList& from, const StateList& starting, const LevelShape& shape, StateList& next) {
    // The sets of occurred events are cut into ranges of equal width, each summed apart.
    const unsigned span = 64 - static_cast<unsigned>(std::countl_zero(openSlots));
    const unsigned bits = from.size() + starting.size() >= SPREAD_STATES ? std::min(span, RANGE_BITS) : 0;
    const std::size_t parts = std::size_t{1} << bits;
    std::vector<StateList> out(parts);
    std::vector<GoalMass> reached(parts);
    std::atomic<std::size_t> produced{0};
    std::atomic<bool> over{false};
    const std::size_t room = settings.maxStates >= held ? settings.maxStates - held : 0;
    spread(parts, [&](std::size_t part, Worker& worker) {
        if (over.load(std::memory_order_relaxed)) {
            return;
        }
        out[part].reset(shape.nextWidth);
        const std::uint64_t low = std::uint64_t{part} << (span - bits);
        const std::uint64_t high = part + 1 == parts ? std::uint64_t{1} << span : low + (std::uint64_t{1} << (span - bits));
        advanceRange(from, starting, shape, low, high, worker, out[part], reached[part]);
        if (produced.fetch_add(out[part].size(), std::memory_order_relaxed) + out[part].size() > room) {
            over.store(true, std::memory_order_relaxed);
        }
    });
    // Whether the level passes the limit depends only on its size, never on which ranges
    // were done before the others noticed.
    if (!withinLimit(over.load() ? room + 1 : produced.load())) {
        return false;
    }
    held += produced.load();
    for (std::size_t part = 0; part < parts; ++part) {
        next.appendAll(out[part]);
        if (reached[part].terms != 0) {
            goal.add(reached[part]);
        }
    }
    return true;
}

void Sweep::advanceRange(const StateList& from, const StateList& starting, const LevelShape& shape,
                         std::uint64_t low, std::uint64_t high, Worker& worker, StateList& out,
                         GoalMass& reached) const {
    // For every set T of occurred events in [low, high), ascending: the states of the
    // segment's start with T, then for every open event j of T, ascending, the states of
    // T - {j} after j. A cursor per j walks the states without j, whose sets plus j ascend.
    struct Cursor {
        std::uint64_t bit = 0;
        unsigned slot = 0;
        std::size_t at = 0;
        std::uint64_t target = 0;
    };
    constexpr std::uint64_t DONE = ~std::uint64_t{0};
    std::array<Cursor, MAX_OPEN_EVENTS> cursors;
    unsigned numOfCursors = 0;
    const auto settle = [&](Cursor& cursor) {
        while (cursor.at < from.size() && (occurredOf(from.keys[cursor.at]) & cursor.bit) != 0) {
            ++cursor.at;
        }
        cursor.target = cursor.at < from.size() ? occurredOf(from.keys[cursor.at]) | cursor.bit : DONE;
        if (cursor.target >= high) {
            cursor.target = DONE;
        }
    };
    for (std::uint64_t bits = openSlots; bits != 0; bits &= bits - 1) {
        Cursor& cursor = cursors[numOfCursors++];
        cursor.bit = bits & (~bits + 1);
        cursor.slot = static_cast<unsigned>(std::countr_zero(bits));
        // The first set without j whose union with j is not below low.
        const std::uint64_t first =
            (low & cursor.bit) != 0 ? low : ((low | cursor.bit) & ~(cursor.bit - 1));
        cursor.at = from.lowerBound(keyOf(first & ~cursor.bit, 0));
        settle(cursor);
    }
    std::size_t startAt = starting.lowerBound(keyOf(low, 0));

    TargetSums& sums = worker.sums;
    sums.start(shape.nextWidth);
    const std::uint32_t stepRoundings = STEP_ROUNDINGS;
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
        for (; startAt < starting.size() && occurredOf(starting.keys[startAt]) == target; ++startAt) {
            *sums.into(variablesOf(starting.keys[startAt]), starting.roundings[startAt]) +=
                starting.coefficientsOf(startAt)[0];
        }
        for (unsigned c = 0; c < numOfCursors; ++c) {
            Cursor& cursor = cursors[c];
            if (cursor.target != target) {
                continue;
            }
            const std::uint64_t source = target & ~cursor.bit;
            const long double* weight = weights[cursor.slot].data() + shape.kLow;
            const std::uint64_t pending = openSlots & ~target;  // still pending after j
            for (; cursor.at < from.size() && occurredOf(from.keys[cursor.at]) == source; ++cursor.at) {
                const std::size_t i = cursor.at;
                const long double* coefficients = from.coefficientsOf(i);
                const std::uint32_t roundings = plusRoundings(from.roundings[i], stepRoundings);
                const std::uint16_t after = model.play(slotEvent[cursor.slot], variablesOf(from.keys[i]));
                if (model.goalHolds(after)) {
                    // The mass leaves, weighted by where the events still pending may fall.
                    long double mass = 0.0L;
                    std::uint32_t most = 0;
                    for (unsigned k = 0; k < shape.width; ++k) {
                        if (coefficients[k] != 0.0L) {
                            const Completion rest = worker.completions.completion(shape.kLow + k + 1, pending);
                            mass += coefficients[k] * weight[k] * rest.chance;
                            most = std::max(most, rest.roundings);
                        }
                    }
                    reached.add(mass, plusRoundings(roundings, std::uint64_t{most} + 1 + (shape.width - 1)));
                    continue;
                }
                long double* into = sums.into(after, roundings) + shape.shift;
                for (unsigned k = 0; k < shape.width; ++k) {
                    into[k] += coefficients[k] * weight[k];
                }
            }
            settle(cursor);
        }
        if (!sums.empty()) {
            sums.emit(target, out);
        }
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
