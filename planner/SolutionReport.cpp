/*
 * Turns a Solution into readable text, on a stream or in a file, and derives a solution file name
 * from an instance's file name. Both outputs go through one writer, which first checks that the
 * solution can be replayed, then starts from the instance's initial state and applies the rule of
 * each step in time order, printing every state it reaches. The check has to come first, because
 * the replay indexes events, rules and time points without testing them again.
 */
#include <cstring>
#include <fstream>

#include "simulation/Solver.h"

namespace tempora {

namespace {

// A solution can be replayed only when it names its instance and every step names an event
// of that instance, a rule of that event and a time point of its own.
bool isReplayable(const Solution& solution) {
    if (!solution.solutionFound || solution.instance == nullptr) {
        return false;
    }
    // Surplus time points are accepted, but too few are not, since the replay reads timePoints[k]
    // for every step k.
    if (solution.timePoints.size() < solution.steps.size()) {
        return false;
    }
    const std::vector<Event>& events = solution.instance->vectOfEvents;
    for (const TraceBack& step : solution.steps) {
        // The event index is tested first because the rule index is looked up inside that event.
        if (step.eventId >= events.size() || step.ruleIndex >= events[step.eventId].vectOfCausalRules.size()) {
            return false;
        }
    }
    return true;
}

void writeSolutionText(const Solution& solution, std::ostream& out) {
    if (!isReplayable(solution)) {
        out << "Goal is not accomplishable. No solution found:";
        endLine(out);
        endLine(out);
        return;
    }

    const TemporalInstance& instance = *solution.instance;
    const VarIdToNameMap& names = instance.mapVarIdToVarName;
    endLine(out);
    endLine(out);
    out << "*******************************************";
    endLine(out);
    out << "Goal is reached. Solution found:";
    endLine(out);
    out << "*******************************************";
    endLine(out);
    out << "Starting from the initial state";
    endLine(out);

    // Works on a copy, so the instance keeps its initial state; with no steps, this state and the
    // goal are all that is printed.
    SystemState currentState = instance.initialState;
    currentState.printState(names, out);

    // The steps are kept from the last one back to the first: replay them forward in time.
    for (std::size_t k = solution.steps.size(); k-- > 0;) {
        // With three steps k takes 2, 1, 0: it is lowered inside the loop test, so an unsigned k
        // can stop at zero.
        const TraceBack& step = solution.steps[k];
        const Event& eventToOccur = instance.vectOfEvents[step.eventId];
        const CausalRule& ruleApplied = eventToOccur.vectOfCausalRules[step.ruleIndex];
        out << "***************************************";
        endLine(out);
        out << "Event " << eventToOccur.name << " occurs at the time point " << solution.timePoints[k];
        endLine(out);
        out << "with the following causal rule applied:";
        endLine(out);
        ruleApplied.printRule(names, out);
        // Each rule is applied to the state the previous step left, so the replay order decides
        // every state printed.
        currentState = ruleApplied.getNextState(currentState);
        out << "***************************************";
        endLine(out);
        out << "New state reached:";
        endLine(out);
        currentState.printState(names, out);
    }

    endLine(out);
    out << "************* The goal achieved **************";
    endLine(out);
    endLine(out);
    instance.goal.printConditions(names, out);
    endLine(out);
    endLine(out);
}

void writeOpenFailure(const char* fileName, std::ostream& out) {
    out << "Fail to open the file " << fileName << " for writing";
    endLine(out);
}

}  // namespace

void Solver::printSolution(const Solution& solution, std::ostream& out) const { writeSolutionText(solution, out); }

// True means the text was written, even when that text says no solution was found. Failure
// messages go to out, never into the file.
bool Solver::writeSolution(const Solution& solution, const char* fileName, std::ostream& out) const {
    if (fileName == nullptr) {
        writeOpenFailure("", out);
        return false;
    }
    std::ofstream fout(fileName, std::ios::out | std::ios::trunc);
    if (!fout.is_open()) {
        writeOpenFailure(fileName, out);
        return false;
    }
    writeSolutionText(solution, fout);
    // Closing flushes what is still buffered, so some write errors, such as a full disk, may show
    // only in the test that follows.
    fout.close();
    if (fout.fail()) {
        // The file was opened but its content did not all reach it.
        out << "Fail to write the solution into the file " << (fileName == nullptr ? "" : fileName);
        endLine(out);
        return false;
    }
    return true;
}

// Puts "_Solution" before every dot, or "_SOLUTION" at the end when there is none: "a.txt" becomes
// "a_Solution.txt" and "plan" becomes "plan_SOLUTION". The two buffers must not overlap, since the
// output runs ahead of the input.
bool makeSolutionFileName(char* solutionFileName, std::size_t bufferSize, const char* instanceFileName,
                          int sourceLength) {
    static constexpr char DOT_SUFFIX[] = "_Solution";
    static constexpr char END_SUFFIX[] = "_SOLUTION";
    // Serves both suffixes, so they must stay equally long.
    static constexpr std::size_t SUFFIX_LENGTH = sizeof(DOT_SUFFIX) - 1;

    if (solutionFileName == nullptr || bufferSize == 0) {
        return false;
    }

    // The characters read: at most sourceLength of them, up to the zero byte.
    std::size_t sourceCount = 0;
    std::size_t dotCount = 0;
    if (instanceFileName != nullptr) {
        // The sign is tested before the cast, which would turn a negative length into a huge one.
        while (sourceLength > 0 && sourceCount < static_cast<std::size_t>(sourceLength) &&
               instanceFileName[sourceCount] != '\0') {
            if (instanceFileName[sourceCount] == '.') {
                ++dotCount;
            }
            ++sourceCount;
        }
    }

    const std::size_t resultLength = sourceCount + SUFFIX_LENGTH * (dotCount == 0 ? 1 : dotCount);
    // Equality fails too, as the zero byte needs a place: "a.txt" gives 14 characters and needs a
    // buffer of 15.
    if (resultLength >= bufferSize) {
        solutionFileName[0] = '\0';
        return false;
    }

    std::size_t written = 0;
    for (std::size_t i = 0; i < sourceCount; ++i) {
        if (instanceFileName[i] == '.') {
            std::memcpy(solutionFileName + written, DOT_SUFFIX, SUFFIX_LENGTH);
            written += SUFFIX_LENGTH;
        }
        solutionFileName[written++] = instanceFileName[i];
    }
    if (dotCount == 0) {
        std::memcpy(solutionFileName + written, END_SUFFIX, SUFFIX_LENGTH);
        written += SUFFIX_LENGTH;
    }
    solutionFileName[written] = '\0';
    return true;
}

}  // namespace tempora
