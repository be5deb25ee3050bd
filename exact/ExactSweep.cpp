#include "ExactSweep.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <functional>
#include <optional>

#include "ExactMass.h"
#include "SegmentChances.h"
#include "SegmentStep.h"
#include "tempora/util/PassThreads.h"

namespace tempora::detail {

namespace {

// A level of at least this many states is cut into parts spread over the threads: its
// successors into at most 2^RANGE_BITS ranges of sets of occurred events, of about
// RANGE_STATES states each. The cut depends on the level alone, never on the threads, so
// that the goal's mass is summed in the same groups whoever computes it.
constexpr std::size_t SPREAD_STATES = 2048;
constexpr unsigned RANGE_BITS = 10;
constexpr std::size_t RANGE_STATES = 64;  // about as many states as a range is cut for
constexpr std::size_t STOP_BLOCK = 2048;  // the states whose stops one part computes

// How a level's step is cut into parts: first the stop parts (blocks of the level), then the
// advance parts (ranges of equal width of the next level's sets of occurred events).
struct StepParts {
    std::size_t stops = 1;
    unsigned rangeBits = 0;
    unsigned span = 0;  // the sets lie below 2^span
    std::size_t ranges = 1;
    bool spread = false;  // worth the threads

    StepParts(std::size_t levelSize, std::size_t startingSize, std::uint64_t openSlots, bool last) {
        const std::size_t size = levelSize + startingSize;
        spread = size >= SPREAD_STATES;
        stops = spread ? (levelSize + STOP_BLOCK - 1) / STOP_BLOCK : 1;
        span = 64 - static_cast<unsigned>(std::countl_zero(openSlots));
        while (spread && rangeBits < std::min(span, RANGE_BITS) && (size >> rangeBits) > RANGE_STATES) {
            ++rangeBits;
        }
        ranges = last ? 0 : std::size_t{1} << rangeBits;
    }
    std::size_t stopEnd(std::size_t part, std::size_t levelSize) const {
        return stops == 1 ? levelSize : std::min(levelSize, (part + 1) * STOP_BLOCK);
    }
    std::uint64_t rangeLow(std::size_t range) const { return std::uint64_t{range} << (span - rangeBits); }
    std::uint64_t rangeHigh(std::size_t range) const {
        return range + 1 == ranges ? std::uint64_t{1} << span : rangeLow(range + 1);
    }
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
    // Joins the advance parts into the next level, and their goal mass into the goal's, in order.
    void join(std::size_t ranges, StateList& next);
    void playPointEvent(std::uint32_t event);
    bool openEvent(std::uint32_t event);
    void closeEvent(std::uint32_t event) { openSlots &= ~(std::uint64_t{1} << eventSlot[event]); }
    // Calls work(part, worker) for every part in [0, parts), spread over the threads when
    // they are worth it.
    template <class Work>
    void spread(std::size_t parts, bool worthThreads, const Work& work);
    SegmentContext context() const { return SegmentContext{model, chances, openSlots, endingSlots, slotEvent}; }
    // Whether `more` states may be held beside those held; at the limit the peak is the limit.
    bool withinLimit(std::size_t more) {
        if (held > settings.maxStates || more > settings.maxStates - held) {
            peak = settings.maxStates;
            return false;
        }
        peak = std::max<std::uint64_t>(peak, held + more);
        return true;
    }
    void report();
    // Whether the caller asked the sweep to stop; once read true, stopped is set.
    bool stopAsked() {
        if (settings.stop != nullptr && settings.stop->load(std::memory_order_relaxed)) {
            stopped = true;
        }
        return stopped;
    }

    const ExactModel& model;
    const SweepSettings& settings;
    std::chrono::steady_clock::time_point started;
    std::chrono::steady_clock::time_point nextReport;
    std::optional<PassThreads> pool;   // made at the first level worth spreading
    std::vector<StepScratch> workers;  // one for every thread
    Runs runs;                         // of the level being expanded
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
    std::uint64_t carriedMasses = 0;
    std::uint64_t peak = 0;
    bool stopped = false;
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
    // An initial state that meets an avoided condition fails every run: no mass to carry.
    const bool failsAtStart = model.property.verdict(model.initialState, false) == PropertyVerdict::failed;
    *atBoundary[0].append(keyOf(0, model.initialState), 0) = failsAtStart ? 0.0L : 1.0L;
    held = 1;
    peak = 1;
    std::optional<double> previous;
    for (const SweepBoundary& boundary : boundaries) {
        if (!(boundary.time <= settings.stopTime)) {
            break;
        }
        if (previous && !sweepSegment(*previous, boundary.time)) {
            outcome.limitReached = !stopped;
            outcome.stopped = stopped;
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
    outcome.work.carriedMasses = carriedMasses;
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
    for (StepScratch& worker : workers) {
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
        carriedMasses += current.size() * current.width;
        held -= current.size() + starting.size();
        current = std::move(next);
        if (!last) {
            levels[level + 1] = StateList{};
        }
        shape.kLow = nextLow;
        report();
        if (stopAsked()) {
            return false;
        }
    }
    return true;
}

template <class Work>
void Sweep::spread(std::size_t parts, bool worthThreads, const Work& work) {
    if (worthThreads && settings.threads > 1) {
        if (!pool) {
            pool.emplace(settings.threads);
            workers.resize(pool->threads());
            for (StepScratch& worker : workers) {
                worker.completions.startSegment(chances);
            }
        }
        std::atomic<std::size_t> nextPart{0};
        // The threads take the parts from one queue: one that has not begun when the others
        // have emptied it has none left.
        const std::function<void(unsigned)> take = [&](unsigned w) {
            for (std::size_t part = nextPart.fetch_add(1, std::memory_order_relaxed); part < parts;
                 part = nextPart.fetch_add(1, std::memory_order_relaxed)) {
                work(part, workers[w]);
            }
        };
        pool->run(pool->threads(), take, true);
        return;
    }
    for (std::size_t part = 0; part < parts; ++part) {
        work(part, workers[0]);
    }
}

bool Sweep::stepLevel(const StateList& from, const StateList& starting, const LevelShape& shape, bool last,
                      StateList& ends, StateList& next) {
    // Each part is computed apart and the parts are joined in order. How many parts there are
    // depends on the level alone, never on the threads.
    const StepParts parts(from.size(), starting.size(), openSlots, last);
    stopOut.resize(std::max(stopOut.size(), parts.stops));
    advanceOut.resize(std::max(advanceOut.size(), parts.ranges));
    reachedOut.resize(std::max(reachedOut.size(), parts.ranges));
    if (!last) {
        runs.build(from);
    }
    std::atomic<std::size_t> produced{0};
    std::atomic<bool> over{false};
    const std::size_t room = settings.maxStates >= held ? settings.maxStates - held : 0;
    const SegmentContext segment = context();
    spread(parts.stops + parts.ranges, parts.spread, [&](std::size_t part, StepScratch& worker) {
        // A stop is read between parts, which are small enough to end well within a tenth of
        // a second.
        if (over.load(std::memory_order_relaxed) ||
            (settings.stop != nullptr && settings.stop->load(std::memory_order_relaxed))) {
            return;
        }
        StateList* out = nullptr;
        if (part < parts.stops) {
            out = &stopOut[part];
            out->reset(1);
            stopRange(segment, from, shape, part * STOP_BLOCK, parts.stopEnd(part, from.size()), *out);
        } else {
            const std::size_t range = part - parts.stops;
            out = &advanceOut[range];
            out->reset(shape.nextWidth);
            reachedOut[range] = GoalMass{};
            advanceRange(segment, runs, from, starting, shape, parts.rangeLow(range), parts.rangeHigh(range), worker,
                         *out, reachedOut[range]);
        }
        if (produced.fetch_add(out->size(), std::memory_order_relaxed) + out->size() > room) {
            over.store(true, std::memory_order_relaxed);
        }
    });
    if (stopAsked()) {
        return false;
    }
    // Whether the step passes the limit depends only on how many states it makes, never on
    // which parts were done before the others noticed.
    if (!withinLimit(over.load() ? room + 1 : produced.load())) {
        return false;
    }
    held += produced.load();
    for (std::size_t part = 0; part < parts.stops; ++part) {
        ends.appendAll(stopOut[part]);
    }
    join(parts.ranges, next);
    return true;
}

void Sweep::join(std::size_t ranges, StateList& next) {
    std::size_t size = 0;
    for (std::size_t range = 0; range < ranges; ++range) {
        size += advanceOut[range].size();
    }
    next.keys.reserve(size);
    next.roundings.reserve(size);
    next.coefficients.reserve(size * next.width);
    for (std::size_t range = 0; range < ranges; ++range) {
        next.appendAll(advanceOut[range]);
        if (reachedOut[range].terms != 0) {
            goal.add(reachedOut[range]);
        }
    }
}

void Sweep::playPointEvent(std::uint32_t event) {
    // Every state moves to the state after the event; the states of a set of occurred events
    // that meet are summed, in their order, and keep ascending.
    std::vector<std::pair<std::uint16_t, std::size_t>> moves;
    for (StateList& level : atBoundary) {
        StateList moved;
        moved.reset(1);
        for (std::size_t begin = 0, end = 0; begin < level.size(); begin = end) {
            const std::uint64_t occurred = occurredOf(level.keys[begin]);
            moves.clear();
            for (end = begin; end < level.size() && occurredOf(level.keys[end]) == occurred; ++end) {
                const std::uint16_t after = model.play(event, variablesOf(level.keys[end]));
                const PropertyVerdict verdict = model.verdictAfterEvent(after);
                if (verdict == PropertyVerdict::reached) {
                    goal.add(level.coefficientsOf(end)[0], level.roundings[end]);
                } else if (verdict == PropertyVerdict::open) {
                    moves.emplace_back(after, end);
                }
            }
            std::stable_sort(moves.begin(), moves.end(),
                             [](const auto& x, const auto& y) { return x.first < y.first; });
            for (std::size_t m = 0; m < moves.size(); ++m) {
                const std::size_t i = moves[m].second;
                if (m > 0 && moves[m - 1].first == moves[m].first) {
                    *moved.coefficientsOf(moved.size() - 1) += level.coefficientsOf(i)[0];
                    moved.roundings.back() = plusRoundings(std::max(moved.roundings.back(), level.roundings[i]), 1);
                } else {
                    *moved.append(keyOf(occurred, moves[m].first), level.roundings[i]) = level.coefficientsOf(i)[0];
                }
            }
        }
        carried += level.size();
        carriedMasses += level.size();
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
