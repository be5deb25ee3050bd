// What every command says about a description's findings: the commands that compute print its
// errors and warnings and refuse it for an error (unless --lenient), show, lex and check never
// refuse, and check's verdict is theirs.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "CliTestSupport.h"

namespace tempora::test {
namespace {

class CliFindings : public CliFolderTest {
protected:
    CliFindings() : CliFolderTest("tempora-cli-findings") {}
};

// Seventeen variables declared: the last is refused where the goal takes it.
std::string seventeenVariables() {
    std::string line = "Variables:";
    for (int i = 1; i <= 17; ++i) {
        line += " v" + std::to_string(i);
    }
    return line + "\n";
}

struct Reading {
    const char* what;
    std::string text;
    bool refused;            // by every command that computes
    const char* firstError;  // the code of its first error, printed before the refusal
    int checkExit;           // check --werror
};

const std::vector<Reading>& readings() {
    static const std::vector<Reading> table = {
        {"misspelt Goal",
         "Variables: serviceUp, standbyActive\nInitial State: not serviceUp\nGaol: serviceUp, standbyActive\n"
         "Event fail happens between 1 and 2\nthen serviceUp, standbyActive\n",
         true, "[empty-goal]", 2},
        {"misspelt Event",
         "Variables: a, b\nGoal: b\nEvent e happens between 1 and 2\nthen a\n"
         "Evnet promoteStandby happens between 3 and 4\nIf a\nthen b\n",
         true, "[misspelt-keyword]", 2},
        {"17th variable in the goal", seventeenVariables() + "Goal: v17\nEvent e happens between 1 and 2\nthen v1\n",
         true, "[empty-goal]", 2},
        {"comment lines without Variables",
         "// The lamp of the hall, switched on once in the first seconds.\n//\n// Its variables are\n// declared\n"
         "// by their first use.\nGoal: lamp\n"
         "Event on happens between 1 and 2\nIf not lamp\nthen lamp\n",
         false, "", 0},
        {"then without If", "Variables: lamp\nGoal: lamp\nEvent on happens between 1 and 2\nthen lamp\n", false, "", 0},
        {"control bytes", "Variables: a\nGoal: a \x1b[31m\nEvent e happens between 1 and 2\nthen a\n", true,
         "[unknown-token]", 2},
    };
    return table;
}

TEST_F(CliFindings, EveryCommandThatComputesRefusesADescriptionWithAnError) {
    for (const Reading& r : readings()) {
        SCOPED_TRACE(r.what);
        const std::string file = write("d.txt", r.text);
        // A plan of the model as read, for validate.
        const std::string plan = (folder / "plan.txt").string();
        ASSERT_NE(run({"plan", file, "-o", plan, "--lenient", "--quiet"}), 2) << err.str();
        const std::vector<std::vector<std::string>> computing = {
            {"probability", file}, {"simulate", file, "--summary", "--runs", "100"},
            {"plan", file},        {"timeline", file, "--format", "json"},
            {"chains", file},      {"validate", file, plan}};
        for (const std::vector<std::string>& args : computing) {
            const int code = run(args);
            if (r.refused) {
                EXPECT_EQ(code, 2) << args[0];
                EXPECT_EQ(out.str(), "") << args[0];
                EXPECT_NE(err.str().find(r.firstError), std::string::npos) << args[0] << ": " << err.str();
                EXPECT_NE(err.str().find("tempora-cli: " + file + " is refused for "), std::string::npos)
                    << args[0] << ": " << err.str();
            } else {
                EXPECT_NE(code, 2) << args[0] << ": " << err.str();
            }
            // --lenient computes on it as it was read, --quiet prints none of its findings (a
            // plan of no steps is validate's own no).
            std::vector<std::string> lenient = args;
            lenient.insert(lenient.end(), {"--lenient", "--quiet"});
            const int lenientCode = run(lenient);
            EXPECT_TRUE(lenientCode != 2 || err.str().find("[no-plan]") != std::string::npos)
                << args[0] << ": " << err.str();
            EXPECT_EQ(err.str().find("is refused"), std::string::npos);
            EXPECT_EQ(err.str().find("[unknown-token]"), std::string::npos);
        }
        // show and lex display, never refuse.
        EXPECT_EQ(run({"show", file}), 0);
        EXPECT_EQ(err.str(), "");
        EXPECT_EQ(run({"lex", file}), 0);
        EXPECT_EQ(err.str(), "");
        // A note tells of a documented reading: --werror does not fail on it.
        EXPECT_EQ(run({"check", file, "--werror"}), r.checkExit) << out.str();
    }
}

TEST_F(CliFindings, CheckEscapesTheControlBytesOfTheFile) {
    const std::string file = write("d.txt", readings().back().text);
    EXPECT_EQ(run({"check", file}), 2);
    EXPECT_EQ(out.str().find('\x1b'), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("\"\\x1b[31m\" is no word"), std::string::npos) << out.str();
    EXPECT_EQ(run({"probability", file}), 2);
    EXPECT_EQ(err.str().find('\x1b'), std::string::npos);
}

TEST_F(CliFindings, AtMostTenFindingsThenHowManyMore) {
    std::string text = "Variables: a\nGoal: a\nEvent e happens between 1 and 2\nthen a\n";
    for (int i = 0; i < 13; ++i) {
        text += "Free text " + std::to_string(i) + "\n";
    }
    // Thirteen free lines against four read make no description: a Variables line keeps it one.
    const std::string file = write("d.txt", text);
    EXPECT_EQ(run({"probability", file}), 0);
    const std::vector<std::string> lines = linesOf(err.str());
    // The ten findings, the line of the rest, then the work line of probability.
    ASSERT_EQ(lines.size(), 12u) << err.str();
    EXPECT_NE(lines[9].find(":14:1: warning: "), std::string::npos) << lines[9];
    EXPECT_EQ(lines[10], "tempora-cli: and 3 findings more: tempora-cli check " + file + " lists them all");
    EXPECT_EQ(run({"probability", file, "--quiet"}), 0);
    EXPECT_EQ(err.str(), "");
}

TEST_F(CliFindings, EveryJsonDocumentOfADescriptionCountsItsFindings) {
    const std::string file =
        write("d.txt", "Variables: a\nGoal: a\nEvent e happens between 1 and 2 seconds\nthen a\nFree text\n");
    // Two warnings, and the note of the then line without If.
    const std::vector<std::vector<std::string>> commands = {{"show", file},
                                                            {"chains", file},
                                                            {"simulate", file, "--runs", "1"},
                                                            {"plan", file},
                                                            {"probability", file},
                                                            {"simulate", file, "--summary", "--runs", "10"},
                                                            {"timeline", file},
                                                            {"simulate", file, "--curve", "--runs", "10"}};
    for (std::vector<std::string> args : commands) {
        args.insert(args.end(), {"--format", "json"});
        run(args);
        const nlohmann::json document = nlohmann::json::parse(linesOf(out.str()).at(0));
        EXPECT_EQ(document["findingCounts"], (nlohmann::json{{"errors", 0}, {"warnings", 2}, {"notes", 1}}))
            << args[0] << ' ' << out.str();
    }
}

TEST_F(CliFindings, LexPrintsTheReadersMessagesOnlyWithVerbose) {
    const std::string file = write("d.txt", "Variables: a\nGoal: reached.\nEvent e happens between 1 and 2\nthen a\n");
    EXPECT_EQ(run({"lex", file}), 0);
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(run({"--verbose", "lex", file}), 0);
    EXPECT_NE(err.str().find("[reached.]"), std::string::npos) << err.str();
}

}  // namespace
}  // namespace tempora::test
