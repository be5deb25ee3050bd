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

constexpr unsigned SHARDS = 64;
constexpr unsigned SHARD_SHIFT = 58;
constexpr std::uint64_t VARIABLES = 0xFFFF;
// The states whose goal mass is summed apart, so that the total is summed in the same order
// whoever computed it.
constexpr std::size_t CHUNK = 256;
// The states expanded between two merges: fixed, so that every count is the same whatever
// the threads.
constexpr std::size_t BLOCK = 64 * CHUNK;
// A block of at least this many states is spread over the threads.
constexpr std::size_t PARALLEL_BLOCK = 8 * CHUNK;
constexpr std::size_t PARALLEL_DRAIN = std::size_t{1} << 16;

using Tables = std::array<MassTable, SHARDS>;

std::size_t sizeOf(const Tables& tables) {
    std::size_t size = 0;
    for (const MassTable& table : tables) {
        size += table.size();
    }
    return size;
}

// What one worker makes of its part of a block: the terms of the next step and of the
// segment's end, sorted by shard, in the order of the states they came from.
struct WorkerTerms {
    std::array<std::vector<Carried>, SHARDS> next;
    std::array<std::vector<Carried>, SHARDS> end;
    CompletionCache completions;

    void toNext(std::uint64_t key, long double mass, std::uint32_t roundings) {
        const std::uint64_t hash = hashOf(key);
        next[hash >> SHARD_SHIFT].push_back(Carried{mass, key, roundings, static_cast<std::uint32_t>(hash)});
    }
    void toEnd(std::uint64_t key, long double mass, std::uint32_t roundings) {
        const std::uint64_t hash = hashOf(key);
        end[hash >> SHARD_SHIFT].push_back(Carried{mass, key, roundings, static_cast<std::uint32_t>(hash)});
    }
    std::size_t count() const {
        std::size_t total = 0;
        for (unsigned s = 0; s < SHARDS; ++s) {
            total += next[s].size() + end[s].size();
        }
        return total;
    }
};

class Sweep {
public:
    Sweep(const ExactModel& model, const SweepSettings& settings)
        : model(model), settings(settings), started(std::chrono::steady_clock::now()), terms(1) {
        nextReport = started + settings.progressInterval;
        eventSlot.assign(model.events.size(), 0);
    }

    SweepOutcome run(const std::vector<SweepBoundary>& boundaries);

private:
    bool sweepSegment(double a, double b);
    bool playPointEvent(std::uint32_t event);
    template <class ExpandOne>
    bool expand(const ExpandOne& expandOne);
    bool merge(unsigned workers);
    void drain(Tables& tables);
    bool openEvent(std::uint32_t event);
    void closeEvent(std::uint32_t event) { openSlots &= ~(std::uint64_t{1} << eventSlot[event]); }
    std::size_t held() const { return states.size() + sizeOf(nextTables) + sizeOf(endTables); }
    void startPool();
    void report();

    const ExactModel& model;
    const SweepSettings& settings;
    std::chrono::steady_clock::time_point started;
    std::chrono::steady_clock::time_point nextReport;
    std::optional<WorkerPool> pool;  // started at the first block worth spreading
    std::vector<WorkerTerms> terms;  // one for every worker
    std::vector<Carried> states;     // the step being expanded, or those at a boundary
    Tables nextTables;
    Tables endTables;
    std::vector<GoalMass> chunkGoals;
    GoalMass goal;

    // The open events: slot j holds event slotEvent[j], whose interval ends at slotHigh[j].
    std::array<std::uint32_t, MAX_OPEN_EVENTS> slotEvent{};
    std::array<double, MAX_OPEN_EVENTS> slotHigh{};
    std::vector<std::uint32_t> eventSlot;
    std::uint64_t openSlots = 0;
    SegmentChances chances;
    std::array<long double, MAX_OPEN_EVENTS> stepWeight{};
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
    states.assign(1, Carried{1.0L, model.initialState, 0});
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
        if (boundary.pointEvent != NO_EVENT && !playPointEvent(boundary.pointEvent)) {
            outcome.limitReached = true;
            break;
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
    if (openSlots == 0 || states.empty()) {
        return true;
    }
    segmentStart = a;
    chances.set(a, b, openSlots, slotHigh);
    for (WorkerTerms& worker : terms) {
        worker.completions.startSegment(chances);
    }
    const std::uint64_t open = openSlots;
    const std::uint64_t ending = chances.endingSlots;
    // The events ending at b have occurred in every state that reaches b: their bits go.
    const std::uint64_t keep = ~(ending << 16);
    for (unsigned k = 0; !states.empty(); ++k) {
        const long double inverse = 1.0L / static_cast<long double>(k + 1);
        for (std::uint64_t bits = open; bits != 0; bits &= bits - 1) {
            const auto slot = static_cast<std::size_t>(std::countr_zero(bits));
            stepWeight[slot] = chances.fall[slot] * inverse;
        }
        const auto expandOne = [&, k](const Carried& state, WorkerTerms& out, GoalMass& reached) {
            const std::uint64_t occurred = state.key >> 16;
            const auto variables = static_cast<std::uint16_t>(state.key & VARIABLES);
            const std::uint64_t pending = open & ~occurred;
            // No further event of the segment: every pending one falls later, which none
            // ending at b can.
            if ((pending & ending) == 0) {
                long double mass = state.mass;
                std::uint64_t factors = 0;
                for (std::uint64_t bits = pending; bits != 0; bits &= bits - 1) {
                    mass *= chances.stay[static_cast<std::size_t>(std::countr_zero(bits))];
                    ++factors;
                }
                out.toEnd(state.key & keep, mass, plusRoundings(state.roundings, factors * (STAY_ROUNDINGS + 1)));
            }
            const std::uint32_t roundings = plusRoundings(state.roundings, STEP_ROUNDINGS);
            for (std::uint64_t bits = pending; bits != 0; bits &= bits - 1) {
                const auto slot = static_cast<std::size_t>(std::countr_zero(bits));
                const std::uint64_t bit = bits & (~bits + 1);
                const std::uint16_t after = model.play(slotEvent[slot], variables);
                const long double mass = state.mass * stepWeight[slot];
                if (model.goalHolds(after)) {
                    const Completion rest = out.completions.completion(k + 1, pending & ~bit);
                    reached.add(mass * rest.chance, plusRoundings(roundings, std::uint64_t{rest.roundings} + 1));
                } else {
                    out.toNext(((occurred | bit) << 16) | after, mass, roundings);
                }
            }
        };
        if (!expand(expandOne)) {
            return false;
        }
        drain(nextTables);
    }
    drain(endTables);
    return true;
}

bool Sweep::playPointEvent(std::uint32_t event) {
    const auto expandOne = [&](const Carried& state, WorkerTerms& out, GoalMass& reached) {
        const std::uint16_t after = model.play(event, static_cast<std::uint16_t>(state.key & VARIABLES));
        if (model.goalHolds(after)) {
            reached.add(state.mass, state.roundings);
        } else {
            out.toNext((state.key & ~VARIABLES) | after, state.mass, state.roundings);
        }
    };
    if (!expand(expandOne)) {
        return false;
    }
    drain(nextTables);
    return true;
}

template <class ExpandOne>
bool Sweep::expand(const ExpandOne& expandOne) {
    const std::size_t size = states.size();
    for (std::size_t begin = 0; begin < size; begin += BLOCK) {
        const std::size_t end = std::min(size, begin + BLOCK);
        const std::size_t chunks = (end - begin + CHUNK - 1) / CHUNK;
        chunkGoals.assign(chunks, GoalMass{});
        unsigned workers = 1;
        if (settings.threads > 1 && end - begin >= PARALLEL_BLOCK) {
            startPool();
            workers = pool->size();
        }
        // Worker w takes a run of whole chunks; the runs follow each other in the workers' order.
        const auto generate = [&](unsigned w) {
            WorkerTerms& mine = terms[w];
            for (std::size_t c = chunks * w / workers; c < chunks * (w + 1) / workers; ++c) {
                const std::size_t last = std::min(end, begin + (c + 1) * CHUNK);
                for (std::size_t i = begin + c * CHUNK; i < last; ++i) {
                    expandOne(states[i], mine, chunkGoals[c]);
                }
            }
        };
        if (workers == 1) {
            generate(0);
        } else {
            pool->run(generate);
        }
        for (const GoalMass& chunkGoal : chunkGoals) {
            if (chunkGoal.terms != 0) {
                goal.add(chunkGoal);
            }
        }
        if (!merge(workers)) {
            return false;
        }
        carried += end - begin;
        report();
    }
    return true;
}

// Adds the terms in their order and empties the list. The slots of the terms a few places
// on are asked for ahead: most of a merge's time is spent waiting for slots.
void addAll(MassTable& table, std::vector<Carried>& list) {
    constexpr std::size_t AHEAD = 12;
    const std::size_t size = list.size();
    for (std::size_t i = 0; i < size; ++i) {
        if (i + AHEAD < size) {
            table.prefetch(list[i + AHEAD]);
        }
        table.add(list[i], true);
    }
    list.clear();
}

bool Sweep::merge(unsigned workers) {
    std::size_t incoming = 0;
    for (unsigned w = 0; w < workers; ++w) {
        incoming += terms[w].count();
    }
    std::size_t holding = held();
    // Every shard takes its terms in the workers' order, which is the order of the states.
    if (holding + incoming <= settings.maxStates) {
        std::atomic<unsigned> nextShard{0};
        const auto mergeShards = [&](unsigned) {
            for (unsigned s = nextShard.fetch_add(1, std::memory_order_relaxed); s < SHARDS;
                 s = nextShard.fetch_add(1, std::memory_order_relaxed)) {
                for (unsigned w = 0; w < workers; ++w) {
                    addAll(nextTables[s], terms[w].next[s]);
                    addAll(endTables[s], terms[w].end[s]);
                }
            }
        };
        if (workers == 1) {
            mergeShards(0);
        } else {
            pool->run(mergeShards);
        }
        peak = std::max<std::uint64_t>(peak, held());
        return true;
    }
    // Near the limit: one state at a time, so that the sweep stops at the state that would
    // pass it (whether it does depends only on how many states are new, not on their order).
    bool refused = false;
    const auto mergeInto = [&](MassTable& table, const Carried& term) {
        const MassTable::Added added = table.add(term, holding < settings.maxStates);
        holding += added == MassTable::Added::inserted ? 1 : 0;
        refused = refused || added == MassTable::Added::refused;
    };
    for (unsigned s = 0; s < SHARDS; ++s) {
        for (unsigned w = 0; w < workers; ++w) {
            for (const Carried& term : terms[w].next[s]) {
                mergeInto(nextTables[s], term);
            }
            for (const Carried& term : terms[w].end[s]) {
                mergeInto(endTables[s], term);
            }
            terms[w].next[s].clear();
            terms[w].end[s].clear();
        }
    }
    peak = std::max<std::uint64_t>(peak, holding);
    return !refused;
}

void Sweep::drain(Tables& tables) {
    std::array<std::size_t, SHARDS + 1> offsets{};
    for (unsigned s = 0; s < SHARDS; ++s) {
        offsets[s + 1] = offsets[s] + tables[s].size();
    }
    states.clear();
    states.resize(offsets[SHARDS]);
    const auto drainShards = [&](unsigned w) {
        for (unsigned s = w; s < SHARDS; s += pool ? pool->size() : 1) {
            tables[s].drainInto(states.data() + offsets[s]);
        }
    };
    if (pool && states.size() >= PARALLEL_DRAIN) {
        pool->run(drainShards);
    } else {
        for (unsigned s = 0; s < SHARDS; ++s) {
            tables[s].drainInto(states.data() + offsets[s]);
        }
    }
}

void Sweep::startPool() {
    if (pool) {
        return;
    }
    pool.emplace(settings.threads);
    terms.resize(pool->size());
    for (WorkerTerms& worker : terms) {
        worker.completions.startSegment(chances);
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
    progress.statesHeld = held();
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
