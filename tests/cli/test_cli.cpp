// Option handling and exit codes of tempora-cli, run in-process.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "CliTestSupport.h"
#include "tempora/Version.h"
#include "tempora/plan/EventChains.h"
#include "tempora/report/Json.h"
#include "tempora/util/Output.h"

namespace tempora {
namespace {

namespace fs = std::filesystem;

// Fixture for the tests that call the command line in-process and compare its exit code, standard
// output and standard error with literal text. A test writes its input into the fixture's folder,
// calls run() with the arguments, then reads out and err. Both hold the latest call alone, so text
// needed later has to be copied before the next run().
class CliTest : public test::CliFolderTest {
protected:
    CliTest() : CliFolderTest("tempora-cli-test") {}

    // The initialiser runs after the base class is constructed, so write() already has its folder,
    // and its result serves as the path on command lines. The model is the smallest with a plan:
    // power holds, lamp does not, and one event makes it true. The node counts in
    // PlanStopsAtTheNodeLimit depend on this text.
    const std::string lamp = write("lamp.txt",
                                   "Variables: power, lamp\nInitial State: power, not lamp\nGoal: lamp\n"
                                   "Event switchOn happens between 1 and 5\nIf power and not lamp\nthen lamp\n");
};

// The file arguments here are mere placeholders such as "a". The expected complaint is about the
// options and not about the file, so the command line has to be judged before any reading starts.
TEST_F(CliTest, UsageErrorsExitTwoWithOneLine) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
        std::string helpOf;  // the command whose help the line points to, or none
    };
    // Limits are probed just outside the range: 0 and 32769 for --scale, -1 and 4294967296 for
    // --seed. "1x" and "0x10" show that the whole value must be decimal digits, not just its
    // beginning. A near miss such as "simulat" earns a suggestion while "draw" does not. In the
    // "--verbos" row the help still points to show, although the bad option stands before the
    // command.
    const std::vector<Case> cases = {
        {{}, "no command given", ""},
        {{"draw", "x"}, "unknown command 'draw'", ""},
        {{"simulat", "x"}, "unknown command 'simulat'; did you mean simulate?", ""},
        {{"show"}, "show needs a FILE", "show"},
        {{"show", "a", "b"}, "more than one FILE given", "show"},
        {{"show", "--scale", "5", "a"}, "unknown option '--scale' for show", "show"},
        {{"simulate", "a", "--scal", "5"}, "unknown option '--scal' for simulate; did you mean --scale?", "simulate"},
        {{"simulate", "a", "--sed=5"}, "unknown option '--sed=5' for simulate; did you mean --seed?", "simulate"},
        {{"--verbos", "show", "a"}, "unknown option '--verbos'; did you mean --verbose?", "show"},
        {{"simulate", "a", "--scale"}, "--scale needs a value", "simulate"},
        {{"simulate", "a", "--scale", "0"}, "--scale: takes a whole number from 1 to 32768, not '0'", "simulate"},
        {{"simulate", "a", "--scale=32769"}, "--scale: takes a whole number from 1 to 32768, not '32769'", "simulate"},
        {{"simulate", "a", "--scale", "1x"}, "--scale: takes a whole number from 1 to 32768, not '1x'", "simulate"},
        {{"simulate", "a", "--scale", "0x10"}, "--scale: takes a whole number from 1 to 32768, not '0x10'", "simulate"},
        {{"simulate", "a", "--runs", "0"}, "--runs: takes a whole number from 1 to 1000000000, not '0'", "simulate"},
        {{"simulate", "a", "--seed", "-1"}, "--seed: takes a whole number from 0 to 4294967295, not '-1'", "simulate"},
        {{"simulate", "a", "--seed", "4294967296"},
         "--seed: takes a whole number from 0 to 4294967295, not '4294967296'",
         "simulate"},
        {{"show", "a", "--format", "xml"}, "--format: takes text or json, not 'xml'", "show"},
        {{"simulate", "a", "--summary", "--compact"}, "--summary excludes --compact", "simulate"},
        {{"plan", "a", "--compact", "--format=json"},
         "--compact is a text layout and does not go with --format json",
         "plan"},
        {{"plan", "a", "--write", "--output", "b"}, "--write excludes --output", "plan"},
        {{"plan", "a", "--summary"}, "unknown option '--summary' for plan", "plan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(run(c.args), 2);
        EXPECT_EQ(out.str(), "");
        const std::string help = c.helpOf.empty() ? "tempora-cli --help" : "tempora-cli " + c.helpOf + " --help";
        // The whole stream is compared, so a second line or a missing line end fails too. For
        // helpOf "show" the line ends in "(see tempora-cli show --help)", and for an empty helpOf
        // in "(see tempora-cli --help)".
        EXPECT_EQ(err.str(), "tempora-cli: " + c.message + " (see " + help + ")\n");
    }
}

// Every way of giving an option says the same: --opt=value and --opt value, a leading '+',
// leading zeros read as decimal, the common options before or after the command.
TEST_F(CliTest, EquivalentCommandLinesPrintTheSame) {
    // The first command line of a group is the reference for the others. "+010" has to mean ten:
    // read as octal it would be seed 8, and the runs would be drawn from another seed.
    const std::vector<std::vector<std::vector<std::string>>> groups = {
        {{"simulate", lamp, "--scale", "100", "--seed", "10", "--runs", "3"},
         {"simulate", lamp, "--scale=100", "--seed=10", "--runs=3"},
         {"simulate", "--seed", "+010", "--runs", "03", lamp, "--scale", "100"}},
        {{"show", lamp, "--format", "json"}, {"--format", "json", "show", lamp}, {"--format=json", "show", lamp}},
        {{"--verbose", "chains", lamp}, {"chains", lamp, "--verbose"}},
    };
    for (const auto& group : groups) {
        // An assertion that ends the test, because without a good reference the comparisons below
        // would say nothing.
        ASSERT_EQ(run(group.front()), 0);
        const std::string expectedOut = out.str();
        const std::string expectedErr = err.str();
        // Two empty outputs would also be equal, so the reference must have printed something.
        EXPECT_NE(expectedOut, "");
        // The loop starts with the reference itself, so it also shows that repeating a command
        // line gives the same text.
        for (const auto& args : group) {
            EXPECT_EQ(run(args), 0);
            EXPECT_EQ(out.str(), expectedOut);
            EXPECT_EQ(err.str(), expectedErr);
        }
    }
}

TEST_F(CliTest, HelpAndVersion) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> lines;  // lines the help must hold
    };
    // The blanks at the ends of some fragments matter. "text|json " for plan fails if the list
    // goes on with "|csv", whereas simulate and probability must offer csv. The row with "x" asks
    // for help beside a file that need not exist: help wins over running the command.
    const std::vector<Case> cases = {
        {{"--help"},
         {"Usage: tempora-cli [OPTIONS] COMMAND", "Commands:", "  simulate              run random simulations",
          "Exit codes: 0 done"}},
        {{"-h"}, {"Usage: tempora-cli [OPTIONS] COMMAND"}},
        {{"simulate", "--help"},
         {"Usage: tempora-cli simulate [OPTIONS] FILE", "  --scale N ", "  --format text|json|csv"}},
        {{"probability", "--help"}, {"  --format text|json|csv"}},
        {{"plan", "--help"}, {"  --format text|json "}},
        {{"--verbose", "plan", "x", "-h"}, {"Usage: tempora-cli plan [OPTIONS] FILE", "  -o,--output F "}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.args), 0);
        for (const std::string& line : c.lines) {
            EXPECT_NE(out.str().find(line), std::string::npos) << line << " in\n" << out.str();
        }
        EXPECT_EQ(err.str(), "");
    }
    // The first element spells out its type so that the type of the list can be deduced; the
    // second, a bare pair of strings, is then converted to it.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--version"}, {"plan", "--version"}}) {
        EXPECT_EQ(run(args), 0);
        EXPECT_EQ(out.str(), std::string("tempora-cli ") + TEMPORA_VERSION + "\n");
        EXPECT_EQ(err.str(), "");
    }
}

// The accepted side of the limits that UsageErrorsExitTwoWithOneLine refuses: 0 and 4294967295 for
// --seed, and 32768 for --scale.
TEST_F(CliTest, SeedLimitsAreAccepted) {
    EXPECT_EQ(run({"simulate", lamp, "--seed", "0", "--summary", "--runs", "1"}), 0);
    EXPECT_EQ(run({"simulate", lamp, "--seed", "4294967295", "--scale", "32768", "--summary", "--runs", "1"}), 0);
    // rfind with position 0 can match at the very start and nowhere else, so this is a test for a
    // prefix. It looks at the second run's output.
    EXPECT_EQ(out.str().rfind("Goal accomplished in ", 0), 0u);
}

TEST_F(CliTest, VerboseEchoesTheLinesOnStandardError) {
    EXPECT_EQ(run({"show", lamp}), 0);
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(run({"show", "--verbose", lamp}), 0);
    // The echoed lines are numbered from 0 and must open the stream; what follows them is left
    // open.
    EXPECT_EQ(err.str().rfind("Line[0] read:\tVariables: power, lamp\n", 0), 0u);
    // The echo must stay out of standard output, where it would mix with the report.
    EXPECT_EQ(out.str().find("Line["), std::string::npos);
}

TEST_F(CliTest, PlanOutputFile) {
    const std::string target = (folder / "plan.txt").string();
    EXPECT_EQ(run({"plan", lamp, "--output", target}), 0);
    // With --output the plan is printed as well as written, and both copies must be the same text.
    EXPECT_EQ(testing::fileContent(target), out.str());
    EXPECT_NE(out.str().find("Goal is reached. Solution found:"), std::string::npos);
    // -o is --output, as for simulate and timeline.
    const std::string shortTarget = (folder / "plan-o.txt").string();
    EXPECT_EQ(run({"plan", lamp, "-o", shortTarget}), 0);
    EXPECT_EQ(testing::fileContent(shortTarget), out.str());

    // An output that cannot be written: nothing is printed, the complaint carries the prefix.
    const std::string missing = (folder / "no" / "such" / "plan.txt").string();
    // The folders "no" and "such" were never created, so opening the file fails. The exact
    // comparison with an empty output below means that the plan may not be printed before the file
    // is known to be writable.
    EXPECT_EQ(run({"plan", lamp, "--output", missing}), 2);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), "tempora-cli: Fail to open the file " + missing + " for writing\n");
    EXPECT_FALSE(fs::exists(missing));
}

TEST_F(CliTest, UnwritableOutputExitsTwo) {
    // A stream without a buffer is in a bad state from the start, so whatever is written to it
    // fails. The test calls runCli directly because run() supplies its own output stream.
    std::ostream broken(nullptr);
    const char* argv[] = {"tempora-cli", "show", lamp.c_str()};
    EXPECT_EQ(runCli(3, argv, broken, err), 2);
    EXPECT_EQ(err.str(), "tempora-cli: cannot write the output\n");
}

TEST_F(CliTest, UnreadableFileIsSaidOnceWithItsName) {
    const std::string missing = (folder / "nope.txt").string();
    // The folder exists but is no file, and the other path does not exist, so the two reasons must
    // be told apart.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {folder.string(), "it is a folder"},
        {missing, "no such file"},
    };
    for (const auto& [file, reason] : cases) {
        for (const char* command : {"show", "lex", "chains", "simulate", "plan"}) {
            for (const char* format : {"text", "json"}) {
                EXPECT_EQ(run({command, file, "--format", format}), 2);
                EXPECT_EQ(out.str(), "");
                // Comparing the whole stream makes sure that the reason is given once. The format
                // changes nothing: with json too, the failure is a plain line on standard error
                // and no document is printed.
                EXPECT_EQ(err.str(), "tempora-cli: cannot read " + file + ": " + reason + "\n");
            }
        }
    }
}

// An interval that does not begin before it ends is check's error; every command that takes a
// reversed one anyway says so once on standard error, where check places it, and plan, whose
// search refuses the instance, gives only its refusal.
TEST_F(CliTest, BadIntervalIsWarnedOnceByEveryCommandThatTakesIt) {
    // Places in the messages are counted from 1. The event is on the third line, and "Event late
    // happens between " has 27 characters, so the 5 stands at column 28, hence ":3:28:" below.
    // With "Event p happens between " it is 24 characters and column 25. Changing a name moves the
    // column.
    const std::string text =
        "Variables: x\nGoal: x\nEvent late happens between 5 and 2\nIf not x\nthen x\n"
        "Event fine happens between 1 and 3\nIf not x\nthen x\n";
    const std::string file = write("reversed.txt", text);
    const std::string warning = "tempora-cli: " + file +
                                ":3:28: warning: the interval of event late is [5, 2], whose start is not before "
                                "its end: the planner refuses it [bad-interval]\n";
    for (const char* command : {"chains", "simulate", "timeline", "probability"}) {
        for (const char* format : {"text", "json"}) {
            EXPECT_EQ(run({command, file, "--format", format}), 0) << command << ' ' << format;
            // Just the beginning is compared, since a command may add lines of its own after the
            // warning.
            EXPECT_EQ(err.str().substr(0, warning.size()), warning) << command << ' ' << format;
            // The search starts behind the first warning, so a repeated one would be found there.
            EXPECT_EQ(err.str().find("[bad-interval]", warning.size()), std::string::npos) << command;
        }
    }
    EXPECT_EQ(run({"simulate", file, "--runs", "20", "--summary"}), 0);
    EXPECT_EQ(err.str(), warning);

    // A single point is read as written: a warning, as every warning of the description is.
    const std::string point =
        write("point.txt", "Variables: x\nGoal: x\nEvent p happens between 2 and 2\nIf not x\nthen x\n");
    EXPECT_EQ(run({"simulate", point, "--runs", "20", "--summary"}), 0);
    EXPECT_EQ(err.str(), "tempora-cli: " + point +
                             ":3:25: warning: the interval of event p is [2, 2], whose start is not before its end: "
                             "plan --any-rule refuses it (plan and the runs take it as a fixed time) [bad-interval]\n");
    // --quiet takes the warning away but leaves the run and its exit code as they were.
    EXPECT_EQ(run({"simulate", point, "--runs", "20", "--summary", "--quiet"}), 0);
    EXPECT_EQ(err.str(), "");

    // The planner's own lines follow the description's warnings; both searches refuse the
    // reversed interval, and say where it is written.
    for (const char* search : {"--timed", "--any-rule"}) {
        // The order matters in the comparison below: first the description's warning, then the
        // planner's line with the place, then the verdict.
        EXPECT_EQ(run({"plan", search, file}), 2);
        EXPECT_EQ(err.str(), warning + "Event late: Inconsistent time interval information\ntempora-cli: " + file +
                                 ":3:28: the interval of event late is [5, 2], whose end comes before its start\n"
                                 "No solution found!\n");
    }
    // The single point is a fixed time to the default search; --any-rule refuses it.
    EXPECT_EQ(run({"plan", "--compact", "--quiet", point}), 0);
    // The interval [2, 2] leaves one choice, so the step is at 2. Being fixed, the time can be
    // compared as literal text.
    EXPECT_EQ(out.str(), "Solution found\nInitial state: x=0\nat 2 p (rule 0): x=1; goal holds\nGoal: x\n");
    EXPECT_EQ(run({"plan", "--any-rule", "--quiet", point}), 2);
    EXPECT_EQ(err.str(), "Event p: Inconsistent time interval information\ntempora-cli: " + point +
                             ":3:25: the interval of event p is [2, 2], a single time point, which plan without "
                             "--any-rule takes as a fixed time\nNo solution found!\n");

    // For check the finding is the result itself, so it is looked for on standard output, and a
    // warning alone gives exit code 1.
    EXPECT_EQ(run({"check", file}), 1);
    EXPECT_NE(out.str().find(file + ":3:28: warning: the interval of event late is [5, 2]"), std::string::npos);
}

// A run that cannot run is not counted: the summary covers the runs that ran, and standard
// error says why.
// show and chains write their reports in pieces: a report of many pieces is the same text as
// the report written to a string at once, in text and in JSON.
TEST_F(CliTest, LargeReportsAreWrittenWhole) {
    std::string text = "Variables: a, b\nGoal: b\n";
    // The start i % 100 runs from 0 to 99 and stays below the end of 200, so none of the 20000
    // intervals is reversed or a single point.
    for (int i = 0; i < 20000; ++i) {
        text.append("Event e").append(std::to_string(i)).append(" happens between ");
        text.append(std::to_string(i % 100)).append(" and 200\nIf a\nthen b, not a\n");
    }
    const std::string file = write("large.txt", text);
    TemporalInstance instance;
    // Diagnostics are collected because the JSON reports carry the finding counts; the expected
    // text needs the same counts as the command's.
    const LoadResult load = instance.load(LoadSource::text(text), {.collectDiagnostics = true});
    ASSERT_TRUE(load.loaded);
    const FindingCounts findings = countFindings(load.diagnostics);
    std::vector<EventChain> chains;
    buildEventChains(instance, chains);
    std::ostringstream showText, showJson, chainsText, chainsJson;
    instance.printInstance(showText);
    report::writeInstanceJson(instance, findings, showJson);
    printEventChains(instance, chains, chainsText);
    // printEventChains alone is not all that the command prints: the expected text needs this line
    // end too.
    endLine(chainsText);
    report::writeChainsJson(instance, chains, findings, chainsJson);
    // 3 << 20 is 3145728 bytes. The check keeps the test meaningful: a short report might go out
    // in one piece and would prove nothing.
    ASSERT_GT(showText.str().size(), std::size_t{3} << 20);

    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"show", file}, showText.str()},
        {{"--format", "json", "show", file}, showJson.str()},
        {{"chains", file}, chainsText.str()},
        {{"--format", "json", "chains", file}, chainsJson.str()},
    };
    for (const auto& [args, expected] : cases) {
        // The options stand before the command, so the command is the last argument but one in all
        // four cases, and this index names it in a failure.
        EXPECT_EQ(run(args), 0) << args[args.size() - 2];
        // Comparing inside EXPECT_TRUE keeps a failure readable: EXPECT_EQ would print both texts,
        // which are megabytes long, where the sizes say enough.
        EXPECT_TRUE(out.str() == expected)
            << args[args.size() - 2] << ": " << out.str().size() << " bytes, " << expected.size() << " expected";
    }
}

// Both events are fixed at time 1 and no two may share a time point, so none of the five runs can
// be played. There is then nothing to estimate: no summary is printed in either format, and the
// exit code is 2.
TEST_F(CliTest, SummaryCountsOnlyRunsThatRan) {
    const std::string crowded = write("crowded.txt",
                                      "Variables: x\nGoal: x\nEvent a happens between 1 and 1\nthen x\n"
                                      "Event b happens between 1 and 1\nthen x\n");
    // The reason appears once, for the first run that failed, followed by the count. --quiet does
    // not silence it, since it explains the exit code.
    const std::string notRun =
        "tempora-cli: Simulation not run: event b cannot get a time point of its own in continuous time: it and "
        "another event both occur exactly at 1\n"
        "tempora-cli: the first was run 1 of seed 1 (simulate --seed 1 --first-run 1 --runs 1 plays it alone)\n"
        "tempora-cli: 5 of 5 simulations could not run and are not counted\n";
    for (const char* format : {"text", "json"}) {
        EXPECT_EQ(run({"simulate", crowded, "--runs", "5", "--summary", "--quiet", "--format", format}), 2);
        EXPECT_EQ(out.str(), "");
        EXPECT_EQ(err.str(), notRun);
    }
}

}  // namespace
}  // namespace tempora

namespace tempora {
namespace {

TEST_F(CliTest, PlanStopsAtTheNodeLimit) {
    // The lamp's plan needs two stored nodes (the start and the goal): one is too few.
    EXPECT_EQ(run({"plan", lamp, "--max-nodes", "1"}), 3);
    EXPECT_EQ(out.str(), "");
    // The beginning and the end are compared apart because the time and memory printed between
    // them are measured and differ from run to run.
    EXPECT_TRUE(err.str().starts_with("tempora-cli: search stopped at the node limit of 1: 1 nodes stored in "))
        << err.str();
    EXPECT_TRUE(err.str().ends_with(" MB held at most; no plan found so far (a larger --max-nodes searches further)\n"))
        << err.str();

    // In JSON the limit is a verdict of its own, so a document is printed where the text format
    // leaves standard output empty. The exit code is 3 in both.
    EXPECT_EQ(run({"plan", lamp, "--max-nodes=1", "--format", "json", "--quiet"}), 3);
    EXPECT_NE(out.str().find("\"verdict\":\"limitReached\""), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("\"nodesExplored\":1"), std::string::npos) << out.str();

    // The limit is inclusive: a search that stores exactly two nodes under a limit of 2 has not
    // been stopped.
    EXPECT_EQ(run({"plan", lamp, "--max-nodes", "2"}), 0);
    EXPECT_NE(out.str().find("Goal is reached. Solution found:"), std::string::npos);
    EXPECT_EQ(err.str(), "");

    // Forced progress on a search this short reports nothing: it reports once a second.
    EXPECT_EQ(run({"plan", lamp, "--progress"}), 0);
    EXPECT_EQ(err.str(), "");
    // A limit of 0 is a usage error with exit code 2, not a search that stops at once with 3.
    EXPECT_EQ(run({"plan", lamp, "--max-nodes", "0"}), 2);
    EXPECT_NE(err.str().find("--max-nodes"), std::string::npos) << err.str();
}

}  // namespace
}  // namespace tempora
