/*
 * Writes a solution as text to a stream or a file and derives the name of a solution file from
 * that of its instance. The printing functions share one writer, which turns the solution into a
 * plan and replays it, so its layout has to stay in step with what the plan reader expects. For
 * the file versions the stream argument receives only failure messages.
 */
#include "tempora/plan/SolutionReport.h"

#include <cstring>
#include <fstream>
#include <optional>
#include <vector>

#include "tempora/util/Output.h"

namespace tempora {

namespace {

void writeSolutionText(const Solution& solution, std::ostream& out) {
    const std::optional<Plan> plan = planOf(solution);
    // A solution that planOf rejects as inconsistent gives the same text as one that was not
    // found.
    if (!plan) {
        out << "Goal is not accomplishable. No solution found:";
        endLine(out);
        endLine(out);
        return;
    }

    // planOf yields a plan only when the instance pointer is not null, so it can be dereferenced
    // from here on.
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
    instance.initialState.printState(names, out);

    // The plan from planOf holds events, rules and times but no states, so it is played from the
    // instance to obtain them.
    for (const Step& step : playPlan(instance, *plan)) {
        writeStep(instance, step, out, NoRuleShown::in_words);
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

void printSolution(const Solution& solution, std::ostream& out) { writeSolutionText(solution, out); }

bool writeSolution(const Solution& solution, const char* fileName, std::ostream& out) {
    // A path must not be built from a null pointer, so this case is reported with an empty name.
    if (fileName == nullptr) {
        writeOpenFailure("", out);
        return false;
    }
    return writeSolution(solution, std::filesystem::path(fileName), out);
}

// True means that the text was written, not that a solution exists: the text for no solution
// counts as well. Earlier content of the file is lost as soon as it is opened.
bool writeSolution(const Solution& solution, const std::filesystem::path& fileName, std::ostream& out) {
    std::ofstream fout(fileName, std::ios::out | std::ios::trunc);
    if (!fout.is_open()) {
        writeOpenFailure(fileName.string().c_str(), out);
        return false;
    }
    writeSolutionText(solution, fout);
    // Closing flushes the buffered rest, so an error such as a full disk may show only now;
    // testing before the close would miss it.
    fout.close();
    if (fout.fail()) {
        // The file was opened but its content did not all reach it.
        out << "Fail to write the solution into the file " << fileName.string();
        endLine(out);
        return false;
    }
    return true;
}

// Puts "_Solution" before every dot, or "_SOLUTION" at the end when there is none: "a.txt" becomes
// "a_Solution.txt" and "plan" becomes "plan_SOLUTION". A null name or a length of 0 or less counts
// as an empty name. If the result does not fit, the buffer is set to an empty string and false is
// returned.
bool makeSolutionFileName(char* solutionFileName, std::size_t bufferSize, const char* instanceFileName,
                          int sourceLength) {
    static constexpr char DOT_SUFFIX[] = "_Solution";
    static constexpr char END_SUFFIX[] = "_SOLUTION";
    // Used for both suffixes, which must therefore keep the same length, 9 without the zero byte.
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
    // Equality fails too, because the zero byte needs a place: "a.txt" gives 5 + 9 = 14 characters
    // and needs a buffer of 15.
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

// Follows the naming rule of makeSolutionFileName without a size limit. It stops at a zero byte as
// that function does, so both agree on the same input.
std::string solutionFileName(std::string_view instanceFileName) {
    std::string name;
    std::size_t dots = 0;
    for (const char c : instanceFileName) {
        if (c == '\0') {
            break;
        }
        if (c == '.') {
            name += "_Solution";
            ++dots;
        }
        name += c;
    }
    if (dots == 0) {
        name += "_SOLUTION";
    }
    return name;
}

}  // namespace tempora
