// Option handling and exit codes of tempora-cli, run in-process.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Cli.h"
#include "tempora/Version.h"

namespace tempora {
namespace {

namespace fs = std::filesystem;

// Runs the command line in-process through runCli, with string streams in place of standard output
// and error, and compares exit codes and texts. Each test starts with a folder of its own that
// holds a small solvable description, whose path is in lamp. A test passes its arguments to run(),
// which leaves what was written in out and err until the next run() empties them, so both must be
// checked in between. One test calls runCli directly, because it needs an output stream that
// fails.
class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("tempora-cli-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The same test run again with the same seed gets the same name, so leftovers of a run
        // that never reached TearDown are removed first.
        fs::remove_all(folder);
        fs::create_directories(folder);
        lamp = (folder / "lamp.txt").string();
        // The unnamed stream closes at the end of this statement, so the file is complete before a
        // test reads it. One switchOn reaches the goal from the initial state, which the plan and
        // simulate tests rely on.
        std::ofstream(lamp) << "Variables: power, lamp\nInitial State: power, not lamp\nGoal: lamp\n"
                               "Event switchOn happens between 1 and 5\nIf power and not lamp\nthen lamp\n";
    }
    void TearDown() override { fs::remove_all(folder); }

    int run(std::vector<std::string> args) {
        args.insert(args.begin(), "tempora-cli");
        // The pointers point into args, so they are taken only after the insert, which may move
        // the strings.
        std::vector<const char*> argv;
        for (const std::string& a : args) {
            argv.push_back(a.c_str());
        }
        out.str("");
        err.str("");
        return runCli(static_cast<int>(argv.size()), argv.data(), out, err);
    }

    fs::path folder;
    std::string lamp;
    std::ostringstream out, err;
};

TEST_F(CliTest, UsageErrorsExitTwoWithOneLine) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // No file a or x is created: the options must be rejected before a file is opened. The numbers
    // lie just outside the limits, such as 32769 for a maximum of 32768.
    const std::vector<Case> cases = {
        {{}, "no command given"},
        {{"draw", "x"}, "unknown command 'draw'"},
        {{"show"}, "show needs a FILE"},
        {{"show", "a", "b"}, "more than one FILE given"},
        {{"show", "--scale", "5", "a"}, "unknown option '--scale' for show"},
        {{"simulate", "a", "--scale"}, "--scale needs a value"},
        {{"simulate", "a", "--scale", "0"}, "--scale takes a whole number from 1 to 32768"},
        {{"simulate", "a", "--scale", "32769"}, "--scale takes a whole number from 1 to 32768"},
        {{"simulate", "a", "--scale", "1x"}, "--scale takes a whole number from 1 to 32768"},
        {{"simulate", "a", "--runs", "0"}, "--runs takes a whole number from 1 to 1000000000"},
        {{"simulate", "a", "--seed", "-1"}, "--seed takes a whole number from 0 to 4294967295"},
        {{"simulate", "a", "--seed", "4294967296"}, "--seed takes a whole number from 0 to 4294967295"},
        {{"plan", "a", "--write", "--output", "b"}, "--write and --output exclude each other"},
        {{"plan", "a", "--summary"}, "unknown option '--summary' for plan"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.args), 2);
        EXPECT_EQ(out.str(), "");
        EXPECT_EQ(err.str(), "tempora-cli: " + c.message + " (see tempora-cli --help)\n");
    }
}

TEST_F(CliTest, HelpAndVersion) {
    EXPECT_EQ(run({"--help"}), 0);
    EXPECT_NE(out.str().find("Usage: tempora-cli COMMAND [OPTIONS] FILE"), std::string::npos);
    // No FILE is given, yet --version must win over the "plan needs a FILE" kind of error.
    EXPECT_EQ(run({"plan", "--version"}), 0);
    EXPECT_EQ(out.str(), std::string("tempora-cli ") + TEMPORA_VERSION + "\n");
    EXPECT_EQ(err.str(), "");
}

TEST_F(CliTest, SeedLimitsAreAccepted) {
    EXPECT_EQ(run({"simulate", lamp, "--seed", "0", "--summary"}), 0);
    EXPECT_EQ(run({"simulate", lamp, "--seed", "4294967295", "--scale", "32768", "--summary"}), 0);
    // rfind from position 0 can match only at the start, so this tests the beginning of the second
    // run's output.
    EXPECT_EQ(out.str().rfind("Goal accomplished in ", 0), 0u);
}

TEST_F(CliTest, VerboseEchoesTheLinesOnStandardError) {
    EXPECT_EQ(run({"show", lamp}), 0);
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(run({"show", "--verbose", lamp}), 0);
    EXPECT_EQ(err.str().rfind("Line[0] read:\tVariables: power, lamp\n", 0), 0u);
    EXPECT_EQ(out.str().find("Line["), std::string::npos);
}

TEST_F(CliTest, PlanOutputFile) {
    const std::string target = (folder / "plan.txt").string();
    EXPECT_EQ(run({"plan", lamp, "--output", target}), 0);
    std::ifstream written(target);
    std::stringstream content;
    content << written.rdbuf();
    // With --output the plan still goes to out too, and both texts must be equal.
    EXPECT_EQ(content.str(), out.str());
    EXPECT_NE(out.str().find("Goal is reached. Solution found:"), std::string::npos);

    const std::string missing = (folder / "no" / "such" / "plan.txt").string();
    EXPECT_EQ(run({"plan", lamp, "--output", missing}), 2);
    EXPECT_EQ(err.str(), "Fail to open the file " + missing + " for writing\n");
    EXPECT_FALSE(fs::exists(missing));
}

TEST_F(CliTest, UnwritableOutputExitsTwo) {
    // A stream without a buffer is bad from the start, so every write to it fails.
    std::ostream broken(nullptr);
    const char* argv[] = {"tempora-cli", "show", lamp.c_str()};
    EXPECT_EQ(runCli(3, argv, broken, err), 2);
    EXPECT_EQ(err.str(), "tempora-cli: cannot write the output\n");
}

TEST_F(CliTest, UnreadableFileExitsTwo) {
    EXPECT_EQ(run({"chains", folder.string()}), 2);  // a folder is no description
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), "\nCannot open this file!\ntempora-cli: cannot read " + folder.string() + "\n");
}

}  // namespace
}  // namespace tempora
