#pragma once

// The one run of the simulation layer: every event's time point drawn, the events played in
// time order, on data laid out for it once per instance and scale. The quiet run plays until
// the goal holds and counts; the reported runs take the same draw (draw) and play it with
// their report. A run allocates nothing: the event data, the set of taken time points and the
// order of the events are buffers of the runner, reused from run to run.

#include <cstdint>
#include <limits>
#include <vector>

#include "ExactTicks.h"
#include "tempora/instance/Property.h"
#include "tempora/instance/RuleMasks.h"
#include "tempora/instance/TemporalInstance.h"
#include "tempora/simulation/RandomSource.h"
#include "tempora/simulation/Sampling.h"
#include "tempora/simulation/Simulation.h"
#include "tempora/simulation/Xoshiro256.h"

namespace tempora {

// How a quiet run ended. With goal_accomplished, goalTime is the time point of the step after
// which a goal first held; with not_run, blockedEventId names the event that could not get
// a time point of its own, or whose time points have no exact ticks (reason). A run that met
// an avoided condition first did not accomplish the goal: `avoided` says so, and avoidedTime
// is the time point of the step after which it did (NaN when its initial state did).
struct QuietRun {
    SimulationOutcome outcome = SimulationOutcome::goal_not_accomplished;
    double goalTime = std::numeric_limits<double>::quiet_NaN();
    bool avoided = false;
    double avoidedTime = std::numeric_limits<double>::quiet_NaN();
    EventId blockedEventId;
    NotRunReason reason = NotRunReason::no_time_point_of_its_own;
};

// Ends `result` by a decided verdict (reached or failed) after the step at time point `time`.
void settleRun(QuietRun& result, PropertyVerdict verdict, double time);

// An event and the time point it drew.
struct TimedEvent {
    EventId event;
    double timePoint = 0.0;
};

// What a runner is made for: many runs, for which it lays out every time point any event can
// take when they are few (which takes a while, once), or a single one, for which it does not.
enum class RunnerUse { many_runs, one_run };

// Plays runs of one instance at one scale in one time point model. The instance is read only
// while the runner is made; the runner keeps its own copy of what a run needs. One runner
// serves one thread; copy it for another. Either generator serves either model: the slice is
// RandomSource's draw modulo the scale (only slices below 32768 can come) or Xoshiro256's
// unbiased draw below the scale.
class QuietRunner {
public:
    QuietRunner(const TemporalInstance& instance, int granularityScale,
                TimePointModel model = TimePointModel::floating_point, RunnerUse use = RunnerUse::many_runs);
    // The runner the constructor makes of these, in the memory this one holds.
    void reset(const TemporalInstance& instance, int granularityScale,
               TimePointModel model = TimePointModel::floating_point, RunnerUse use = RunnerUse::many_runs);

    // What the runs are asked from now on: reaching one of the property's goals before any of
    // its avoided conditions. Made (or reset) the runner asks the instance's goal.
    void ask(const Property& asked) { property = asked; }

    // Draws every event's time point in the order of the event list, a slice whose time point
    // is taken drawn again, then plays the events in time order until the property decides. A step
    // whose time point lies after timeBound is not played: the goal counts only when it first
    // holds at a time point <= timeBound.
    QuietRun run(RandomSource& random, double timeBound = std::numeric_limits<double>::infinity());
    QuietRun run(Xoshiro256& random, double timeBound = std::numeric_limits<double>::infinity());

    // The same draw with no play: `inTimeOrder` gets the events that got a time point, in time
    // order (all of them when the draw is complete).
    TimePointDraw draw(RandomSource& random, std::vector<TimedEvent>& inTimeOrder);
    TimePointDraw draw(Xoshiro256& random, std::vector<TimedEvent>& inTimeOrder);

private:
    QuietRunner() = default;
    void layOut(const TemporalInstance& instance, int scale, TimePointModel timePointModel, RunnerUse use);
    // Every event's data and rules.
    void layOutEvents(const TemporalInstance& instance);
    // The lowest and highest time point (tick with exact ticks) of all events; false when the
    // instance has no exact ticks, every run refused.
    bool spanOfTimePoints(const TemporalInstance& instance, double& low, double& high);
    // The set of taken time points and the buckets of the order in time, off the grid.
    void layOutHashed(double low, double high);

    struct EventData {
        double earliest = 0.0;       // floating point: the start
        double width = 0.0;          // and latest - earliest, as the midpoints are computed
        double divisor = 1.0;        // the scale (1 where the width is divided by it already)
        std::int64_t firstTick = 0;  // exact ticks: slice k at firstTick + tickStep k
        std::int64_t tickStep = 0;
        std::uint32_t firstSlice = 0;             // where its slices' ranks begin in sliceRanks
        std::uint32_t distinctSlices = 0;         // how many different points its slices give
        std::uint32_t distinctConsoleSlices = 0;  // and those below 32768
    };
    static constexpr std::uint32_t NO_RANK = 0xFFFFFFFFu;  // a slice whose point is no number
    struct Slot {
        std::int64_t key = 0;
        std::uint32_t stamp = 0;  // the run that filled the slot; any other run sees it empty
    };
    struct Entry {
        std::int64_t key = 0;
        std::uint32_t event = 0;
        std::uint32_t bucket = 0;
    };
    enum class Placed : std::uint8_t { placed, taken, no_number };

    // A time point as a key whose order and equality are the model's; false for no number.
    bool keyOf(const EventData& event, std::uint32_t k, std::int64_t& key) const;
    double timeOfKey(std::int64_t key) const;
    std::int64_t boundKey(double timeBound);
    bool taken(std::int64_t key) const;
    void take(std::int64_t key);
    // Whether every point event eventIndex can reach (its first `reachable` slices') is taken,
    // the events before it having taken theirs (eventIndex points in all).
    bool everyHashedSliceTaken(std::uint32_t eventIndex, std::uint32_t reachable) const;
    std::uint32_t bucketOf(std::int64_t key) const;
    void sortByTime(std::size_t count);
    // Plays one event from `state`: the property's verdict on the state after it.
    PropertyVerdict play(std::uint32_t eventIndex, std::uint16_t& state) const;
    void buildGrid();
    bool isOnGrid(std::uint32_t rank) const;
    // The same on the grid.
    bool everyRankTaken(std::uint32_t eventIndex, std::uint32_t reachable) const;
    void clearGrid();
    void collectGrid(std::vector<TimedEvent>& inTimeOrder);
    template <class Slices, class Source>
    TimePointDraw drawWith(Source& random);
    QuietRun playDrawn(const TimePointDraw& draw, double timeBound);
    TimePointDraw listDrawn(const TimePointDraw& draw, std::vector<TimedEvent>& inTimeOrder);
    QuietRun playHashed(double timeBound);
    QuietRun playOnGrid(double timeBound);
    // Continuous time (ContinuousRun.cpp): the events' ticks, and the second of two one-point
    // events at one time, which no run can set apart.
    void layOutContinuous(const TemporalInstance& instance);
    template <class Source>
    TimePointDraw drawContinuous(Source& random);
    QuietRun playContinuous(double timeBound);
    void listContinuous(std::size_t count, std::vector<TimedEvent>& inTimeOrder) const;

    TimePointModel model = TimePointModel::floating_point;
    std::vector<EventData> events;
    // The rules of event e in the instance's order: from rules[ruleStarts[e]] to
    // rules[ruleStarts[e + 1]].
    std::vector<RuleMasks> rules;
    std::vector<std::uint32_t> ruleStarts;
    std::uint16_t initialState = 0;
    Property property;
    int granularityScale = 1;
    double scaleAsDouble = 1.0;
    // Exact ticks: a tick is 1 / ticksPerUnit; when the instance has no exact ticks, the
    // event that has none and every run cannot run.
    std::int64_t ticksPerUnit = 1;
    bool noExactTicks = false;
    EventId eventWithoutTicks;
    // The last time bound asked for, as a key and as a rank on the grid.
    double lastBound = std::numeric_limits<double>::infinity();
    std::int64_t lastBoundKey = std::numeric_limits<std::int64_t>::max();
    std::uint32_t lastBoundRank = NO_RANK;
    bool boundKnown = false;

    // With few enough time points in all: every slice's rank among all points, the points by
    // rank, the ranks taken in this run as a bit mask, and the event that took each.
    bool onGrid = false;
    std::vector<std::uint32_t> sliceRanks;
    std::vector<std::int64_t> gridKeys;
    std::vector<double> gridTimes;
    std::vector<std::uint64_t> gridWords;
    std::vector<std::uint32_t> gridEvents;

    // Otherwise: the taken time points in an open-addressing hash set.
    std::vector<Slot> slots;
    std::size_t slotMask = 0;
    int slotShift = 60;
    std::uint32_t stamp = 0;

    // Time points are ordered first by a bucket that never decreases with time, then inside
    // each bucket; the buckets cut the span of all time points into equal parts.
    bool bucketed = false;
    double lowest = 0.0;
    double bucketsPerUnit = 0.0;
    std::vector<Entry> drawn;
    std::vector<Entry> ordered;
    std::vector<std::uint32_t> bucketStarts;

    // Continuous time: the run's times as 2^-64 ticks, in time order after the draw, and the
    // last time bound as such a tick.
    struct ContinuousEntry {
        detail::WideTick key = 0;
        std::uint32_t event = 0;
    };
    std::vector<ContinuousEntry> continuousDrawn;
    bool clashingPoints = false;
    EventId clashingEvent;
    double lastContinuousBound = std::numeric_limits<double>::quiet_NaN();
    detail::WideTick lastContinuousKey = 0;
};

}  // namespace tempora
