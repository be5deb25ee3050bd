#include <algorithm>
#include <bit>
#include <cstdint>
#include <utility>
#include <vector>

#include "simulation/Solver.h"
#include "simulation/TimePointDrawing.h"

namespace tempora {

namespace {

const char* const OPENING_ROW = "************************************************";
const char* const STEP_ROW = "***************************************";
const char* const CLOSING_ROW = "***********************************************";

// The rule an event applies in a state: the last of its rules whose pre-conditions hold,
// or the empty rule when none does.
const CausalRule* lastApplicableRule(const Event& event, const SystemState& currentState) {
    const std::vector<CausalRule>& rules = event.vectOfCausalRules;
    for (auto rule = rules.rbegin(); rule != rules.rend(); ++rule) {
        if (rule->isApplicable(currentState)) {
            return &*rule;
        }
    }
    return nullptr;
}

// Scratch of the quiet runs, kept from one run to the next so that a run allocates
// nothing once the buffers have grown to the instance's size.
//
// The taken time points live in an open-addressing hash set whose slots carry the number
// of the run that filled them, so starting a run empties the set without touching it.
class QuietScratch {
public:
    std::vector<std::pair<double, std::uint32_t>> timePointsAndEvents;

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

    void add(double thisTimePoint, std::uint32_t eventId) {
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

SimulationOutcome Solver::runSimulation(const TemporalInstance& instance, int granularityScale, std::ostream& out,
                                        RandomSource& random) const {
    std::vector<double> randomEventTimePoints;
    std::map<double, std::uint32_t> mapTimePointToEvent;
    const TimePointDraw draw =
        drawEventTimePoints(instance, granularityScale, randomEventTimePoints, mapTimePointToEvent, random);
    if (!draw.complete) {
        out << "Simulation not run: event ";
        if (draw.blockedEventId < instance.vectOfEvents.size()) {
            out << instance.vectOfEvents[draw.blockedEventId].name;
        }
        out << " cannot get a time point of its own at granularity scale " << granularityScale;
        endLine(out);
        return SimulationOutcome::NOT_RUN;
    }

    SystemState currentState = instance.initialState;
    bool goalAccomplished = false;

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
    currentState.printState(instance.mapVarIdToVarName, out);

    const CausalRule emptyRule;
    for (const double thisTimePoint : randomEventTimePoints) {
        const Event& eventToOccur = instance.vectOfEvents[mapTimePointToEvent[thisTimePoint]];
        const CausalRule* chosenRule = lastApplicableRule(eventToOccur, currentState);
        const CausalRule& ruleApplied = chosenRule != nullptr ? *chosenRule : emptyRule;

        out << STEP_ROW;
        endLine(out);
        out << "Event " << eventToOccur.name << " occurs at the time point " << thisTimePoint;
        endLine(out);
        out << "with the following causal rule applied:";
        endLine(out);
        ruleApplied.printRule(instance.mapVarIdToVarName, out);

        currentState = ruleApplied.getNextState(currentState);

        out << STEP_ROW;
        endLine(out);
        out << "New state reached:";
        endLine(out);
        currentState.printState(instance.mapVarIdToVarName, out);

        if (instance.goal.isSatisfiedBy(currentState)) {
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
            goalAccomplished = true;
        }
    }

    endLine(out);
    endLine(out);
    out << CLOSING_ROW;
    endLine(out);
    out << (goalAccomplished ? "**  Goal is ACCOMPLISHED in this simulation **"
                             : "**  Goal NOT accomplished in this simulation **");
    endLine(out);
    out << CLOSING_ROW;
    endLine(out);
    return goalAccomplished ? SimulationOutcome::GOAL_ACCOMPLISHED : SimulationOutcome::GOAL_NOT_ACCOMPLISHED;
}

SimulationOutcome Solver::simulateQuietly(const TemporalInstance& instance, int granularityScale,
                                          RandomSource& random) const {
    thread_local QuietScratch scratch;
    scratch.startRun(instance.vectOfEvents.size());
    const TimePointDraw draw = detail::drawDistinctTimePoints(instance.vectOfEvents, granularityScale, random, scratch);
    if (!draw.complete) {
        return SimulationOutcome::NOT_RUN;
    }
    // The time points are distinct, so ordering the pairs orders by time alone.
    std::sort(scratch.timePointsAndEvents.begin(), scratch.timePointsAndEvents.end());

    SystemState currentState = instance.initialState;
    bool goalAccomplished = false;
    for (const auto& timePointAndEvent : scratch.timePointsAndEvents) {
        const Event& eventToOccur = instance.vectOfEvents[timePointAndEvent.second];
        if (const CausalRule* ruleApplied = lastApplicableRule(eventToOccur, currentState)) {
            currentState = ruleApplied->getNextState(currentState);
        }
        if (instance.goal.isSatisfiedBy(currentState)) {
            goalAccomplished = true;
            break;  // the verdict cannot change any more, and playing draws nothing
        }
    }
    return goalAccomplished ? SimulationOutcome::GOAL_ACCOMPLISHED : SimulationOutcome::GOAL_NOT_ACCOMPLISHED;
}

}  // namespace tempora
