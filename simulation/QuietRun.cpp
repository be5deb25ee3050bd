#include "QuietRun.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace tempora {

namespace {

std::uint16_t maskOf(const VarBitset& bits) { return static_cast<std::uint16_t>(bits.to_ulong()); }

// Events in one bucket of at most this many are put in order by insertion.
constexpr std::size_t SMALL_BUCKET = 16;
// Runs of at most this many events are put in order by counting.
constexpr std::size_t SMALL_RUN = 24;
// The most slice points laid out as ranks (half a megabyte).
constexpr std::size_t MAX_TABLE = std::size_t{1} << 17;

template <class Iterator>
void insertionSort(Iterator first, Iterator last) {
    if (first == last) {
        return;
    }
    for (Iterator i = first + 1; i != last; ++i) {
        const auto entry = *i;
        Iterator j = i;
        for (; j != first && entry.timePoint < (j - 1)->timePoint; --j) {
            *j = *(j - 1);
        }
        *j = entry;
    }
}

}  // namespace

QuietRunner::QuietRunner(const TemporalInstance& instance, int granularityScale)
    : initialState(maskOf(instance.initialState.stateBitset)),
      goalPositive(maskOf(instance.goal.positiveVarBitset)),
      goalNegative(maskOf(instance.goal.negativeVarBitset)),
      granularityScale(granularityScale),
      scaleAsDouble(static_cast<double>(granularityScale)) {
    // draw mod scale without a division: both are below 2^16 (a draw is at most 32767, and a
    // scale above 32768 is never reached by a draw), which 32-bit fixed point computes exactly.
    moduloDivisor = static_cast<std::uint32_t>(std::clamp(granularityScale, 1, RandomSource::MAX_DRAW + 1));
    moduloMultiplier = static_cast<std::uint32_t>(0xFFFFFFFFu / moduloDivisor + 1u);

    events.reserve(instance.vectOfEvents.size());
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    for (const Event& event : instance.vectOfEvents) {
        EventData data;
        data.earliest = event.earliestTimePoint;
        data.width = event.latestTimePoint - event.earliestTimePoint;
        data.firstRule = static_cast<std::uint32_t>(rules.size());
        data.numOfRules = static_cast<std::uint32_t>(event.vectOfCausalRules.size());
        const std::vector<CausalRule>& eventRules = event.vectOfCausalRules;
        for (std::size_t k = eventRules.size(); k-- > 0;) {
            const CausalRule& rule = eventRules[k];
            rules.push_back(RuleMasks{
                maskOf(rule.preConditions.positiveVarBitset), maskOf(rule.preConditions.negativeVarBitset),
                maskOf(rule.postConditions.positiveVarBitset), maskOf(rule.postConditions.negativeVarBitset)});
        }
        events.push_back(data);
        low = std::min({low, event.earliestTimePoint, event.latestTimePoint});
        high = std::max({high, event.earliestTimePoint, event.latestTimePoint});
    }

    buildGrid();
    if (onGrid) {
        return;
    }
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

bool QuietRunner::taken(double timePoint) const {
    // Equal doubles must hash alike: both zeros go to the bits of +0.
    const double key = timePoint == 0.0 ? 0.0 : timePoint;
    const auto bits = std::bit_cast<std::uint64_t>(key);
    for (auto slot = static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> slotShift);;
         slot = (slot + 1) & slotMask) {
        if (slots[slot].stamp != stamp) {
            return false;
        }
        if (slots[slot].timePoint == timePoint) {
            return true;
        }
    }
}

void QuietRunner::take(double timePoint) {
    const double key = timePoint == 0.0 ? 0.0 : timePoint;
    const auto bits = std::bit_cast<std::uint64_t>(key);
    auto slot = static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> slotShift);
    while (slots[slot].stamp == stamp) {
        slot = (slot + 1) & slotMask;
    }
    slots[slot] = Slot{timePoint, stamp};
}

bool QuietRunner::everySlicePointTaken(const EventData& event) const {
    // Only slices below 32768 can ever be drawn.
    const auto reachableSlices = static_cast<std::uint32_t>(std::min(granularityScale, RandomSource::MAX_DRAW + 1));
    for (std::uint32_t k = 0; k < reachableSlices; ++k) {
        if (!taken(slicePoint(event, k))) {
            return false;
        }
    }
    return true;
}

std::uint32_t QuietRunner::bucketOf(double timePoint) const {
    // Never decreasing in the time point: subtracting and multiplying by a positive number
    // round monotonically, and so do the clamp and the cut to a whole number.
    const double position = (timePoint - lowest) * bucketsPerUnit;
    const auto last = static_cast<std::uint32_t>(bucketStarts.size() - 2);
    if (!(position >= 0.0)) {
        return 0;
    }
    if (!(position < static_cast<double>(last))) {
        return last;
    }
    return static_cast<std::uint32_t>(position);
}

void QuietRunner::sortByTime() {
    const auto byTime = [](const Entry& a, const Entry& b) { return a.timePoint < b.timePoint; };
    if (drawn.size() <= SMALL_RUN) {
        // Each entry's place is the number of time points below its own (all are distinct):
        // comparisons without branches, cheaper than sorting a handful.
        for (const Entry& entry : drawn) {
            std::size_t place = 0;
            for (const Entry& other : drawn) {
                place += other.timePoint < entry.timePoint ? 1 : 0;
            }
            ordered[place] = entry;
        }
        return;
    }
    if (!bucketed) {
        std::copy(drawn.begin(), drawn.end(), ordered.begin());
        std::sort(ordered.begin(), ordered.end(), byTime);
        return;
    }
    // Counting sort by bucket: afterwards bucketStarts[b] is where bucket b ends.
    std::fill(bucketStarts.begin(), bucketStarts.end(), 0);
    std::uint32_t largestBucket = 0;
    for (Entry& entry : drawn) {
        entry.bucket = bucketOf(entry.timePoint);
        largestBucket = std::max(largestBucket, ++bucketStarts[entry.bucket + 1]);
    }
    for (std::size_t b = 1; b < bucketStarts.size(); ++b) {
        bucketStarts[b] += bucketStarts[b - 1];
    }
    for (const Entry& entry : drawn) {
        ordered[bucketStarts[entry.bucket]++] = entry;
    }
    // A bucket's time points all lie below the next bucket's, so an insertion never moves an
    // entry out of its bucket: with small buckets one pass of insertions orders everything.
    if (largestBucket <= SMALL_BUCKET) {
        insertionSort(ordered.begin(), ordered.end());
        return;
    }
    std::size_t begin = 0;
    for (std::size_t b = 0; b + 1 < bucketStarts.size(); ++b) {
        const std::size_t end = bucketStarts[b];
        const auto first = ordered.begin() + static_cast<std::ptrdiff_t>(begin);
        const auto last = ordered.begin() + static_cast<std::ptrdiff_t>(end);
        if (end - begin > SMALL_BUCKET) {
            std::sort(first, last, byTime);
        } else {
            insertionSort(first, last);
        }
        begin = end;
    }
}

QuietRun QuietRunner::run(RandomSource& random, double timeBound) {
    QuietRun result;
    const auto numOfEvents = static_cast<std::uint32_t>(events.size());
    if (numOfEvents == 0) {
        return result;
    }
    if (granularityScale < 1) {
        result.outcome = SimulationOutcome::NOT_RUN;
        return result;
    }
    if (onGrid) {
        return runOnGrid(random, timeBound);
    }
    ++stamp;
    if (stamp == 0) {  // the run counter wrapped: forget every old mark
        std::fill(slots.begin(), slots.end(), Slot{});
        stamp = 1;
    }
    for (std::uint32_t i = 0; i < numOfEvents; ++i) {
        const EventData& event = events[i];
        bool exhaustionChecked = false;
        for (;;) {
            const auto r = static_cast<std::uint32_t>(random.draw());
            const std::uint32_t k = sliceOf(r);
            const double timePoint = slicePoint(event, k);
            if (timePoint != timePoint) {
                // An interval whose ends give no number: no point can be told apart.
                result.outcome = SimulationOutcome::NOT_RUN;
                result.blockedEventId = EventId{i};
                return result;
            }
            if (!taken(timePoint)) {
                take(timePoint);
                drawn[i] = Entry{timePoint, i, 0};
                break;
            }
            // Nothing is added while this event redraws, so one check per event suffices.
            if (!exhaustionChecked) {
                exhaustionChecked = true;
                if (everySlicePointTaken(event)) {
                    result.outcome = SimulationOutcome::NOT_RUN;
                    result.blockedEventId = EventId{i};
                    return result;
                }
            }
        }
    }
    sortByTime();

    std::uint16_t state = initialState;
    for (const Entry& entry : ordered) {
        if (!(entry.timePoint <= timeBound)) {
            return result;  // the goal did not hold by the bound
        }
        if (play(entry.event, state)) {
            result.outcome = SimulationOutcome::GOAL_ACCOMPLISHED;
            result.goalTime = entry.timePoint;
            return result;
        }
    }
    return result;
}

bool QuietRunner::play(std::uint32_t eventIndex, std::uint16_t& state) const {
    const EventData& event = events[eventIndex];
    const RuleMasks* rule = rules.data() + event.firstRule;
    for (const RuleMasks* end = rule + event.numOfRules; rule != end; ++rule) {
        if ((state & rule->prePositive) == rule->prePositive && (state & rule->preNegative) == 0) {
            state = static_cast<std::uint16_t>((state | rule->postPositive) & ~rule->postNegative);
            break;
        }
    }
    return (state & goalPositive) == goalPositive && (state & goalNegative) == 0;
}

void QuietRunner::buildGrid() {
    // Every time point any event can take, sorted and without repeats: a time point becomes
    // its rank, equal points (by ==, so that both zeros are one) share a rank, and the ranks
    // taken are bits of a mask read in order. Only when the table is small and the mask is
    // not much longer than the events are many.
    const std::size_t numOfEvents = events.size();
    const std::size_t reachableSlices = moduloDivisor;
    if (numOfEvents == 0 || numOfEvents * reachableSlices > MAX_TABLE) {
        return;
    }
    std::vector<double> points;
    points.reserve(numOfEvents * reachableSlices);
    for (const EventData& event : events) {
        for (std::uint32_t k = 0; k < reachableSlices; ++k) {
            const double point = slicePoint(event, k);
            if (point == point) {
                points.push_back(point);
            }
        }
    }
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    const std::size_t numOfWords = (points.size() + 63) / 64;
    if (numOfWords > 2 * numOfEvents + 16) {
        return;
    }
    sliceRanks.reserve(numOfEvents * reachableSlices);
    for (EventData& event : events) {
        event.firstSlice = static_cast<std::uint32_t>(sliceRanks.size());
        std::uint32_t distinct = 0;
        std::uint32_t previous = NO_RANK;
        for (std::uint32_t k = 0; k < reachableSlices; ++k) {
            const double point = slicePoint(event, k);
            std::uint32_t rank = NO_RANK;
            if (point == point) {
                rank =
                    static_cast<std::uint32_t>(std::lower_bound(points.begin(), points.end(), point) - points.begin());
            }
            // The points of an event never fall and never rise as k grows: repeats stand together.
            distinct += rank != previous && rank != NO_RANK ? 1 : 0;
            previous = rank;
            sliceRanks.push_back(rank);
        }
        event.distinctSlices = distinct;
    }
    gridTimes = std::move(points);
    gridWords.assign(numOfWords, 0);
    gridEvents.assign(gridTimes.size(), 0);
    onGrid = true;
}

bool QuietRunner::isOnGrid(std::uint32_t rank) const { return ((gridWords[rank >> 6] >> (rank & 63)) & 1u) != 0; }

QuietRun QuietRunner::runOnGrid(RandomSource& random, double timeBound) {
    QuietRun result;
    const auto numOfEvents = static_cast<std::uint32_t>(events.size());
    std::uint32_t lowestRank = NO_RANK;
    std::uint32_t highestRank = 0;
    for (std::uint32_t i = 0; i < numOfEvents; ++i) {
        const EventData& event = events[i];
        const std::uint32_t* ranks = sliceRanks.data() + event.firstSlice;
        bool exhaustionChecked = false;
        for (;;) {
            const std::uint32_t rank = ranks[sliceOf(static_cast<std::uint32_t>(random.draw()))];
            if (rank == NO_RANK) {
                // An interval whose ends give no number: no point can be told apart.
                clearGrid(lowestRank, highestRank);
                result.outcome = SimulationOutcome::NOT_RUN;
                result.blockedEventId = EventId{i};
                return result;
            }
            if (!isOnGrid(rank)) {
                gridWords[rank >> 6] |= std::uint64_t{1} << (rank & 63);
                gridEvents[rank] = i;
                lowestRank = std::min(lowestRank, rank);
                highestRank = std::max(highestRank, rank);
                break;
            }
            // Nothing is added while this event redraws, so one check per event suffices; an
            // event with more distinct points than the i taken so far always has one free.
            if (!exhaustionChecked) {
                exhaustionChecked = true;
                if (event.distinctSlices <= i && everyRankTaken(event)) {
                    clearGrid(lowestRank, highestRank);
                    result.outcome = SimulationOutcome::NOT_RUN;
                    result.blockedEventId = EventId{i};
                    return result;
                }
            }
        }
    }

    // The taken ranks in ascending order are the time points in ascending order. Each word is
    // emptied as it is read, so that the next run finds the mask empty.
    std::uint16_t state = initialState;
    const std::uint32_t lastWord = highestRank >> 6;
    for (std::uint32_t word = lowestRank >> 6; word <= lastWord; ++word) {
        std::uint64_t bits = gridWords[word];
        gridWords[word] = 0;
        while (bits != 0) {
            const std::uint32_t rank = word * 64 + static_cast<std::uint32_t>(std::countr_zero(bits));
            bits &= bits - 1;
            const double timePoint = gridTimes[rank];
            const bool past = !(timePoint <= timeBound);
            if (past || play(gridEvents[rank], state)) {
                std::fill(gridWords.begin() + word + 1, gridWords.begin() + lastWord + 1, 0);
                if (!past) {
                    result.outcome = SimulationOutcome::GOAL_ACCOMPLISHED;
                    result.goalTime = timePoint;
                }
                return result;
            }
        }
    }
    return result;
}

bool QuietRunner::everyRankTaken(const EventData& event) const {
    const std::uint32_t* ranks = sliceRanks.data() + event.firstSlice;
    for (std::uint32_t k = 0; k < moduloDivisor; ++k) {
        if (ranks[k] == NO_RANK || !isOnGrid(ranks[k])) {
            return false;
        }
    }
    return true;
}

void QuietRunner::clearGrid(std::uint32_t lowestRank, std::uint32_t highestRank) {
    // Nothing drawn yet: the lowest rank is still above the highest.
    if (lowestRank <= highestRank) {
        std::fill(gridWords.begin() + (lowestRank >> 6), gridWords.begin() + (highestRank >> 6) + 1, 0);
    }
}

}  // namespace tempora
