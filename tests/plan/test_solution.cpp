/*
 * Checks the text report of a solution, the file it is written to and the making of that file's
 * name. Solutions are built by hand as a search would record them, from the goal back, and
 * printSolution must replay them forward from the initial state. The expected texts are put
 * together from the string constants below, which both the printing and the writing tests use.
 * Those constants are initialised in the order they are defined, so one that is built from others
 * has to stay below them.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "InstanceBuilders.h"
#include "TestFolder.h"
#include "tempora/plan/SolutionReport.h"

namespace tempora {
namespace {

using testing::makeEvent;
using testing::makeInstance;
using testing::makeRule;
using testing::stateText;

const std::string NOT_FOUND_TEXT = "Goal is not accomplishable. No solution found:\n\n";

const std::string HEADING =
    "\n\n*******************************************\n"
    "Goal is reached. Solution found:\n"
    "*******************************************\n"
    "Starting from the initial state\n";

const std::string GOAL_HEADING = "\n************* The goal achieved **************\n\n";

// p is set by A; q by B once p holds. The goal is p and q.
TemporalInstance pqInstance() {
    // The numbers are indices into the names: 0 is p and 1 is q. In a rule the first list holds
    // the variables that must be true and the third those it makes true. The last list is the
    // goal; no initial values are given, so both variables start false.
    return makeInstance(
        {"p", "q"},
        {makeEvent("A", 0, 10, {makeRule({}, {}, {0}, {})}), makeEvent("B", 5, 15, {makeRule({0}, {}, {1}, {})})},
        {0, 1});
}

// A rule without conditions still prints the line for them, with its two tabs and no names.
const std::string RULE_OF_A = "\tIf before the event we have\n\t\t\n\tthen after the event we might have\n\t\tp,\n";
const std::string RULE_OF_B = "\tIf before the event we have\n\t\tp,\n\tthen after the event we might have\n\t\tq,\n";

// The time point is passed as text, so the way the report formats the number is part of what is
// compared.
std::string stepText(const std::string& eventName, const std::string& timePoint, const std::string& rule,
                     const std::string& state) {
    return "***************************************\n"
           "Event " +
           eventName + " occurs at the time point " + timePoint +
           "\n"
           "with the following causal rule applied:\n" +
           rule +
           "***************************************\n"
           "New state reached:\n" +
           state;
}

// The state grows from 00 to 10 after A and to 11 after B. A is printed first although the record
// holds B first.
const std::string PQ_SOLUTION_TEXT =
    HEADING + stateText({"p", "q"}, "00") + stepText("A", "9.5", RULE_OF_A, stateText({"p", "q"}, "10")) +
    stepText("B", "14.5", RULE_OF_B, stateText({"p", "q"}, "11")) + GOAL_HEADING + "\t\tp,q," + "\n\n";

std::string printed(const Solution& solution) {
    std::ostringstream out;
    printSolution(solution, out);
    return out.str();
}

// A found solution of `instance`: each step an event (by its first rule) and its time point,
// from the goal back as the search records them.
Solution foundSolution(const TemporalInstance& instance, const std::vector<std::pair<std::uint32_t, double>>& steps) {
    // The solution points to the instance and does not own it, so the caller must keep the
    // instance alive while the solution is in use.
    Solution solution{&instance, true, {}, {}};
    for (const auto& [event, timePoint] : steps) {
        // The steps and timePoints vectors run in parallel: entry k of both belongs to the same
        // step. The search node stays at its default and the rule index is 0.
        solution.steps.push_back(TraceBack{SearchNode{}, EventId{event}, 0});
        solution.timePoints.push_back(timePoint);
    }
    return solution;
}

// The record the search leaves for the pq instance (see the search's worked expansion): the
// steps from the goal back, B at 14.5 after A at 9.5.
Solution pqSolution(const TemporalInstance& instance) { return foundSolution(instance, {{1, 14.5}, {0, 9.5}}); }

TEST(PrintSolution, TheSearchsRecordInTimeOrder) {
    const TemporalInstance instance = pqInstance();
    EXPECT_EQ(printed(pqSolution(instance)), PQ_SOLUTION_TEXT);
}

TEST(PrintSolution, NoStepsShowsTheInitialStateAndTheGoal) {
    // The last three lists are the variables the goal wants true, those it wants false and those
    // true at the start. With p true the state reads 10, and the goal on q is printed with "not".
    const TemporalInstance instance = makeInstance({"p", "q"}, {}, {0}, {1}, {0});
    EXPECT_EQ(printed(foundSolution(instance, {})),
              HEADING + stateText({"p", "q"}, "10") + GOAL_HEADING + "\t\tp,not q," + "\n\n");
}

// The report replays a record and does not judge it. B needs p, which is false, so the state stays
// 00; its time point 3.25 is before B's interval of 5 to 15 and is printed all the same.
TEST(PrintSolution, RuleThatDoesNotApplyIsStillReported) {
    const TemporalInstance instance = pqInstance();
    EXPECT_EQ(printed(foundSolution(instance, {{1, 3.25}})),
              HEADING + stateText({"p", "q"}, "00") + stepText("B", "3.25", RULE_OF_B, stateText({"p", "q"}, "00")) +
                  GOAL_HEADING + "\t\tp,q," + "\n\n");
}

TEST(PrintSolution, RecordsThatCannotBeReplayedReadAsNotFound) {
    const TemporalInstance instance = pqInstance();
    // One usable record with event A; the later cases copy it and spoil a single thing each.
    const Solution stepsOk = foundSolution(instance, {{0, 1.0}});

    struct Case {
        const char* title;
        Solution solution;
    };
    std::vector<Case> cases;
    cases.push_back({"a record before any search", Solution{}});
    cases.push_back({"not found", Solution{&instance, false, {}, {}}});
    Solution noInstance = stepsOk;
    noInstance.instance = nullptr;
    cases.push_back({"found without an instance", noInstance});
    Solution badEvent = stepsOk;
    // The instance has events 0 and 1, so 2 is the first id out of range.
    badEvent.steps[0].eventId = EventId{2};
    cases.push_back({"event id out of range", badEvent});
    Solution badRule = stepsOk;
    // A has one rule, at index 0, so 1 is already past the end.
    badRule.steps[0].ruleIndex = 1;
    cases.push_back({"rule index out of range", badRule});
    Solution missingTimePoint = stepsOk;
    missingTimePoint.timePoints.clear();
    cases.push_back({"a step without a time point", missingTimePoint});

    for (const Case& c : cases) {
        // The whole output is compared, so the heading of a found solution must not be printed
        // before the record turns out to be unusable.
        EXPECT_EQ(printed(c.solution), NOT_FOUND_TEXT) << c.title;
    }
}

TEST(WriteSolution, WritesThenReplacesTheFile) {
    const testing::TemporaryFolder folder;
    // Stops if no folder could be made; an empty path would put the file into the working
    // directory.
    ASSERT_FALSE(folder.path.empty());
    const std::string fileName = (folder.path / "plant_Solution.txt").string();
    const TemporalInstance instance = pqInstance();

    std::ostringstream out;
    EXPECT_TRUE(writeSolution(pqSolution(instance), fileName.c_str(), out));
    EXPECT_EQ(testing::fileContent(fileName), PQ_SOLUTION_TEXT);

    // The shorter text replaces the longer one entirely.
    EXPECT_TRUE(writeSolution(Solution{}, fileName.c_str(), out));
    EXPECT_EQ(testing::fileContent(fileName), NOT_FOUND_TEXT);
    // The stream is for failure messages only, so two successful writes leave it empty.
    EXPECT_EQ(out.str(), "");
}

TEST(WriteSolution, RefusesAFileInAMissingFolder) {
    const testing::TemporaryFolder folder;
    ASSERT_FALSE(folder.path.empty());
    const std::filesystem::path path = folder.path / "missing" / "plant_Solution.txt";
    const std::string fileName = path.string();
    std::ostringstream out;
    EXPECT_FALSE(writeSolution(Solution{}, fileName.c_str(), out));
    EXPECT_EQ(out.str(), "Fail to open the file " + fileName + " for writing\n");
    // A refused write must not create the missing folder or the file.
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(WriteSolution, ReportsAFileThatCannotTakeTheText) {
    // The full device opens for writing but refuses every byte written to it.
    const char* fullDevice = "/dev/full";
    if (!std::filesystem::exists(fullDevice)) {
        GTEST_SKIP() << "no device that fails every write";
    }
    std::ostringstream out;
    // Opening succeeds here, so the failure can only be noticed once the text is really sent to
    // the device, and it has a message of its own, different from that of a failed open.
    EXPECT_FALSE(writeSolution(Solution{}, fullDevice, out));
    EXPECT_EQ(out.str(), "Fail to write the solution into the file /dev/full\n");
}

struct NameCase {
    const char* instanceFileName;
    // The most characters of the instance file name that are read.
    int sourceLength;
    const char* expected;
};

TEST(MakeSolutionFileName, SuffixBeforeEveryDotOrAtTheEnd) {
    // With a limit of 5 only plant is read, which has no dot and gets the ending in capitals; with
    // 6 the dot is read too and the suffix goes before it. A null name or a limit of zero or less
    // counts as an empty name. The longest result has 48 characters, which fits the buffer of 50
    // with its zero byte.
    const std::vector<NameCase> cases = {
        {"plant.txt", 40, "plant_Solution.txt"},
        {"plant", 40, "plant_SOLUTION"},
        {"a.b.txt", 40, "a_Solution.b_Solution.txt"},
        {".txt", 40, "_Solution.txt"},
        {"", 40, "_SOLUTION"},
        {"plant.txt", 5, "plant_SOLUTION"},
        {"plant.txt", 6, "plant_Solution."},
        {"plant.txt", 0, "_SOLUTION"},
        {"plant.txt", -3, "_SOLUTION"},
        {nullptr, 40, "_SOLUTION"},
        {"abcdefghijklmnopqrstuvwxyz0123456789.ab", 40, "abcdefghijklmnopqrstuvwxyz0123456789_Solution.ab"},
    };
    for (const NameCase& c : cases) {
        std::array<char, 50> buffer{};
        // Without the fill the buffer would be all zeros, and a missing zero byte at the end of
        // the name would go unnoticed.
        buffer.fill('#');
        EXPECT_TRUE(makeSolutionFileName(buffer.data(), buffer.size(), c.instanceFileName, c.sourceLength))
            << c.expected;
        EXPECT_STREQ(buffer.data(), c.expected);
    }
}

TEST(MakeSolutionFileName, RefusesAResultThatDoesNotFit) {
    // "plant_SOLUTION" takes 14 characters and the zero byte.
    struct SizeCase {
        std::size_t bufferSize;
        bool fits;
    };
    // Tries the exact size, one byte less, and a buffer with room for the zero byte alone.
    for (const SizeCase& c : {SizeCase{15, true}, SizeCase{14, false}, SizeCase{1, false}}) {
        std::array<char, 32> buffer{};
        buffer.fill('#');
        EXPECT_EQ(makeSolutionFileName(buffer.data(), c.bufferSize, "plant", 40), c.fits) << c.bufferSize;
        // A refused name leaves an empty string, not a shortened one that could be taken for a
        // file name.
        EXPECT_STREQ(buffer.data(), c.fits ? "plant_SOLUTION" : "") << c.bufferSize;
        // The real buffer is larger than the size passed in, so a write past that size lands where
        // the # marks reveal it.
        for (std::size_t i = c.bufferSize; i < buffer.size(); ++i) {
            EXPECT_EQ(buffer[i], '#') << "written past the buffer at " << i;
        }
    }

    std::array<char, 4> untouched{'#', '#', '#', '#'};
    // With a size of 0 there is no room even for the zero byte, so the first character must stay
    // as it was.
    EXPECT_FALSE(makeSolutionFileName(untouched.data(), 0, "plant", 40));
    EXPECT_EQ(untouched[0], '#');
}

}  // namespace
}  // namespace tempora
