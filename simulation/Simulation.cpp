#include <algorithm>
#include <bit>
#include <cstdint>
#include <utility>
#include <vector>

#include "TimePointDrawing.h"
#include "tempora/simulation/Simulation.h"
#include "tempora/simulation/Step.h"
#include "tempora/util/Output.h"

namespace tempora {

namespace {

const char* const OPENING_ROW = "************************************************";
const char* const STEP_ROW = "***************************************";
const char* const CLOSING_ROW = "***********************************************";

// Scratch of the quiet runs, kept from one run to the next so that a run allocates
// nothing once the buffers have grown to the instance's size.
//
// The taken time points live in an open-addressing hash set whose slots carry the number
// of the run that filled them, so starting a run empties the set without touching it.
class QuietScratch {
public:
    std::vector<std::pair<double, EventId>> timePointsAndEvents;

    void startRun(std::size_t numOfEvents) {
        timePointsAndEvents.clear();
        timePointsAndEvents.reserve(numOfEvents);
        std::size_t wanted = std::bit_ceil(std::max<std::size_t>(16, 4 * numOfEvents));
        if (wanted > slotValues.size()) {
            slotValues.assign(wanted, 0.0);
            slotRuns.assign(wanted, 0);
            currentRun = 0;
        }
        ++currentRun;
        if (currentRun == 0) {  // the run counter wrapped: forget every old mark
            std::fill(slotRuns.begin(), slotRuns.end(), 0);
            currentRun = 1;
        }
        mask = slotValues.size() - 1;
    }

    bool contains(double thisTimePoint) const {
        for (std::size_t slot = firstSlot(thisTimePoint);; slot = (slot + 1) & mask) {
            if (slotRuns[slot] != currentRun) {
                return false;
            }
            if (slotValues[slot] == thisTimePoint) {
                return true;
            }
        }
    }

    void add(double thisTimePoint, EventId eventId) {
        std::size_t slot = firstSlot(thisTimePoint);
        while (slotRuns[slot] == currentRun) {
            slot = (slot + 1) & mask;
        }
        slotRuns[slot] = currentRun;
        slotValues[slot] = thisTimePoint;
        timePointsAndEvents.emplace_back(thisTimePoint, eventId);
    }

private:
    std::vector<double> slotValues;
    std::vector<std::uint32_t> slotRuns;
    std::uint32_t currentRun = 0;
    std::size_t mask = 0;

    std::size_t firstSlot(double thisTimePoint) const {
        // Equal doubles must hash alike: both zeros go to the bits of +0.
        const double key = thisTimePoint == 0.0 ? 0.0 : thisTimePoint;
        const auto bits = std::bit_cast<std::uint64_t>(key);
        return static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> 32) & mask;
    }
};

}  // namespace

void writeNotRun(const TemporalInstance& instance, const TimePointDraw& draw, int granularityScale, std::ostream& out) {
    out << "Simulation not run: event ";
    if (instance.hasEvent(draw.blockedEventId)) {
        out << instance.event(draw.blockedEventId).name;
    }
    out << " cannot get a time point of its own at granularity scale " << granularityScale;
    endLine(out);
}

SimulationRecord recordSimulation(const TemporalInstance& instance, int granularityScale, RandomSource& random) {
    SimulationRecord record;
    std::vector<double> randomEventTimePoints;
    std::map<double, EventId> mapTimePointToEvent;
    record.draw = drawEventTimePoints(instance, granularityScale, randomEventTimePoints, mapTimePointToEvent, random);
    if (!record.draw.complete) {
        record.outcome = SimulationOutcome::NOT_RUN;
        return record;
    }
    record.eventTimePoints.resize(instance.vectOfEvents.size());
    record.steps.reserve(randomEventTimePoints.size());
    SystemState currentState = instance.initialState;
    bool goalAccomplished = false;
    for (const double thisTimePoint : randomEventTimePoints) {
        const EventId eventId = mapTimePointToEvent[thisTimePoint];
        record.eventTimePoints[eventId.index()] = thisTimePoint;
        record.steps.push_back(
            playStep(eventId, thisTimePoint, lastApplicableRule(instance.event(eventId), currentState), currentState));
        currentState = record.steps.back().after;
        goalAccomplished = goalAccomplished || instance.goal.isSatisfiedBy(currentState);
    }
    record.outcome = goalAccomplished ? SimulationOutcome::GOAL_ACCOMPLISHED : SimulationOutcome::GOAL_NOT_ACCOMPLISHED;
    return record;
}

SimulationOutcome runSimulation(const TemporalInstance& instance, int granularityScale, std::ostream& out,
                                RandomSource& random) {
    const SimulationRecord record = recordSimulation(instance, granularityScale, random);
    if (!record.draw.complete) {
        writeNotRun(instance, record.draw, granularityScale, out);
        return SimulationOutcome::NOT_RUN;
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
    out << (record.outcome == SimulationOutcome::GOAL_ACCOMPLISHED ? "**  Goal is ACCOMPLISHED in this simulation **"
                                                                   : "**  Goal NOT accomplished in this simulation **");
    endLine(out);
    out << CLOSING_ROW;
    endLine(out);
    return record.outcome;
}

SimulationOutcome simulateQuietly(const TemporalInstance& instance, int granularityScale, RandomSource& random) {
    thread_local QuietScratch scratch;
    scratch.startRun(instance.vectOfEvents.size());
    const TimePointDraw draw = detail::drawDistinctTimePoints(instance.vectOfEvents, granularityScale, random, scratch);
    if (!draw.complete) {
        return SimulationOutcome::NOT_RUN;
    }
    // The time points are distinct, so ordering the pairs orders by time alone.
    std::sort(scratch.timePointsAndEvents.begin(), scratch.timePointsAndEvents.end());

    SystemState currentState = instance.initialState;
    for (const auto& [timePoint, eventId] : scratch.timePointsAndEvents) {
        currentState =
            playStep(eventId, timePoint, lastApplicableRule(instance.event(eventId), currentState), currentState).after;
        if (instance.goal.isSatisfiedBy(currentState)) {
            return SimulationOutcome::GOAL_ACCOMPLISHED;  // the verdict cannot change any more
        }
    }
    return SimulationOutcome::GOAL_NOT_ACCOMPLISHED;
}

}  // namespace tempora
