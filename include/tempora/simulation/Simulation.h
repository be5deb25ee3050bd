#pragma once

// Random histories of an instance: every event gets a distinct random time point inside its
// interval, and the events are played in time order from the initial state (Sampling.h).

#include <cstddef>
#include <limits>
#include <map>
#include <optional>
#include <ostream>
#include <vector>

#include "tempora/instance/Property.h"
#include "tempora/instance/TemporalInstance.h"
#include "tempora/simulation/RandomSource.h"
#include "tempora/simulation/Sampling.h"
#include "tempora/simulation/Step.h"
#include "tempora/simulation/Xoshiro256.h"

namespace tempora {

enum class SimulationOutcome {
    goal_accomplished,
    goal_not_accomplished,
    not_run  // some event could not get a time point of its own
};

// Why a run could not run.
enum class NotRunReason {
    no_time_point_of_its_own,  // every time point the event can take was taken, or is no number
    no_exact_ticks,            // exact ticks: the event's bounds or time points do not fit 63-bit ticks
};

// Outcome of drawing the time points of one run.
struct TimePointDraw {
    bool complete = true;    // every event got a time point of its own
    EventId blockedEventId;  // when not complete: the event that could not
    NotRunReason reason = NotRunReason::no_time_point_of_its_own;
};

// Gives every event a distinct time point: the midpoint of one of granularityScale equal
// slices of its interval, the slice being the next draw modulo the scale, the points compared
// as doubles (the console's draw). Gives up (and says which event) when every time point an
// event can take is already taken. The time points drawn are appended to
// randomEventTimePoints, which comes back sorted, and the map tells the event of each; the
// points already there play no part in the draw.
TimePointDraw drawEventTimePoints(const TemporalInstance& instance, int granularityScale,
                                  std::vector<double>& randomEventTimePoints,
                                  std::map<double, EventId>& mapTimePointToEvent, RandomSource& random);

// Where a run met an avoided condition before any goal: the condition by its index in the
// property's avoided conditions (conditionText gives its text), the step whose state met it
// (0 for the initial state, k for the state after the k-th step) and that step's time point
// (NaN for the initial state).
struct AvoidedMeeting {
    std::size_t condition = 0;
    std::size_t step = 0;
    double timePoint = std::numeric_limits<double>::quiet_NaN();
};

// One random history as data. When the draw is complete: the time point of every event (at
// the event's index) and the steps in time order; otherwise both are empty and the draw says
// which event could not get a time point of its own. A run that met an avoided condition
// first ends there: its steps stop at the one that met it (none when the initial state did),
// `avoided` says where, and the time points of the events never played are still those drawn.
struct SimulationRecord {
    TimePointDraw draw;
    std::vector<double> eventTimePoints;
    std::vector<Step> steps;
    SimulationOutcome outcome = SimulationOutcome::not_run;
    std::optional<AvoidedMeeting> avoided;
};

// Plays one random history and keeps every step. The goal is accomplished when it holds
// after some step; every event is played all the same. From a RandomSource the history is the
// console's (Generator::console); from a Xoshiro256 it is the sound model's (Generator::sound),
// whose time points are exact ticks.
SimulationRecord recordSimulation(const TemporalInstance& instance, int granularityScale, RandomSource& random);
SimulationRecord recordSimulation(const TemporalInstance& instance, int granularityScale, Xoshiro256& random);

// The same history asked `property`: accomplished when a goal is reached before any avoided
// condition is met (every event is played all the same), otherwise ended, failed, at the state
// that met one. The draws are those of the history without a property.
SimulationRecord recordSimulation(const TemporalInstance& instance, int granularityScale, RandomSource& random,
                                  const Property& property);
SimulationRecord recordSimulation(const TemporalInstance& instance, int granularityScale, Xoshiro256& random,
                                  const Property& property);

// The record of a run as the run reports number them: with the sound generator run `run` (from
// 1) of the seed, from Xoshiro256::forRun(seed, run - 1); with the console's the run from its
// state `seed`, whatever `run` says. `seed` becomes the seed of the run after it: the console
// generator's state after this run, or the same seed with the sound one.
SimulationRecord recordNumberedRun(const TemporalInstance& instance, int granularityScale, Generator generator,
                                   std::uint32_t& seed, long long run);
SimulationRecord recordNumberedRun(const TemporalInstance& instance, int granularityScale, Generator generator,
                                   std::uint32_t& seed, long long run, const Property& property);

// Plays one random history as recordSimulation does and writes its report to `out`; a run
// that cannot give every event a time point of its own writes one line saying so and returns
// not_run.
SimulationOutcome runSimulation(const TemporalInstance& instance, int granularityScale, std::ostream& out,
                                RandomSource& random);
SimulationOutcome runSimulation(const TemporalInstance& instance, int granularityScale, std::ostream& out,
                                Xoshiro256& random);

// The console's history, same draws, with no report at all; it stops playing once the goal
// has held, since the verdict cannot change any more. Allocates nothing once its per-thread
// buffers have grown to the instance's size.
SimulationOutcome simulateQuietly(const TemporalInstance& instance, int granularityScale, RandomSource& random);

// The line a run writes in place of its report when it cannot be run.
void writeNotRun(const TemporalInstance& instance, const TimePointDraw& draw, int granularityScale, std::ostream& out);

}  // namespace tempora
