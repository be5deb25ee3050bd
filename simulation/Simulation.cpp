#include <cstdint>
#include <vector>

#include "QuietRun.h"
#include "tempora/simulation/Simulation.h"
#include "tempora/simulation/Step.h"
#include "tempora/util/Output.h"

namespace tempora {

namespace {

const char* const OPENING_ROW = "************************************************";
const char* const STEP_ROW = "***************************************";
const char* const CLOSING_ROW = "***********************************************";

}  // namespace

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

// The one draw of the run, then every event played in time order with its report's steps.
template <class Source>
SimulationRecord recordWith(const TemporalInstance& instance, int granularityScale, TimePointModel model,
                            Source& random) {
    SimulationRecord record;
    QuietRunner runner(instance, granularityScale, model, RunnerUse::one_run);
    std::vector<TimedEvent> inTimeOrder;
    record.draw = runner.draw(random, inTimeOrder);
    if (!record.draw.complete) {
        record.outcome = SimulationOutcome::not_run;
        return record;
    }
    record.eventTimePoints.resize(instance.vectOfEvents.size());
    record.steps.reserve(inTimeOrder.size());
    SystemState currentState = instance.initialState;
    bool goalAccomplished = false;
    for (const auto& [eventId, timePoint] : inTimeOrder) {
        record.eventTimePoints[eventId.index()] = timePoint;
        record.steps.push_back(
            playStep(eventId, timePoint, lastApplicableRule(instance.event(eventId), currentState), currentState));
        currentState = record.steps.back().after;
        goalAccomplished = goalAccomplished || instance.goal.isSatisfiedBy(currentState);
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
    return recordWith(instance, granularityScale, TimePointModel::floating_point, random);
}

SimulationRecord recordSimulation(const TemporalInstance& instance, int granularityScale, Xoshiro256& random) {
    return recordWith(instance, granularityScale, timePointModelOf(Generator::sound, granularityScale), random);
}

SimulationRecord recordNumberedRun(const TemporalInstance& instance, int granularityScale, Generator generator,
                                   std::uint32_t& seed, long long run) {
    if (generator == Generator::console) {
        RandomSource random(seed);
        SimulationRecord record = recordSimulation(instance, scaleOfRuns(generator, granularityScale), random);
        seed = random.state;
        return record;
    }
    Xoshiro256 random = Xoshiro256::forRun(seed, static_cast<std::uint64_t>(run - 1));
    return recordSimulation(instance, granularityScale, random);
}

SimulationOutcome runSimulation(const TemporalInstance& instance, int granularityScale, std::ostream& out,
                                RandomSource& random) {
    return writeRun(instance, recordSimulation(instance, granularityScale, random), granularityScale, out);
}

SimulationOutcome runSimulation(const TemporalInstance& instance, int granularityScale, std::ostream& out,
                                Xoshiro256& random) {
    return writeRun(instance, recordSimulation(instance, granularityScale, random), granularityScale, out);
}

SimulationOutcome simulateQuietly(const TemporalInstance& instance, int granularityScale, RandomSource& random) {
    // A runner a thread, laid out anew for every call in the memory of the last.
    thread_local QuietRunner runner(TemporalInstance{}, 1);
    runner.reset(instance, granularityScale, TimePointModel::floating_point, RunnerUse::one_run);
    return runner.run(random).outcome;
}

}  // namespace tempora
