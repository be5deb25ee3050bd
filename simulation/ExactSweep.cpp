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
constexpr std::size_t CHUNK = 64;
// The states expanded between two merges: fixed, so that every count is the same whatever
// the threads.
constexpr std::size_t BLOCK = 64 * CHUNK;
// A block of at least this many states is spread over the threads.
constexpr std::size_t PARALLEL_BLOCK = 8 * CHUNK;
constexpr std::size_t PARALLEL_DRAIN = std::size_t{1} << 14;

using Tables = std::array<MassTable, SHARDS>;

std::size_t sizeOf(const Tables& tables) {
    std::size_t size = 0;
    for (const MassTable& table : tables) {
        size += table.size();
    }
    return size;
}

void resetAll(Tables& tables, unsigned width) {
    for (MassTable& table : tables) {
        table.reset(width);
    }
}

// Where the states a block makes go: held in lists, by shard, when the block is spread over
// the threads (WorkerTerms), or added to the tables at once on the calling thread alone
// (TableSink). Either way every shard takes them in the order of the states they came from.
struct WorkerTerms {
    std::array<StateList, SHARDS> next;
    std::array<StateList, SHARDS> end;
    CompletionCache completions;

    void prefetchNext(std::uint64_t) const {}
    void toNext(std::uint64_t key, std::uint64_t hash, std::uint32_t roundings, const long double* terms) {
        StateList& list = next[hash >> SHARD_SHIFT];
        std::copy(terms, terms + list.width, list.append(key, roundings, static_cast<std::uint32_t>(hash)));
    }
    void toEnd(std::uint64_t key, long double mass, std::uint32_t roundings) {
        const std::uint64_t hash = hashOf(key);
        *end[hash >> SHARD_SHIFT].append(key, roundings, static_cast<std::uint32_t>(hash)) = mass;
    }
    void reset(unsigned nextWidth) {
        for (unsigned s = 0; s < SHARDS; ++s) {
            next[s].reset(nextWidth);
            end[s].reset(1);
        }
    }
    std::size_t count() const {
        std::size_t total = 0;
        for (unsigned s = 0; s < SHARDS; ++s) {
            total += next[s].size() + end[s].size();
        }
        return total;
    }
};

struct TableSink {
    std::array<MassTable, SHARDS>& next;
    std::array<MassTable, SHARDS>& end;
    CompletionCache& completions;
    std::size_t holding = 0;  // the states held, counted on as new ones come in
    std::size_t maxStates = 0;
    bool refused = false;

    void prefetchNext(std::uint64_t hash) const { next[hash >> SHARD_SHIFT].prefetch(static_cast<std::uint32_t>(hash)); }
    void toNext(std::uint64_t key, std::uint64_t hash, std::uint32_t roundings, const long double* terms) {
        add(next[hash >> SHARD_SHIFT], key, hash, roundings, terms);
    }
    void toEnd(std::uint64_t key, long double mass, std::uint32_t roundings) {
        add(end[hashOf(key) >> SHARD_SHIFT], key, hashOf(key), roundings, &mass);
    }
    void add(MassTable& table, std::uint64_t key, std::uint64_t hash, std::uint32_t roundings,
             const long double* terms) {
        const MassTable::Added added =
            table.add(key, roundings, static_cast<std::uint32_t>(hash), terms, holding < maxStates);
        holding += added == MassTable::Added::inserted ? 1 : 0;
        refused = refused || added == MassTable::Added::refused;
    }
};

// Adds the states of a list in their order and empties it, asking a few states ahead for
// the memory of their slots.
void addAll(MassTable& table, StateList& list) {
    constexpr std::size_t AHEAD = 8;
    const std::size_t size = list.size();
    for (std::size_t i = 0; i < size; ++i) {
        if (i + AHEAD < size) {
            table.prefetch(list.slotHashes[i + AHEAD]);
        }
        table.add(list.keys[i], list.roundings[i], list.slotHashes[i], list.coefficientsOf(i), true);
    }
    list.reset(list.width);
}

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
    void insertLevel(const StateList& level);
    void drain(Tables& tables);
    bool openEvent(std::uint32_t event);
    void closeEvent(std::uint32_t event) { openSlots &= ~(std::uint64_t{1} << eventSlot[event]); }
    std::size_t held() const { return states.size() + sizeOf(nextTables) + sizeOf(endTables) + waiting; }
    void startPool();
    void addGoals() {
        for (const GoalMass& chunkGoal : chunkGoals) {
            if (chunkGoal.terms != 0) {
                goal.add(chunkGoal);
            }
        }
    }
    void report();

    const ExactModel& model;
    const SweepSettings& settings;
    std::chrono::steady_clock::time_point started;
    std::chrono::steady_clock::time_point nextReport;
    std::optional<WorkerPool> pool;  // started at the first block worth spreading
    std::vector<WorkerTerms> terms;  // one for every worker
    StateList states;                // the level being expanded, or those at a boundary (width 1)
    Tables nextTables;
    Tables endTables;
    std::vector<StateList> levels;  // a segment's first states, by the open events occurred
    std::size_t waiting = 0;        // states of `levels` not yet taken into a table
    std::vector<GoalMass> chunkGoals;
    GoalMass goal;

    // The open events: slot j holds event slotEvent[j], whose interval ends at slotHigh[j].
    std::array<std::uint32_t, MAX_OPEN_EVENTS> slotEvent{};
    std::array<double, MAX_OPEN_EVENTS> slotHigh{};
    std::vector<std::uint32_t> eventSlot;
    std::uint64_t openSlots = 0;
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
    states.reset(1);
    *states.append(model.initialState, 0, static_cast<std::uint32_t>(hashOf(model.initialState))) = 1.0L;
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
    const auto numOfOpen = static_cast<unsigned>(std::popcount(open));
    for (unsigned k = 0; k <= numOfOpen; ++k) {
        const long double inverse = 1.0L / static_cast<long double>(k + 1);
        for (std::uint64_t bits = open; bits != 0; bits &= bits - 1) {
            const auto slot = static_cast<std::size_t>(std::countr_zero(bits));
            weights[slot][k] = chances.fall[slot] * inverse;
        }
    }

    // The states at a, by how many open events have occurred: a state of level m leads to
    // level m + 1 only, so the levels are summed one after another.
    levels.assign(numOfOpen + 1, StateList{});
    unsigned lowest = numOfOpen;
    for (std::size_t i = 0; i < states.size(); ++i) {
        const auto level = static_cast<unsigned>(std::popcount(states.keys[i] >> 16));
        lowest = std::min(lowest, level);
        *levels[level].append(states.keys[i], states.roundings[i], states.slotHashes[i]) = states.coefficientsOf(i)[0];
    }
    waiting = states.size();
    states.reset(1);
    resetAll(endTables, 1);
    resetAll(nextTables, 1);
    insertLevel(levels[lowest]);

    const std::uint64_t ending = chances.endingSlots;
    // The events ending at b have occurred in every state that reaches b: their bits go.
    const std::uint64_t keep = ~(ending << 16);
    // Coefficient i of a state of the level being expanded: kLow + i of its events occurred
    // in the segment, up to the most, level - lowest. Other k cannot occur: no state of the
    // segment's start lies at the level they lead back to.
    unsigned kLow = 0;
    for (unsigned level = lowest; level <= numOfOpen; ++level) {
        drain(nextTables);
        const unsigned width = level - lowest + 1 - kLow;
        const bool startsAbove = level < numOfOpen && !levels[level + 1].empty();
        const unsigned nextLow = startsAbove ? 0 : kLow + 1;
        const unsigned shift = kLow + 1 - nextLow;  // where a successor's coefficients begin
        const unsigned nextWidth = width + shift;
        resetAll(nextTables, nextWidth);
        for (WorkerTerms& worker : terms) {
            worker.reset(nextWidth);
        }
        if (startsAbove) {
            insertLevel(levels[level + 1]);
        }
        const auto expandOne = [&](std::size_t i, auto& out, GoalMass& reached) {
            const std::uint64_t key = states.keys[i];
            const long double* coefficients = states.coefficientsOf(i);
            const std::uint32_t roundings = states.roundings[i];
            const std::uint64_t occurred = key >> 16;
            const auto variables = static_cast<std::uint16_t>(key & VARIABLES);
            const std::uint64_t pending = open & ~occurred;
            const std::uint32_t stepped = plusRoundings(roundings, STEP_ROUNDINGS);
            // The successors' keys first, so that their slots are on the way while the masses
            // are computed; the mass that reaches the goal leaves at once.
            std::array<std::uint64_t, MAX_OPEN_EVENTS> nextKeys;
            std::array<std::uint64_t, MAX_OPEN_EVENTS> nextHashes;
            std::array<std::uint8_t, MAX_OPEN_EVENTS> nextSlots;
            unsigned successors = 0;
            for (std::uint64_t bits = pending; bits != 0; bits &= bits - 1) {
                const auto slot = static_cast<std::size_t>(std::countr_zero(bits));
                const std::uint64_t bit = bits & (~bits + 1);
                const std::uint16_t after = model.play(slotEvent[slot], variables);
                if (model.goalHolds(after)) {
                    const long double* weight = weights[slot].data() + kLow;
                    long double mass = 0.0L;
                    std::uint32_t most = 0;
                    for (unsigned c = 0; c < width; ++c) {
                        if (coefficients[c] != 0.0L) {
                            const Completion rest = out.completions.completion(kLow + c + 1, pending & ~bit);
                            mass += coefficients[c] * weight[c] * rest.chance;
                            most = std::max(most, rest.roundings);
                        }
                    }
                    reached.add(mass, plusRoundings(stepped, std::uint64_t{most} + 1 + (width - 1)));
                    continue;
                }
                nextKeys[successors] = ((occurred | bit) << 16) | after;
                nextHashes[successors] = hashOf(nextKeys[successors]);
                nextSlots[successors] = static_cast<std::uint8_t>(slot);
                out.prefetchNext(nextHashes[successors]);
                ++successors;
            }
            // No further event of the segment: every pending one falls later, which none
            // ending at b can. The coefficients are summed, then multiplied by the chances.
            if ((pending & ending) == 0) {
                long double mass = coefficients[0];
                for (unsigned c = 1; c < width; ++c) {
                    mass += coefficients[c];
                }
                std::uint64_t factors = 0;
                for (std::uint64_t bits = pending; bits != 0; bits &= bits - 1) {
                    mass *= chances.stay[static_cast<std::size_t>(std::countr_zero(bits))];
                    ++factors;
                }
                out.toEnd(key & keep, mass,
                          plusRoundings(roundings, (width - 1) + factors * (STAY_ROUNDINGS + 1)));
            }
            std::array<long double, MAX_OPEN_EVENTS + 1> term;
            std::fill(term.begin(), term.begin() + shift, 0.0L);
            for (unsigned t = 0; t < successors; ++t) {
                const long double* weight = weights[nextSlots[t]].data() + kLow;
                for (unsigned c = 0; c < width; ++c) {
                    term[shift + c] = coefficients[c] * weight[c];
                }
                out.toNext(nextKeys[t], nextHashes[t], stepped, term.data());
            }
        };
        if (!expand(expandOne)) {
            return false;
        }
        kLow = nextLow;
    }
    states.reset(1);
    drain(endTables);
    return true;
}

void Sweep::insertLevel(const StateList& level) {
    // The first states of a level, as coefficient 0 of a table of its width. They move from
    // waiting into the table: the states held do not grow.
    const unsigned width = nextTables[0].width();
    std::vector<long double> terms(width, 0.0L);
    for (std::size_t i = 0; i < level.size(); ++i) {
        terms[0] = level.coefficientsOf(i)[0];
        nextTables[hashOf(level.keys[i]) >> SHARD_SHIFT].add(level.keys[i], level.roundings[i], level.slotHashes[i],
                                                             terms.data(), true);
    }
    waiting -= level.size();
}

bool Sweep::playPointEvent(std::uint32_t event) {
    resetAll(nextTables, 1);
    for (WorkerTerms& worker : terms) {
        worker.reset(1);
    }
    const auto expandOne = [&](std::size_t i, auto& out, GoalMass& reached) {
        const std::uint64_t key = states.keys[i];
        const long double mass = states.coefficientsOf(i)[0];
        const std::uint16_t after = model.play(event, static_cast<std::uint16_t>(key & VARIABLES));
        if (model.goalHolds(after)) {
            reached.add(mass, states.roundings[i]);
        } else {
            const std::uint64_t next = (key & ~VARIABLES) | after;
            out.toNext(next, hashOf(next), states.roundings[i], &mass);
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
        if (settings.threads > 1 && end - begin >= PARALLEL_BLOCK) {
            startPool();
            const unsigned workers = pool->size();
            // Worker w takes a run of whole chunks; the runs follow each other in the workers'
            // order, and so do their lists when they are merged.
            pool->run([&](unsigned w) {
                WorkerTerms& mine = terms[w];
                for (std::size_t c = chunks * w / workers; c < chunks * (w + 1) / workers; ++c) {
                    const std::size_t last = std::min(end, begin + (c + 1) * CHUNK);
                    for (std::size_t i = begin + c * CHUNK; i < last; ++i) {
                        expandOne(i, mine, chunkGoals[c]);
                    }
                }
            });
            addGoals();
            if (!merge(workers)) {
                return false;
            }
        } else {
            TableSink sink{nextTables, endTables, terms[0].completions, held(), settings.maxStates};
            for (std::size_t c = 0; c < chunks; ++c) {
                const std::size_t last = std::min(end, begin + (c + 1) * CHUNK);
                for (std::size_t i = begin + c * CHUNK; i < last; ++i) {
                    expandOne(i, sink, chunkGoals[c]);
                }
            }
            addGoals();
            peak = std::max<std::uint64_t>(peak, sink.holding);
            if (sink.refused) {
                return false;
            }
        }
        carried += end - begin;
        report();
    }
    return true;
}

bool Sweep::merge(unsigned workers) {
    std::size_t incoming = 0;
    for (unsigned w = 0; w < workers; ++w) {
        incoming += terms[w].count();
    }
    std::size_t holding = held();
    // Every shard takes its states in the workers' order, which is the order of the states
    // they came from.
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
    const auto mergeInto = [&](MassTable& table, StateList& list) {
        for (std::size_t i = 0; i < list.size() && !refused; ++i) {
            const MassTable::Added added = table.add(list.keys[i], list.roundings[i], list.slotHashes[i],
                                                     list.coefficientsOf(i), holding < settings.maxStates);
            holding += added == MassTable::Added::inserted ? 1 : 0;
            refused = added == MassTable::Added::refused;
        }
        list.reset(list.width);
    };
    for (unsigned s = 0; s < SHARDS; ++s) {
        for (unsigned w = 0; w < workers; ++w) {
            mergeInto(nextTables[s], terms[w].next[s]);
            mergeInto(endTables[s], terms[w].end[s]);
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
    states.reset(tables[0].width());
    states.resize(offsets[SHARDS]);
    if (pool && states.size() >= PARALLEL_DRAIN) {
        const unsigned workers = pool->size();
        pool->run([&](unsigned w) {
            for (unsigned s = w; s < SHARDS; s += workers) {
                tables[s].drainInto(states, offsets[s]);
            }
        });
    } else {
        for (unsigned s = 0; s < SHARDS; ++s) {
            tables[s].drainInto(states, offsets[s]);
        }
    }
}

void Sweep::startPool() {
    if (pool) {
        return;
    }
    pool.emplace(settings.threads);
    const unsigned nextWidth = terms[0].next[0].width;
    terms.resize(pool->size());
    for (WorkerTerms& worker : terms) {
        worker.completions.startSegment(chances);
        worker.reset(nextWidth);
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
