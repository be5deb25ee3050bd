/*
 * Plays single simulation runs of an event system and either records them step by step, reports
 * them as text or returns just their outcome. The recording overloads end in recordWith, which
 * draws the time points of all events first and then carries one state through the events in time
 * order. The text report is written from the finished record, so playing and printing stay
 * separate. The type of the random source decides which time point model the draw uses.
 */
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "QuietRun.h"
#include "tempora/instance/RuleMasks.h"
#include "tempora/simulation/Simulation.h"
#include "tempora/simulation/Step.h"
#include "tempora/util/Output.h"

namespace tempora {

namespace {

const char* const OPENING_ROW = "************************************************";
const char* const STEP_ROW = "***************************************";
const char* const CLOSING_ROW = "***********************************************";

}  // namespace

// Explains a draw that did not complete. The reason is tested first, then whether time is
// continuous, since each pairing has its own wording. An id the instance does not know leaves the
// name blank instead of being looked up.
void writeNotRun(const TemporalInstance& instance, const TimePointDraw& draw, int granularityScale, std::ostream& out) {
    out << "Simulation not run: event ";
    if (instance.hasEvent(draw.blockedEventId)) {
        out << instance.event(draw.blockedEventId).name;
    }
    const bool continuous = granularityScale == CONTINUOUS_TIME;
    if (draw.reason == NotRunReason::no_exact_ticks) {
        out << " has no exact time points ";
        if (continuous) {
            out << "in continuous time";
        } else {
            out << "at granularity scale " << granularityScale;
        }
        out << ": the bounds need more digits than 63-bit ticks hold";
    } else if (continuous) {
        // Without a grid, the clash is told by the one instant both events are tied to, so the
        // blocked event's earliest time point is printed as that instant.
        out << " cannot get a time point of its own in continuous time: it and another event both occur exactly at ";
        if (instance.hasEvent(draw.blockedEventId)) {
            out << instance.event(draw.blockedEventId).earliestTimePoint;
        }
    } else {
        out << " cannot get a time point of its own at granularity scale " << granularityScale;
    }
    endLine(out);
}

namespace {

// Ends `record` failed at `step` (with its time point) when `state` meets an avoided condition.
bool metAvoided(const Property& property, const SystemState& state, std::size_t step, double timePoint,
                SimulationRecord& record) {
    // The property gives the condition that was met, or nothing. The record is touched only in the
    // first case, so the caller can go on with it after a false.
    const std::optional<std::size_t> met = property.avoidedBy(stateBits(state.stateBitset));
    if (!met) {
        return false;
    }
    record.avoided = AvoidedMeeting{*met, step, timePoint};
    record.outcome = SimulationOutcome::goal_not_accomplished;
    return true;
}

// The one draw of the run, then every event played in time order with its report's steps,
// until the property is decided by an avoided condition.
template <class Source>
SimulationRecord recordWith(const TemporalInstance& instance, int granularityScale, TimePointModel model,
                            Source& random, const Property& property) {
    SimulationRecord record;
    QuietRunner runner(instance, granularityScale, model, RunnerUse::one_run);
    std::vector<TimedEvent> inTimeOrder;
    // An incomplete draw ends the run before any state is looked at: the record then holds the
    // draw and the outcome not_run, with no steps and no time points.
    record.draw = runner.draw(random, inTimeOrder);
    if (!record.draw.complete) {
        record.outcome = SimulationOutcome::not_run;
        return record;
    }
    // inTimeOrder is sorted by time, while this table is indexed by event. If event 2 comes first
    // at 0.5, entry 2 becomes 0.5. It is filled before playing, so it covers every drawn event
    // even when an avoided condition cuts the steps short.
    record.eventTimePoints.resize(instance.vectOfEvents.size());
    for (const auto& [eventId, timePoint] : inTimeOrder) {
        record.eventTimePoints[eventId.index()] = timePoint;
    }
    record.steps.reserve(inTimeOrder.size());
    SystemState currentState = instance.initialState;
    // The initial state counts as step 0 and has no event, hence NaN for its time point. It is
    // tested for avoided conditions only; the goal is looked for in states that follow an event.
    if (metAvoided(property, currentState, 0, std::numeric_limits<double>::quiet_NaN(), record)) {
        return record;
    }
    bool goalAccomplished = false;
    for (const auto& [eventId, timePoint] : inTimeOrder) {
        record.steps.push_back(
            playStep(eventId, timePoint, lastApplicableRule(instance.event(eventId), currentState), currentState));
        // The next event's rule must be chosen in the state this event left behind, so the state
        // moves on before the next turn of the loop.
        currentState = record.steps.back().after;
        // The step is already pushed, so the size is its number counted from 1. The avoided
        // condition is tested before the goal: a state that meets both fails the run. Once the
        // goal was reached in an earlier state, avoided conditions no longer matter, but the
        // remaining events are still played and recorded.
        if (!goalAccomplished && metAvoided(property, currentState, record.steps.size(), timePoint, record)) {
            return record;
        }
        goalAccomplished =
            goalAccomplished || property.verdict(stateBits(currentState.stateBitset)) == PropertyVerdict::reached;
    }
    record.outcome = goalAccomplished ? SimulationOutcome::goal_accomplished : SimulationOutcome::goal_not_accomplished;
    return record;
}

// The report of a recorded run.
SimulationOutcome writeRun(const TemporalInstance& instance, const SimulationRecord& record, int granularityScale,
                           std::ostream& out) {
    if (!record.draw.complete) {
        writeNotRun(instance, record.draw, granularityScale, out);
        return SimulationOutcome::not_run;
    }

    endLine(out);
    endLine(out);
    endLine(out);
    out << OPENING_ROW;
    endLine(out);
    out << "** Start a new simulation of the event system **";
    endLine(out);
    out << OPENING_ROW;
    endLine(out);
    out << "Starting from the initial state";
    endLine(out);
    instance.initialState.printState(instance.mapVarIdToVarName, out);

    for (const Step& step : record.steps) {
        writeStep(instance, step, out);
        // Tested anew after every step, so the banner appears once for each state that satisfies
        // the goal, not just for the first. The closing line instead follows the outcome stored in
        // the record.
        if (instance.goal.isSatisfiedBy(step.after)) {
            out << STEP_ROW;
            endLine(out);
            out << STEP_ROW;
            endLine(out);
            out << "!!! Goal is accomplished in this new state just reached !!!";
            endLine(out);
            instance.goal.printConditions(instance.mapVarIdToVarName, out);
            out << STEP_ROW;
            endLine(out);
            out << STEP_ROW;
            endLine(out);
        }
    }

    endLine(out);
    endLine(out);
    out << CLOSING_ROW;
    endLine(out);
    out << (record.outcome == SimulationOutcome::goal_accomplished ? "**  Goal is ACCOMPLISHED in this simulation **"
                                                                   : "**  Goal NOT accomplished in this simulation **");
    endLine(out);
    out << CLOSING_ROW;
    endLine(out);
    return record.outcome;
}

}  // namespace

SimulationRecord recordSimulation(const TemporalInstance& instance, int granularityScale, RandomSource& random) {
    return recordSimulation(instance, granularityScale, random, Property::ofGoal(instance));
}

SimulationRecord recordSimulation(const TemporalInstance& instance, int granularityScale, Xoshiro256& random) {
    return recordSimulation(instance, granularityScale, random, Property::ofGoal(instance));
}

SimulationRecord recordSimulation(const TemporalInstance& instance, int granularityScale, RandomSource& random,
                                  const Property& property) {
    // This source is tied to the floating_point model whatever the scale; the Xoshiro256 overload
    // lets the scale take part in the choice.
    return recordWith(instance, granularityScale, TimePointModel::floating_point, random, property);
}

SimulationRecord recordSimulation(const TemporalInstance& instance, int granularityScale, Xoshiro256& random,
                                  const Property& property) {
    return recordWith(instance, granularityScale, timePointModelOf(Generator::sound, granularityScale), random,
                      property);
}

SimulationRecord recordNumberedRun(const TemporalInstance& instance, int granularityScale, Generator generator,
                                   std::uint32_t& seed, long long run) {
    return recordNumberedRun(instance, granularityScale, generator, seed, run, Property::ofGoal(instance));
}

SimulationRecord recordNumberedRun(const TemporalInstance& instance, int granularityScale, Generator generator,
                                   std::uint32_t& seed, long long run, const Property& property) {
    // Console runs form one chain: each starts from the state the previous one left in `seed`, so
    // they must be played in order, and `run` is ignored.
    if (generator == Generator::console) {
        RandomSource random(seed);
        SimulationRecord record =
            recordSimulation(instance, scaleOfRuns(generator, granularityScale), random, property);
        // Written back only after the recording has used the generator; otherwise the next run
        // would repeat the same draws.
        seed = random.state;
        return record;
    }
    // Runs are numbered from 1 and streams from 0, so run 1 takes stream 0. `seed` stays unchanged
    // here, which lets run 500 be played without the 499 before it. A run of 0 would wrap to the
    // largest stream number.
    Xoshiro256 random = Xoshiro256::forRun(seed, static_cast<std::uint64_t>(run - 1));
    return recordSimulation(instance, granularityScale, random, property);
}

SimulationOutcome runSimulation(const TemporalInstance& instance, int granularityScale, std::ostream& out,
                                RandomSource& random) {
    // The run is recorded to its end before the first character is written to `out`.
    return writeRun(instance, recordSimulation(instance, granularityScale, random), granularityScale, out);
}

SimulationOutcome runSimulation(const TemporalInstance& instance, int granularityScale, std::ostream& out,
                                Xoshiro256& random) {
    return writeRun(instance, recordSimulation(instance, granularityScale, random), granularityScale, out);
}

SimulationOutcome simulateQuietly(const TemporalInstance& instance, int granularityScale, RandomSource& random) {
    // A runner a thread, laid out anew for every call in the memory of the last.
    thread_local QuietRunner runner(TemporalInstance{}, 1);
    // The runner outlives the call, so it must be reset to this instance and scale before it runs.
    // The model and use match those of recordSimulation with a RandomSource.
    runner.reset(instance, granularityScale, TimePointModel::floating_point, RunnerUse::one_run);
    return runner.run(random).outcome;
}

}  // namespace tempora
