#pragma once

// The quiet run for counting: the same history as simulateQuietly, from the same draws, on
// data laid out for it once per instance and scale. A run allocates nothing: the event data,
// the set of taken time points and the order of the events are buffers of the runner, reused
// from run to run.

#include <cstdint>
#include <limits>
#include <vector>

#include "tempora/instance/TemporalInstance.h"
#include "tempora/simulation/RandomSource.h"
#include "tempora/simulation/Simulation.h"

namespace tempora {

// How a quiet run ended. With GOAL_ACCOMPLISHED, goalTime is the time point of the step after
// which the goal first held; with NOT_RUN, blockedEventId names the event that could not get
// a time point of its own.
struct QuietRun {
    SimulationOutcome outcome = SimulationOutcome::GOAL_NOT_ACCOMPLISHED;
    double goalTime = std::numeric_limits<double>::quiet_NaN();
    EventId blockedEventId;
};

// Plays quiet runs of one instance at one scale. The instance is read only while the runner
// is made; the runner keeps its own copy of what a run needs. One runner serves one thread;
// copy it for another.
class QuietRunner {
public:
    QuietRunner(const TemporalInstance& instance, int granularityScale);

    // Draws every event's time point as drawEventTimePoints does (the same draws from
    // `random`, the same redraws), then plays the events in time order until the goal holds.
    // A step whose time point lies after timeBound is not played: the goal counts only when
    // it first holds at a time point <= timeBound.
    QuietRun run(RandomSource& random, double timeBound = std::numeric_limits<double>::infinity());

private:
    struct EventData {
        double earliest = 0.0;
        double width = 0.0;  // latest - earliest, as the draw computes it
        std::uint32_t firstRule = 0;
        std::uint32_t numOfRules = 0;
        std::uint32_t firstSlice = 0;      // where its slices' ranks begin in sliceRanks
        std::uint32_t distinctSlices = 0;  // how many different points its slices give
    };
    static constexpr std::uint32_t NO_RANK = 0xFFFFFFFFu;  // a slice whose point is no number
    // A rule as bit masks; an event's rules are kept last first, so the first that applies wins.
    struct RuleMasks {
        std::uint16_t prePositive = 0;
        std::uint16_t preNegative = 0;
        std::uint16_t postPositive = 0;
        std::uint16_t postNegative = 0;
    };
    struct Slot {
        double timePoint = 0.0;
        std::uint32_t stamp = 0;  // the run that filled the slot; any other run sees it empty
    };
    struct Entry {
        double timePoint = 0.0;
        std::uint32_t event = 0;
        std::uint32_t bucket = 0;
    };

    bool taken(double timePoint) const;
    void take(double timePoint);
    bool everySlicePointTaken(const EventData& event) const;
    double slicePoint(const EventData& event, std::uint32_t k) const {
        return (event.width * (static_cast<double>(k) + 0.5)) / scaleAsDouble + event.earliest;
    }
    std::uint32_t bucketOf(double timePoint) const;
    void sortByTime();
    // Plays one event from `state`; true when the goal holds afterwards.
    bool play(std::uint32_t eventIndex, std::uint16_t& state) const;
    void buildGrid();
    QuietRun runOnGrid(RandomSource& random, double timeBound);
    bool isOnGrid(std::uint32_t rank) const;
    bool everyRankTaken(const EventData& event) const;
    void clearGrid(std::uint32_t lowestRank, std::uint32_t highestRank);

    std::vector<EventData> events;
    std::vector<RuleMasks> rules;
    std::uint16_t initialState = 0;
    std::uint16_t goalPositive = 0;
    std::uint16_t goalNegative = 0;
    int granularityScale = 1;
    double scaleAsDouble = 1.0;
    // draw mod scale as ((multiplier * draw) mod 2^32) * divisor >> 32; a scale above 32768 is
    // never reached by a draw, whose slice is then the draw itself.
    std::uint32_t moduloDivisor = 1;
    std::uint32_t moduloMultiplier = 0;
    std::uint32_t sliceOf(std::uint32_t draw) const {
        return static_cast<std::uint32_t>((static_cast<std::uint64_t>(moduloMultiplier * draw) * moduloDivisor) >> 32);
    }

    // With few enough time points in all: every slice's rank among all points, the points by
    // rank, the ranks taken in this run as a bit mask, and the event that took each.
    bool onGrid = false;
    std::vector<std::uint32_t> sliceRanks;
    std::vector<double> gridTimes;
    std::vector<std::uint64_t> gridWords;
    std::vector<std::uint32_t> gridEvents;

    // Otherwise: the taken time points in an open-addressing hash set.
    std::vector<Slot> slots;
    std::size_t slotMask = 0;
    int slotShift = 60;
    std::uint32_t stamp = 0;

    // Time points are ordered first by a bucket that never decreases with time, then inside
    // each bucket; the buckets cut [lowest, highest] of all intervals into equal parts.
    bool bucketed = false;
    double lowest = 0.0;
    double bucketsPerUnit = 0.0;
    std::vector<Entry> drawn;
    std::vector<Entry> ordered;
    std::vector<std::uint32_t> bucketStarts;
};

}  // namespace tempora
