// simulate's summary options: usage errors, the same result on any number of threads, the
// number of runs from a precision, the sequential test's exit codes, the time bound, and the
// JSON of each read back against its text.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "CliTestSupport.h"

namespace tempora {
namespace {

using json = nlohmann::ordered_json;

using Outcome = test::CliOutcome;

// Checks what simulate prints and returns when it summarizes many runs of one example instance. A
// test builds an argument list, has cli run the program in-process and capture exit code, standard
// output and standard error, and then compares exact text or parses the output as JSON and looks
// at its fields. The tests share nothing but the path of the example, so their order does not
// matter. Several compare calls made without --seed, which works because such calls draw the same
// runs.
Outcome cli(std::vector<std::string> args) { return test::runCliCapturing(std::move(args)); }

// The lamp of the examples: the goal is reached in about 94% of the runs at scale 10.
const std::string LAMP = test::exampleFile("lamp.txt");

// Takes args by value, so the caller's list stays as it was and can be extended again in a loop.
// The new arguments go at the end, which lets a list end in an option whose value a later call
// adds.
std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

TEST(CliSummary, UsageErrors) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // Besides options that exclude or require each other, the cases cover values wrong in form as
    // well as in range: 0x0.1p0 is 0.0625, inside (0, 1), and is still refused as hexadecimal. The
    // threshold of 0.995 fails with the default indifference, since 0.995 + 0.01 = 1.005 lies
    // above 1.
    const std::vector<Case> cases = {
        {{"--runs", "10", "--epsilon", "0.1"},
         "--runs and --epsilon do not go together: --epsilon sets the number of runs"},
        {{"--epsilon", "0.1", "--threshold", "0.5"},
         "--epsilon and --threshold do not go together: the test takes the runs it needs"},
        {{"--summary", "--confidence", "0.9", "--alpha", "0.1"},
         "--confidence and --alpha do not go together: --alpha is 1 - confidence"},
        {{"--summary", "--confidence", "1"}, "--confidence: takes a number between 0 and 1 (both excluded), not '1'"},
        {{"--summary", "--confidence", "0"}, "--confidence: takes a number between 0 and 1 (both excluded), not '0'"},
        {{"--summary", "--confidence", "95%"},
         "--confidence: takes a number between 0 and 1 (both excluded), not '95%'"},
        {{"--summary", "--alpha", "nan"}, "--alpha: takes a number between 0 and 1 (both excluded), not 'nan'"},
        {{"--epsilon", "0x0.1p0"}, "--epsilon: takes a number between 0 and 1 (both excluded), not '0x0.1p0'"},
        {{"--epsilon", "0.00001"},
         // ln(40) / (2 * 1e-10) = 18444397270.6
         "--epsilon 1e-05 at 95% confidence needs 18444397271 runs, more than the 1000000000 allowed"},
        {{"--summary", "--interval", "wald"}, "--interval: takes wilson, clopper-pearson or agresti-coull, not 'wald'"},
        {{"--summary", "--indifference", "0.01"}, "--indifference goes with --threshold"},
        {{"--summary", "--beta", "0.01"}, "--beta goes with --threshold"},
        {{"--threshold", "0.5", "--indifference", "0.5"},
         "--indifference: takes a number between 0 and 0.5 (both excluded), not '0.5'"},
        {{"--threshold", "0.995"},
         "--threshold 0.995 with an indifference of 0.01 reaches beyond (0, 1): both threshold - indifference and "
         "threshold + indifference must lie strictly between 0 and 1"},
        {{"--interval", "wilson"}, "--interval goes with --summary, --epsilon or --threshold"},
        {{"--by", "3"}, "--by goes with --summary, --epsilon or --threshold"},
        {{"--jobs", "2", "--runs", "3"}, "--jobs goes with --summary, --epsilon or --threshold"},
        {{"--summary", "--by", "soon"}, "--by: takes a decimal number, not 'soon'"},
        {{"--summary", "--jobs", "-1"}, "--jobs: takes a whole number from 0 to 1024, not '-1'"},
        {{"--epsilon", "0.1", "--compact"}, "--epsilon prints a summary and does not go with --compact"},
        {{"--threshold", "0.5", "--compact"}, "--threshold prints a summary and does not go with --compact"},
        {{"--epsilon", "0.1", "--curve"}, "--epsilon prints a summary and does not go with --curve"},
        {{"--threshold", "0.5", "--curve"}, "--threshold prints a summary and does not go with --curve"},
    };
    for (const Case& c : cases) {
        // The expected message identifies the case in a failure report, as the loop runs them all
        // in one test.
        SCOPED_TRACE(c.message);
        const Outcome outcome = cli(with({"simulate", LAMP}, c.args));
        EXPECT_EQ(outcome.exitCode, 2);
        EXPECT_EQ(outcome.out, "");
        // The whole of standard error is compared, so an extra warning or a reworded message fails
        // here as much as a missing error.
        EXPECT_EQ(outcome.err, "tempora-cli: " + c.message + " (see tempora-cli simulate --help)\n");
    }
}

// Each run's stream depends on the seed and the run's index only: any --jobs prints the same.
TEST(CliSummary, JobsGiveTheSameResultForEveryNumberOfThreads) {
    // One mode for each way to set the number of runs: given, computed from a precision, and
    // decided while running. The last is the most sensitive to threads, because the test must stop
    // after the same run however the work is divided.
    const std::vector<std::vector<std::string>> modes = {
        {"--runs", "30000", "--summary"},
        {"--epsilon", "0.02", "--by", "4", "--interval", "agresti-coull"},
        {"--threshold", "0.9", "--indifference", "0.005"},
    };
    for (const auto& mode : modes) {
        for (const char* format : {"text", "json"}) {
            // The list ends in a bare --jobs, and the calls below append its value; nothing may be
            // added between the two.
            const std::vector<std::string> args = with(with({"simulate", LAMP, "--format", format}, mode), {"--jobs"});
            // The output on one thread is the reference. Exit code 0 also means that the threshold
            // mode must answer yes, so the loop compares real results and not two equal errors.
            const Outcome one = cli(with(args, {"1"}));
            EXPECT_EQ(one.exitCode, 0) << one.err;
            // 0 is the lower end of the accepted range and must print the same as the explicit
            // counts.
            for (const char* jobs : {"2", "7", "0"}) {
                const Outcome many = cli(with(args, {jobs}));
                EXPECT_EQ(many.out, one.out) << jobs;
                EXPECT_EQ(many.exitCode, one.exitCode);
            }
        }
    }
}

// Without --jobs the runs follow the seed's one sequence, as --runs N --summary does.
TEST(CliSummary, EpsilonRunsTheChernoffHoeffdingCount) {
    const Outcome fromEpsilon = cli({"simulate", LAMP, "--epsilon", "0.05", "--alpha", "0.01", "--seed", "9"});
    ASSERT_EQ(fromEpsilon.exitCode, 0) << fromEpsilon.err;
    const std::vector<std::string> text = test::linesOf(fromEpsilon.out);
    // Stops here on a wrong count, since the lines are indexed up to text[3] below.
    ASSERT_EQ(text.size(), 4u);  // the last names the sound generator
    // ln(2 / 0.01) / (2 * 0.05^2) = 1059.66
    EXPECT_EQ(text[0], "1060 simulations for a precision of +-0.05 at 99% confidence (Chernoff-Hoeffding bound)");
    // Asks for the same runs by their number. --confidence 0.99 stands for --alpha 0.01, and the
    // seed has to be equal for the counts to agree.
    const Outcome fixed = cli({"simulate", LAMP, "--runs", "1060", "--summary", "--seed", "9", "--confidence", "0.99"});
    // The fixed run has no line about precision, so its entire output must equal what follows
    // text[0].
    EXPECT_EQ(test::linesOf(fixed.out), (std::vector<std::string>{text[1], text[2], text[3]}));
}

// The exit code carries the verdict: 0 for yes, 1 for no, 3 for undecided, which keeps 2 for usage
// errors.
TEST(CliSummary, ThresholdVerdictsAndExitCodes) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string start;
    };
    // The thresholds lie well below, well above and right at the lamp's rate of about 94%. With
    // --threshold, --runs is an upper limit: between 0.9399 and 0.9401, even 40 failures shift the
    // log-likelihood ratio by only 40 * ln(0.0601 / 0.0599) = 0.13, far short of a limit such as
    // ln(0.95 / 0.05) = 2.94. Changing the lamp's rate can change these verdicts.
    const std::vector<Case> cases = {
        {{"--threshold", "0.8"}, 0, "Probability >= 0.8: yes, decided after "},
        {{"--threshold", "0.98", "--jobs", "3"}, 1, "Probability >= 0.98: no, decided after "},
        {{"--threshold", "0.94", "--indifference", "0.0001", "--runs", "40"},
         3,
         "Probability >= 0.94: undecided within 40 simulations"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = cli(with({"simulate", LAMP}, c.args));
        EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.out;
        // Only the start is compared, because the number of runs a decision takes depends on the
        // draws.
        EXPECT_TRUE(outcome.out.starts_with(c.start)) << outcome.out;
        EXPECT_EQ(test::linesOf(outcome.out).size(), 4u);
    }
}

TEST(CliSummary, TimeBoundCountsGoalsReachedInTime) {
    // Runs the same 3000 simulations under a given bound and returns how many reached the goal
    // within it.
    const auto reached = [](const std::string& bound) {
        const Outcome outcome =
            cli({"simulate", LAMP, "--runs", "3000", "--summary", "--format", "json", "--by", bound});
        // An ASSERT would not compile here: it returns void, while this lambda returns a value.
        EXPECT_EQ(outcome.exitCode, 0);
        const json summary = json::parse(outcome.out);
        EXPECT_EQ(summary.at("timeBound"), std::stod(bound));
        return summary.at("goalReached").get<long long>();
    };
    EXPECT_EQ(reached("1"), 0);  // switchOn occurs after 1
    // The inequality is strict, so some runs must reach the goal between 2.5 and 3.5.
    EXPECT_LT(reached("2.5"), reached("3.5"));
    const json unbounded = json::parse(cli({"simulate", LAMP, "--runs", "3000", "--summary", "--format", "json"}).out);
    EXPECT_EQ(reached("5"), unbounded.at("goalReached").get<long long>());  // switchOn occurs by 5
    // Without a bound the key is left out, not set to null.
    EXPECT_FALSE(unbounded.contains("timeBound"));
    // rfind with position 0 matches at the very start only, so the result 0 means that the line
    // begins with this text.
    EXPECT_EQ(test::linesOf(cli({"simulate", LAMP, "--summary", "--runs", "100", "--by", "2.5"}).out)
                  .at(0)
                  .rfind("Goal accomplished by time 2.5 in ", 0),
              0u);
}

// The JSON of every part agrees with its text.
TEST(CliSummary, JsonCarriesWhatTheTextSays) {
    // --indifference is left out on purpose: both forms must then report the default of 0.01.
    const std::vector<std::string> args = {"simulate",        LAMP,      "--threshold", "0.9",    "--interval",
                                           "clopper-pearson", "--alpha", "0.02",        "--beta", "0.1"};
    const Outcome text = cli(args);
    const Outcome document = cli(with(args, {"--format", "json"}));
    ASSERT_EQ(text.exitCode, 0);
    ASSERT_EQ(document.exitCode, 0);
    const json summary = json::parse(document.out);
    // The variable hides the namespace test for ordinary use, but test::linesOf below still
    // compiles, since lookup of a name before :: ignores variables. It is a reference into
    // summary, which must outlive it.
    const json& test = summary.at("test");
    EXPECT_EQ(test.at("method"), "sprt");
    EXPECT_EQ(test.at("threshold"), 0.9);
    EXPECT_EQ(test.at("indifference"), 0.01);
    EXPECT_EQ(test.at("alpha"), 0.02);
    EXPECT_EQ(test.at("beta"), 0.1);
    EXPECT_EQ(test.at("verdict"), "atLeast");
    EXPECT_EQ(test.at("runs"), summary.at("runs"));
    EXPECT_EQ(summary.at("interval").at("method"), "clopper-pearson");
    // No --confidence is given; the interval takes 1 - alpha = 1 - 0.02.
    EXPECT_EQ(summary.at("interval").at("confidence"), 0.98);
    // The key is expected only when --jobs is given, as in the last call of this test.
    EXPECT_FALSE(summary.contains("streams"));
    const std::vector<std::string> textLines = test::linesOf(text.out);
    ASSERT_EQ(textLines.size(), 4u);
    EXPECT_EQ(summary.at("generator"), "sound");
    EXPECT_EQ(summary.at("model"), "continuous time");
    EXPECT_EQ(
        textLines[3],
        "Model: continuous time, sound generator (xoshiro256**, a stream per run of the seed, exact time points)");
    // The count is taken from the JSON, so this line also proves that both calls stopped after the
    // same number of runs.
    EXPECT_EQ(textLines[0], "Probability >= 0.9: yes, decided after " + summary.at("runs").dump() +
                                " simulations (sequential probability ratio test, indifference 0.01, alpha 0.02, "
                                "beta 0.1)");
    EXPECT_NE(textLines[2].find(", 98% confidence interval ["), std::string::npos) << textLines[2];
    EXPECT_TRUE(textLines[2].ends_with("] (Clopper-Pearson)")) << textLines[2];

    const json sized = json::parse(cli({"simulate", LAMP, "--epsilon", "0.1", "--format", "json", "--jobs", "2"}).out);
    // ln(40) / (2 * 0.1^2) = 184.4, rounded up to 185. ordered_json compares objects in key order,
    // so moving a key in the output fails this check too.
    EXPECT_EQ(sized.at("sampleSize"),
              json({{"method", "chernoff-hoeffding"}, {"epsilon", 0.1}, {"confidence", 0.95}, {"runs", 185}}));
    EXPECT_EQ(sized.at("runs"), 185);
    EXPECT_EQ(sized.at("streams"), "perRun");
}

// Without --runs or --epsilon a summary counts what --epsilon 0.01 needs, and says so; with
// either, or with a threshold, it says nothing of a default.
TEST(CliSummary, WithoutRunsOrEpsilonTheDefaultPrecisionIsCounted) {
    const std::vector<std::string> text = test::linesOf(cli({"simulate", LAMP, "--summary"}).out);
    ASSERT_GE(text.size(), 2u);
    // ln(40) / (2 * 0.01^2) = 18444.4, rounded up.
    EXPECT_EQ(text[0],
              "18445 simulations, the default, for a precision of +-0.01 at 95% confidence "
              "(Chernoff-Hoeffding bound)");
    EXPECT_TRUE(text[1].starts_with("Goal accomplished in ") && text[1].ends_with(" of 18445 simulations")) << text[1];
    const json byDefault =
        json::parse(cli({"simulate", LAMP, "--summary", "--confidence", "0.99", "--format", "json"}).out);
    // A given confidence changes the count but leaves it a default: ln(200) / (2 * 0.01^2) =
    // 26491.6, so 26492 runs.
    EXPECT_EQ(byDefault.at("sampleSize"), json({{"method", "chernoff-hoeffding"},
                                                {"epsilon", 0.01},
                                                {"confidence", 0.99},
                                                {"runs", 26492},
                                                {"default", true}}));
    EXPECT_EQ(byDefault.at("runs"), 26492);
    // The same precision as the default, but asked for, so the mark must be absent.
    const json given = json::parse(cli({"simulate", LAMP, "--summary", "--epsilon", "0.01", "--format", "json"}).out);
    EXPECT_FALSE(given.at("sampleSize").contains("default"));
    EXPECT_FALSE(json::parse(cli({"simulate", LAMP, "--summary", "--runs", "5", "--format", "json"}).out)
                     .contains("sampleSize"));
}

}  // namespace
}  // namespace tempora
