#include "QuietRun.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "ContinuousRun.h"
#include "TimePointDrawing.h"

namespace tempora {

namespace {

// Events in one bucket of at most this many are put in order by insertion.
constexpr std::size_t SMALL_BUCKET = 16;
// Runs of at most this many events are put in order by counting.
constexpr std::size_t SMALL_RUN = 24;
// The most slice points laid out as ranks (half a megabyte).
constexpr std::size_t MAX_TABLE = std::size_t{1} << 17;

constexpr std::int64_t BELOW_EVERY_KEY = std::numeric_limits<std::int64_t>::min();

// A double as a whole number of the same order: equal doubles (both zeros alike) give equal
// keys, a smaller double a smaller key. The bits of a negative double count down as it grows,
// so all but the sign bit are flipped. No key is BELOW_EVERY_KEY.
std::int64_t orderedKey(double x) {
    const auto bits = std::bit_cast<std::int64_t>(x == 0.0 ? 0.0 : x);
    return bits >= 0 ? bits : bits ^ std::numeric_limits<std::int64_t>::max();
}

double fromOrderedKey(std::int64_t key) {
    return std::bit_cast<double>(key >= 0 ? key : key ^ std::numeric_limits<std::int64_t>::max());
}

// Slice k's tick: it fits, though the product alone may not, so the arithmetic wraps unsigned.
std::int64_t tickOf(std::int64_t first, std::int64_t step, std::uint32_t k) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(first) + static_cast<std::uint64_t>(step) * k);
}

template <class Iterator>
void insertionSort(Iterator first, Iterator last) {
    if (first == last) {
        return;
    }
    for (Iterator i = first + 1; i != last; ++i) {
        const auto entry = *i;
        Iterator j = i;
        for (; j != first && entry.key < (j - 1)->key; --j) {
            *j = *(j - 1);
        }
        *j = entry;
    }
}

}  // namespace

QuietRunner::QuietRunner(const TemporalInstance& instance, int granularityScale, TimePointModel model, RunnerUse use) {
    layOut(instance, granularityScale, model, use);
}

void QuietRunner::reset(const TemporalInstance& instance, int granularityScale, TimePointModel model, RunnerUse use) {
    // A runner as made anew, but for the buffers, which keep their memory.
    QuietRunner fresh;
    const auto keep = [](auto& to, auto& from) {
        to = std::move(from);
        to.clear();
    };
    keep(fresh.events, events);
    keep(fresh.rules, rules);
    keep(fresh.ruleStarts, ruleStarts);
    keep(fresh.sliceRanks, sliceRanks);
    keep(fresh.gridKeys, gridKeys);
    keep(fresh.gridTimes, gridTimes);
    keep(fresh.gridWords, gridWords);
    keep(fresh.gridEvents, gridEvents);
    keep(fresh.slots, slots);
    keep(fresh.drawn, drawn);
    keep(fresh.ordered, ordered);
    keep(fresh.bucketStarts, bucketStarts);
    *this = std::move(fresh);
    layOut(instance, granularityScale, model, use);
}

void QuietRunner::layOut(const TemporalInstance& instance, int scale, TimePointModel timePointModel, RunnerUse use) {
    model = timePointModel;
    initialState = stateBits(instance.initialState.stateBitset);
    property = Property::ofGoal(instance);
    granularityScale = scale;
    scaleAsDouble = static_cast<double>(scale);
    layOutEvents(instance);
    if (model == TimePointModel::continuous) {
        layOutContinuous(instance);
        return;
    }
    if (events.empty() || granularityScale < 1) {
        return;  // every run is decided before its first draw
    }
    double low = 0.0;
    double high = 0.0;
    if (!spanOfTimePoints(instance, low, high)) {
        return;
    }
    if (use == RunnerUse::many_runs) {
        buildGrid();
        if (onGrid) {
            return;
        }
    }
    layOutHashed(low, high);
}

void QuietRunner::layOutEvents(const TemporalInstance& instance) {
    std::size_t numOfRules = 0;
    for (const Event& event : instance.vectOfEvents) {
        numOfRules += event.vectOfCausalRules.size();
    }
    rules.reserve(numOfRules);
    events.reserve(instance.vectOfEvents.size());
    ruleStarts.reserve(instance.vectOfEvents.size() + 1);
    for (const Event& event : instance.vectOfEvents) {
        EventData data;
        data.earliest = event.earliestTimePoint;
        data.width = event.latestTimePoint - event.earliestTimePoint;
        data.divisor = scaleAsDouble;
        // The console's midpoints multiply before they divide. Where a finite width times the
        // largest k + 0.5 passes the largest double, the width is divided once here instead, so
        // that every midpoint stays finite and inside the interval.
        if (std::isfinite(data.width) && std::isinf(data.width * (scaleAsDouble - 0.5))) {
            data.width /= scaleAsDouble;
            data.divisor = 1.0;
        }
        ruleStarts.push_back(static_cast<std::uint32_t>(rules.size()));
        for (const CausalRule& rule : event.vectOfCausalRules) {
            rules.push_back(RuleMasks::of(rule));
        }
        events.push_back(data);
    }
    ruleStarts.push_back(static_cast<std::uint32_t>(rules.size()));
}

bool QuietRunner::spanOfTimePoints(const TemporalInstance& instance, double& low, double& high) {
    low = std::numeric_limits<double>::infinity();
    high = -std::numeric_limits<double>::infinity();
    if (model != TimePointModel::exact_ticks) {
        for (const Event& event : instance.vectOfEvents) {
            low = std::min({low, event.earliestTimePoint, event.latestTimePoint});
            high = std::max({high, event.earliestTimePoint, event.latestTimePoint});
        }
        return true;
    }
    const detail::ExactTicks ticks = detail::exactTicks(instance.vectOfEvents, granularityScale);
    if (!ticks.fits) {
        noExactTicks = true;
        eventWithoutTicks = ticks.refusedEvent;
        return false;
    }
    ticksPerUnit = ticks.ticksPerUnit;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const detail::EventTicks& eventTicks = ticks.events[i];
        events[i].firstTick = eventTicks.first;
        events[i].tickStep = eventTicks.step;
        const auto first = static_cast<double>(eventTicks.first);
        const auto last = static_cast<double>(
            tickOf(eventTicks.first, eventTicks.step, static_cast<std::uint32_t>(granularityScale - 1)));
        low = std::min({low, first, last});
        high = std::max({high, first, last});
    }
    return true;
}

void QuietRunner::layOutHashed(double low, double high) {
    const std::size_t numOfEvents = events.size();
    slots.assign(std::bit_ceil(std::max<std::size_t>(16, 4 * numOfEvents)), Slot{});
    slotMask = slots.size() - 1;
    slotShift = 64 - std::countr_zero(slots.size());  // the product's top bits pick the slot
    drawn.resize(numOfEvents);
    ordered.resize(numOfEvents);

    // Buckets only where they are sure to be finite numbers; otherwise a plain sort.
    const std::size_t numOfBuckets = std::max<std::size_t>(1, numOfEvents);
    const double span = high - low;
    const double perUnit = static_cast<double>(numOfBuckets) / span;
    if (numOfEvents > 1 && std::isfinite(low) && std::isfinite(high) && span > 0.0 && std::isfinite(perUnit) &&
        perUnit > 0.0) {
        bucketed = true;
        lowest = low;
        bucketsPerUnit = perUnit;
        bucketStarts.assign(numOfBuckets + 1, 0);
    }
}

bool QuietRunner::keyOf(const EventData& event, std::uint32_t k, std::int64_t& key) const {
    if (model == TimePointModel::exact_ticks) {
        key = tickOf(event.firstTick, event.tickStep, k);
        return true;
    }
    // The width times k + 0.5, divided by the scale, plus the start, in exactly this order (the
    // console program's midpoints, bit for bit; a width near the largest double is divided
    // already, see layOut).
    const double timePoint = (event.width * (static_cast<double>(k) + 0.5)) / event.divisor + event.earliest;
    key = orderedKey(timePoint);
    return timePoint == timePoint;
}

double QuietRunner::timeOfKey(std::int64_t key) const {
    return model == TimePointModel::exact_ticks ? detail::timeOfTick(key, ticksPerUnit) : fromOrderedKey(key);
}

std::int64_t QuietRunner::boundKey(double timeBound) {
    if (boundKnown && std::bit_cast<std::uint64_t>(timeBound) == std::bit_cast<std::uint64_t>(lastBound)) {
        return lastBoundKey;
    }
    boundKnown = true;
    lastBound = timeBound;
    if (timeBound != timeBound) {
        lastBoundKey = BELOW_EVERY_KEY;  // no time point is <= NaN
    } else if (model == TimePointModel::exact_ticks) {
        lastBoundKey = detail::ticksAtOrBelow(timeBound, ticksPerUnit);
    } else {
        lastBoundKey = orderedKey(timeBound);
    }
    if (onGrid) {
        lastBoundRank = static_cast<std::uint32_t>(std::upper_bound(gridKeys.begin(), gridKeys.end(), lastBoundKey) -
                                                   gridKeys.begin());
    }
    return lastBoundKey;
}

bool QuietRunner::taken(std::int64_t key) const {
    for (auto slot = static_cast<std::size_t>((static_cast<std::uint64_t>(key) * SPLITMIX64_GAMMA) >> slotShift);;
         slot = (slot + 1) & slotMask) {
        if (slots[slot].stamp != stamp) {
            return false;
        }
        if (slots[slot].key == key) {
            return true;
        }
    }
}

void QuietRunner::take(std::int64_t key) {
    auto slot = static_cast<std::size_t>((static_cast<std::uint64_t>(key) * SPLITMIX64_GAMMA) >> slotShift);
    while (slots[slot].stamp == stamp) {
        slot = (slot + 1) & slotMask;
    }
    slots[slot] = Slot{key, stamp};
}

bool QuietRunner::everyHashedSliceTaken(std::uint32_t eventIndex, std::uint32_t reachable) const {
    const EventData& event = events[eventIndex];
    // Exact ticks of distinct slices differ unless the interval is one point: an event with
    // more points than there are points taken has one free.
    const bool onePoint = model == TimePointModel::exact_ticks && event.tickStep == 0;
    if (model == TimePointModel::exact_ticks && (onePoint ? 1 : reachable) > eventIndex) {
        return false;
    }
    // Every slice of a one-point interval has the same tick: its first says it all.
    const std::uint32_t slices = onePoint ? std::min<std::uint32_t>(reachable, 1) : reachable;
    for (std::uint32_t k = 0; k < slices; ++k) {
        std::int64_t key = 0;
        if (!keyOf(event, k, key) || !taken(key)) {
            return false;
        }
    }
    return true;
}

std::uint32_t QuietRunner::bucketOf(std::int64_t key) const {
    // Never decreasing in the time point: the value (the time, or the tick as a double) never
    // decreases with the key, and subtracting, multiplying by a positive number, the clamp
    // and the cut to a whole number all round monotonically.
    const double value = model == TimePointModel::exact_ticks ? static_cast<double>(key) : fromOrderedKey(key);
    const double position = (value - lowest) * bucketsPerUnit;
    const auto last = static_cast<std::uint32_t>(bucketStarts.size() - 2);
    if (!(position >= 0.0)) {
        return 0;
    }
    if (!(position < static_cast<double>(last))) {
        return last;
    }
    return static_cast<std::uint32_t>(position);
}

void QuietRunner::sortByTime(std::size_t count) {
    const auto byTime = [](const Entry& a, const Entry& b) { return a.key < b.key; };
    const auto first = drawn.begin();
    const auto last = drawn.begin() + static_cast<std::ptrdiff_t>(count);
    if (count <= SMALL_RUN) {
        // Each entry's place is the number of time points below its own (all are distinct):
        // comparisons without branches, cheaper than sorting a handful.
        for (auto entry = first; entry != last; ++entry) {
            std::size_t place = 0;
            for (auto other = first; other != last; ++other) {
                place += other->key < entry->key ? 1 : 0;
            }
            ordered[place] = *entry;
        }
        return;
    }
    if (!bucketed) {
        std::copy(first, last, ordered.begin());
        std::sort(ordered.begin(), ordered.begin() + static_cast<std::ptrdiff_t>(count), byTime);
        return;
    }
    // Counting sort by bucket: afterwards bucketStarts[b] is where bucket b ends.
    std::fill(bucketStarts.begin(), bucketStarts.end(), 0);
    std::uint32_t largestBucket = 0;
    for (auto entry = first; entry != last; ++entry) {
        entry->bucket = bucketOf(entry->key);
        largestBucket = std::max(largestBucket, ++bucketStarts[entry->bucket + 1]);
    }
    for (std::size_t b = 1; b < bucketStarts.size(); ++b) {
        bucketStarts[b] += bucketStarts[b - 1];
    }
    for (auto entry = first; entry != last; ++entry) {
        ordered[bucketStarts[entry->bucket]++] = *entry;
    }
    // A bucket's time points all lie below the next bucket's, so an insertion never moves an
    // entry out of its bucket: with small buckets one pass of insertions orders everything.
    if (largestBucket <= SMALL_BUCKET) {
        insertionSort(ordered.begin(), ordered.begin() + static_cast<std::ptrdiff_t>(count));
        return;
    }
    std::size_t begin = 0;
    for (std::size_t b = 0; b + 1 < bucketStarts.size(); ++b) {
        const std::size_t end = bucketStarts[b];
        const auto from = ordered.begin() + static_cast<std::ptrdiff_t>(begin);
        const auto to = ordered.begin() + static_cast<std::ptrdiff_t>(end);
        if (end - begin > SMALL_BUCKET) {
            std::sort(from, to, byTime);
        } else {
            insertionSort(from, to);
        }
        begin = end;
    }
}

PropertyVerdict QuietRunner::play(std::uint32_t eventIndex, std::uint16_t& state) const {
    state = playEvent(rules.data() + ruleStarts[eventIndex], rules.data() + ruleStarts[eventIndex + 1], state);
    return property.verdict(state);
}

void settleRun(QuietRun& result, PropertyVerdict verdict, double time) {
    if (verdict == PropertyVerdict::reached) {
        result.outcome = SimulationOutcome::goal_accomplished;
        result.goalTime = time;
    } else {
        result.avoided = true;
        result.avoidedTime = time;
    }
}

void QuietRunner::buildGrid() {
    // Every time point any event can take, sorted and without repeats: a time point becomes
    // its rank, equal points share a rank, and the ranks taken are bits of a mask read in
    // order. Only when the table is small and the mask is not much longer than the events
    // are many.
    const std::size_t numOfEvents = events.size();
    const auto numOfSlices = static_cast<std::uint32_t>(granularityScale);
    if (numOfEvents * numOfSlices > MAX_TABLE) {
        return;
    }
    std::vector<std::int64_t> keys;
    keys.reserve(numOfEvents * numOfSlices);
    for (const EventData& event : events) {
        for (std::uint32_t k = 0; k < numOfSlices; ++k) {
            std::int64_t key = 0;
            if (keyOf(event, k, key)) {
                keys.push_back(key);
            }
        }
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    const std::size_t numOfWords = (keys.size() + 63) / 64;
    if (numOfWords > 2 * numOfEvents + 16) {
        return;
    }
    const std::uint32_t consoleSlices = std::min<std::uint32_t>(numOfSlices, RandomSource::MAX_DRAW + 1);
    sliceRanks.reserve(numOfEvents * numOfSlices);
    for (EventData& event : events) {
        event.firstSlice = static_cast<std::uint32_t>(sliceRanks.size());
        std::uint32_t distinct = 0;
        std::uint32_t previous = NO_RANK;
        for (std::uint32_t k = 0; k < numOfSlices; ++k) {
            std::int64_t key = 0;
            std::uint32_t rank = NO_RANK;
            if (keyOf(event, k, key)) {
                rank = static_cast<std::uint32_t>(std::lower_bound(keys.begin(), keys.end(), key) - keys.begin());
            }
            // The points of an event never fall and never rise as k grows: repeats stand together.
            distinct += rank != previous && rank != NO_RANK ? 1 : 0;
            previous = rank;
            sliceRanks.push_back(rank);
            if (k + 1 == consoleSlices) {
                event.distinctConsoleSlices = distinct;
            }
        }
        event.distinctSlices = distinct;
    }
    gridTimes.resize(keys.size());
    for (std::size_t rank = 0; rank < keys.size(); ++rank) {
        gridTimes[rank] = timeOfKey(keys[rank]);
    }
    gridKeys = std::move(keys);
    gridWords.assign(numOfWords, 0);
    gridEvents.assign(gridKeys.size(), 0);
    onGrid = true;
}

bool QuietRunner::isOnGrid(std::uint32_t rank) const { return ((gridWords[rank >> 6] >> (rank & 63)) & 1u) != 0; }

bool QuietRunner::everyRankTaken(std::uint32_t eventIndex, std::uint32_t reachable) const {
    const EventData& event = events[eventIndex];
    // An event with more distinct points than the points taken so far always has one free.
    const std::uint32_t distinct =
        reachable < static_cast<std::uint32_t>(granularityScale) ? event.distinctConsoleSlices : event.distinctSlices;
    if (distinct > eventIndex) {
        return false;
    }
    const std::uint32_t* ranks = sliceRanks.data() + event.firstSlice;
    for (std::uint32_t k = 0; k < reachable; ++k) {
        if (ranks[k] == NO_RANK || !isOnGrid(ranks[k])) {
            return false;
        }
    }
    return true;
}

// The grid has at most 2 n + 16 words (buildGrid): reading them all is as cheap as keeping
// the range of the ranks a run takes.
void QuietRunner::clearGrid() { std::fill(gridWords.begin(), gridWords.end(), 0); }

void QuietRunner::collectGrid(std::vector<TimedEvent>& inTimeOrder) {
    for (std::size_t word = 0; word < gridWords.size(); ++word) {
        for (std::uint64_t bits = gridWords[word]; bits != 0; bits &= bits - 1) {
            const auto rank = static_cast<std::uint32_t>(word * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
            inTimeOrder.push_back(TimedEvent{EventId{gridEvents[rank]}, gridTimes[rank]});
        }
        gridWords[word] = 0;
    }
}

template <class Slices, class Source>
TimePointDraw QuietRunner::drawWith(Source& random) {
    const auto numOfEvents = static_cast<std::uint32_t>(events.size());
    if (numOfEvents == 0) {
        return TimePointDraw{};
    }
    if (model == TimePointModel::continuous) {
        return drawContinuous(random);
    }
    if (granularityScale < 1) {
        return TimePointDraw{false, EventId{0}};
    }
    if (noExactTicks) {
        return TimePointDraw{false, eventWithoutTicks, NotRunReason::no_exact_ticks};
    }
    // The slices and the placements are locals, on raw pointers to the buffers, so that the
    // generator's state stays in registers.
    Slices slices(random, granularityScale);
    const EventData* const eventData = events.data();
    if (onGrid) {
        const std::uint32_t* const ranks = sliceRanks.data();
        std::uint64_t* const words = gridWords.data();
        std::uint32_t* const owners = gridEvents.data();
        const auto place = [&](std::uint32_t i, std::uint32_t k) {
            const std::uint32_t rank = ranks[eventData[i].firstSlice + k];
            if (rank == NO_RANK) {
                return Placed::no_number;
            }
            const std::uint64_t bit = std::uint64_t{1} << (rank & 63);
            if ((words[rank >> 6] & bit) != 0) {
                return Placed::taken;
            }
            words[rank >> 6] |= bit;
            owners[rank] = i;
            return Placed::placed;
        };
        return detail::drawDistinctTimePoints(
            numOfEvents, slices, place,
            [this](std::uint32_t i, std::uint32_t reachable) { return everyRankTaken(i, reachable); });
    }
    ++stamp;
    if (stamp == 0) {  // the run counter wrapped: forget every old mark
        std::fill(slots.begin(), slots.end(), Slot{});
        stamp = 1;
    }
    Entry* const entries = drawn.data();
    const auto place = [&](std::uint32_t i, std::uint32_t k) {
        std::int64_t key = 0;
        if (!keyOf(eventData[i], k, key)) {
            return Placed::no_number;
        }
        if (taken(key)) {
            return Placed::taken;
        }
        take(key);
        entries[i] = Entry{key, i, 0};
        return Placed::placed;
    };
    return detail::drawDistinctTimePoints(numOfEvents, slices, place, [this](std::uint32_t i, std::uint32_t reachable) {
        return everyHashedSliceTaken(i, reachable);
    });
}

QuietRun QuietRunner::playDrawn(const TimePointDraw& draw, double timeBound) {
    if (!draw.complete) {
        if (onGrid) {
            clearGrid();
        }
        QuietRun result;
        result.outcome = SimulationOutcome::not_run;
        result.blockedEventId = draw.blockedEventId;
        result.reason = draw.reason;
        return result;
    }
    if (property.verdict(initialState, false) == PropertyVerdict::failed) {
        if (onGrid) {
            clearGrid();
        }
        QuietRun result;
        result.avoided = true;
        return result;
    }
    if (events.empty()) {
        return QuietRun{};
    }
    if (model == TimePointModel::continuous) {
        return playContinuous(timeBound);
    }
    return onGrid ? playOnGrid(timeBound) : playHashed(timeBound);
}

QuietRun QuietRunner::playHashed(double timeBound) {
    QuietRun result;
    sortByTime(events.size());
    const std::int64_t lastKey = boundKey(timeBound);
    std::uint16_t state = initialState;
    for (const Entry& entry : ordered) {
        if (entry.key > lastKey) {
            return result;  // the goal did not hold by the bound
        }
        if (const PropertyVerdict verdict = play(entry.event, state); verdict != PropertyVerdict::open) {
            settleRun(result, verdict, timeOfKey(entry.key));
            return result;
        }
    }
    return result;
}

QuietRun QuietRunner::playOnGrid(double timeBound) {
    QuietRun result;
    boundKey(timeBound);
    const std::uint32_t pastRank = lastBoundRank;
    // The taken ranks in ascending order are the time points in ascending order. Each word is
    // emptied as it is read, so that the next run finds the mask empty.
    std::uint16_t state = initialState;
    const auto numOfWords = static_cast<std::uint32_t>(gridWords.size());
    for (std::uint32_t word = 0; word < numOfWords; ++word) {
        std::uint64_t bits = gridWords[word];
        gridWords[word] = 0;
        while (bits != 0) {
            const std::uint32_t rank = word * 64 + static_cast<std::uint32_t>(std::countr_zero(bits));
            bits &= bits - 1;
            const bool past = rank >= pastRank;
            const PropertyVerdict verdict = past ? PropertyVerdict::open : play(gridEvents[rank], state);
            if (past || verdict != PropertyVerdict::open) {
                std::fill(gridWords.begin() + word + 1, gridWords.end(), 0);
                if (!past) {
                    settleRun(result, verdict, gridTimes[rank]);
                }
                return result;
            }
        }
    }
    return result;
}

TimePointDraw QuietRunner::listDrawn(const TimePointDraw& draw, std::vector<TimedEvent>& inTimeOrder) {
    inTimeOrder.clear();
    if (model == TimePointModel::continuous) {
        listContinuous(draw.complete ? events.size() : 0, inTimeOrder);
        return draw;
    }
    if (onGrid) {
        collectGrid(inTimeOrder);
        return draw;
    }
    // The events before the blocked one got their points; a refused run drew none.
    const bool drewSome = draw.complete || draw.reason == NotRunReason::no_time_point_of_its_own;
    const std::size_t count = draw.complete ? events.size() : drewSome ? draw.blockedEventId.index() : 0;
    if (count == 0) {
        return draw;
    }
    sortByTime(count);
    for (std::size_t i = 0; i < count; ++i) {
        inTimeOrder.push_back(TimedEvent{EventId{ordered[i].event}, timeOfKey(ordered[i].key)});
    }
    return draw;
}

QuietRun QuietRunner::run(RandomSource& random, double timeBound) {
    return playDrawn(drawWith<detail::ConsoleSlices>(random), timeBound);
}

QuietRun QuietRunner::run(Xoshiro256& random, double timeBound) {
    return playDrawn(drawWith<detail::SoundSlices>(random), timeBound);
}

TimePointDraw QuietRunner::draw(RandomSource& random, std::vector<TimedEvent>& inTimeOrder) {
    return listDrawn(drawWith<detail::ConsoleSlices>(random), inTimeOrder);
}

TimePointDraw QuietRunner::draw(Xoshiro256& random, std::vector<TimedEvent>& inTimeOrder) {
    return listDrawn(drawWith<detail::SoundSlices>(random), inTimeOrder);
}

}  // namespace tempora
