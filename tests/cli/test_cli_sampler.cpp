// simulate's and timeline's generators through the command line: the instances on which the
// console's generator misleads give their exact probabilities with the sound one, the result
// does not depend on --jobs, a run is played alone from what its report prints, and the
// options' errors.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "CliTestSupport.h"

namespace tempora {
namespace {

using json = nlohmann::ordered_json;
using Outcome = test::CliOutcome;

Outcome cli(std::vector<std::string> args) { return test::runCliCapturing(std::move(args)); }

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

std::vector<json> documents(const std::string& text) {
    std::vector<json> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        result.push_back(json::parse(line));
    }
    return result;
}

class CliSampler : public ::testing::Test {
protected:
    std::string file(const std::string& name, const std::string& text) const {
        const std::filesystem::path path = folder / name;
        std::ofstream(path) << text;
        return path.string();
    }

    std::filesystem::path folder = test::freshTestFolder("tempora-cli-sampler");
};

// B makes h true; A makes g true when h is still false: the goal holds when A comes first.
std::string aBeforeB(const std::string& a, const std::string& b) {
    return "Variables: g, h\nGoal: g\nEvent A happens between " + a + "\nIf not h\nthen g\nEvent B happens between " +
           b + "\nthen h\n";
}

// Two events on the same four slices (A first with probability exactly 1/2), one whose slices
// share two midpoints with theirs (drawn again when it hits one) and two more, so that every run
// draws five times, some more.
const std::string FIVE_EVENTS =
    "Variables: g, h, x\nGoal: g\n"
    "Event A happens between 0 and 1\nIf not h\nthen g\n"
    "Event B happens between 0 and 1\nthen h\n"
    "Event C happens between 1.5 and 2.5\nthen x\n"
    "Event D happens between 1.5 and 2.5\nthen not x\n"
    "Event E happens between 0.5 and 1.5\nthen x\n";

// At scale 2 C finds both its time points taken when A took 0.75 (half the runs).
const std::string CROWDED =
    "Variables: x\nGoal: x\nEvent A happens between 0 and 1\nthen x\n"
    "Event B happens between 0.5 and 1.5\nthen x\nEvent C happens between 0.5 and 1.5\nthen x\n";

// The summary's JSON of a command line, with its exit code checked.
json summaryOf(const std::vector<std::string>& args) {
    const Outcome outcome = cli(with(args, {"--format", "json"}));
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    return json::parse(outcome.out);
}

// The instances of the issue, with the probability the model gives them: ties decided by
// rounding (5/6), five events drawn one after another (1/2), and a scale the console's draw
// modulo 32768 favours the low slices of (1/2 at every even scale).
TEST_F(CliSampler, InstancesTheConsoleMisestimatesGiveTheirExactValues) {
    struct Case {
        std::string name;
        std::string text;
        std::string scale;
        std::string runs;
        double exact;
        bool consoleMisses;  // the console's interval leaves the exact value out
    };
    const std::vector<Case> cases = {
        {"ties.txt", aBeforeB("1.3 and 1.9", "1.6 and 2"), "3", "90000", 5.0 / 6.0, true},
        {"five.txt", FIVE_EVENTS, "4", "200000", 0.5, false},
        {"bias10000.txt", aBeforeB("0 and 1", "0.5 and 0.5000001"), "10000", "100000", 0.5, true},
        {"bias24000.txt", aBeforeB("0 and 1", "0.5 and 0.5000001"), "24000", "100000", 0.5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " at scale " + c.scale);
        const std::vector<std::string> args = {"simulate", file(c.name, c.text), "--scale", c.scale, "--runs",
                                               c.runs,     "--summary",          "--jobs",  "0",     "--confidence",
                                               "0.999"};
        const json sound = summaryOf(args);
        EXPECT_EQ(sound.at("generator"), "sound");
        EXPECT_LE(sound.at("interval").at("low").get<double>(), c.exact);
        EXPECT_GE(sound.at("interval").at("high").get<double>(), c.exact);
        if (c.consoleMisses) {
            const json console = summaryOf(with(args, {"--generator", "console"}));
            EXPECT_EQ(console.at("generator"), "console");
            const double low = console.at("interval").at("low").get<double>();
            const double high = console.at("interval").at("high").get<double>();
            EXPECT_TRUE(c.exact < low || c.exact > high) << low << " " << high;
        }
    }
}

TEST_F(CliSampler, ResultsAreTheSameOnOneThreadAndOnFour) {
    const std::string five = file("five.txt", FIVE_EVENTS);
    const std::vector<std::vector<std::string>> commandLines = {
        {"simulate", five, "--scale", "4", "--runs", "20000", "--summary"},
        {"simulate", five, "--scale", "4", "--runs", "20000", "--summary", "--by", "0.6", "--seed", "3"},
        {"simulate", five, "--scale", "4", "--epsilon", "0.02"},
        {"simulate", five, "--scale", "4", "--threshold", "0.45", "--indifference", "0.02"},
    };
    for (const std::vector<std::string>& args : commandLines) {
        SCOPED_TRACE(args.at(args.size() - 1));
        const Outcome one = cli(with(args, {"--jobs", "1"}));
        const Outcome four = cli(with(args, {"--jobs", "4"}));
        EXPECT_EQ(one.exitCode, four.exitCode);
        EXPECT_EQ(one.out, four.out);
        EXPECT_FALSE(one.out.empty());
    }
}

// Run n of seed S is played alone by --seed S --first-run n --runs 1, and timeline --run n
// draws it; so is the first run a summary could not run.
TEST_F(CliSampler, ARunIsPlayedAloneFromWhatItsReportPrints) {
    const std::string five = file("five.txt", FIVE_EVENTS);
    const Outcome all = cli({"simulate", five, "--scale", "4", "--runs", "6", "--seed", "11", "--format", "json"});
    ASSERT_EQ(all.exitCode, 0) << all.err;
    const std::vector<json> runs = documents(all.out);
    ASSERT_EQ(runs.size(), 6u);
    for (const json& run : runs) {
        SCOPED_TRACE(run.at("run").dump());
        EXPECT_EQ(run.at("seed"), 11);
        const std::vector<std::string> alone = {
            "simulate",           five,     "--scale", "4",        "--seed", run.at("seed").dump(), "--first-run",
            run.at("run").dump(), "--runs", "1",       "--format", "json"};
        EXPECT_EQ(documents(cli(alone).out), std::vector<json>{run});
        const json timeline = json::parse(
            cli({"timeline", five, "--scale", "4", "--seed", "11", "--run", run.at("run").dump(), "--format", "json"})
                .out);
        for (const json& point : run.at("timePoints")) {
            EXPECT_EQ(timeline.at("events").at(point.at("event").at("id").get<std::size_t>()).at("time"),
                      point.at("time"));
        }
    }
    const std::vector<std::string> compact = {"simulate", five, "--scale", "4", "--seed", "11", "--compact"};
    const Outcome third = cli(with(compact, {"--first-run", "3"}));
    EXPECT_TRUE(third.out.starts_with("Run 3 (seed 11, scale 4)\n")) << third.out;
    EXPECT_NE(cli(with(compact, {"--runs", "3"})).out.find(third.out), std::string::npos);

    const std::string crowded = file("crowded.txt", CROWDED);
    const Outcome summary = cli({"simulate", crowded, "--scale", "2", "--runs", "50", "--summary", "--seed", "5"});
    ASSERT_EQ(summary.exitCode, 2);
    const std::string marker = "--first-run ";
    const std::size_t at = summary.err.find(marker);
    ASSERT_NE(at, std::string::npos) << summary.err;
    const std::string first =
        summary.err.substr(at + marker.size(), summary.err.find(' ', at + marker.size()) - at - marker.size());
    const Outcome replayed =
        cli({"simulate", crowded, "--scale", "2", "--seed", "5", "--first-run", first, "--format", "json"});
    EXPECT_EQ(replayed.exitCode, 2);
    EXPECT_EQ(documents(replayed.out).at(0).at("ran"), false);
    if (first != "1") {
        const Outcome before =
            cli({"simulate", crowded, "--scale", "2", "--seed", "5", "--runs", std::to_string(std::stoi(first) - 1)});
        EXPECT_EQ(before.exitCode, 0) << before.err;
    }
}

// An interval from 0 to the largest finite double: the console's midpoints stay finite and
// inside it at every scale (the product of the width and k + 0.5 alone would pass the largest
// double), in the compact report, the full report and the timeline; and distinct slices give
// distinct points, so that two such events both run.
TEST_F(CliSampler, TheLargestFiniteBoundGivesFiniteTimePoints) {
    const std::string largest = "17976931348623157" + std::string(292, '0');
    const std::string one =
        file("largest.txt", "Variables: a\nGoal: a\nEvent e happens between 0 and " + largest + "\nthen a\n");
    const std::string two = file("two.txt", "Variables: a, b\nGoal: a, b\nEvent e happens between 0 and " + largest +
                                                "\nthen a\nEvent f happens between 0 and " + largest + "\nthen b\n");
    const double most = std::numeric_limits<double>::max();
    const auto finiteInside = [&](const std::string& text, const std::string& what) {
        const double time = std::stod(text);
        EXPECT_TRUE(std::isfinite(time)) << what << ": " << text;
        EXPECT_GT(time, 0.0) << what;
        EXPECT_LE(time, most) << what;
    };
    for (const std::string scale : {"1", "2", "10", "100", "32768"}) {
        for (const std::string& path : {one, two}) {
            if (path == two && scale == "1") {
                continue;  // one slice holds one event
            }
            const Outcome compact =
                cli({"simulate", path, "--compact", "--generator", "console", "--runs", "5", "--scale", scale});
            EXPECT_EQ(compact.exitCode, 0) << scale << "\n" << compact.out << compact.err;
            std::istringstream lines(compact.out);
            int steps = 0;
            for (std::string line; std::getline(lines, line);) {
                if (line.rfind("at ", 0) == 0) {
                    finiteInside(line.substr(3, line.find(' ', 3) - 3), "scale " + scale + ": " + line);
                    ++steps;
                }
            }
            EXPECT_EQ(steps, path == one ? 5 : 10) << scale << "\n" << compact.out;
        }
        const Outcome report = cli({"simulate", one, "--generator", "console", "--scale", scale});
        const std::string said = "occurs at the time point ";
        const std::size_t at = report.out.find(said);
        ASSERT_NE(at, std::string::npos) << report.out;
        finiteInside(report.out.substr(at + said.size(), report.out.find('\n', at) - at - said.size()), "report");
        const Outcome timeline = cli({"timeline", one, "--generator", "console", "--scale", scale, "--format", "json"});
        ASSERT_EQ(timeline.exitCode, 0) << timeline.err;
        const json drawn = json::parse(timeline.out);
        EXPECT_TRUE(drawn["events"][0]["time"].is_number()) << timeline.out;
        EXPECT_TRUE(drawn["goalFirstHolds"].is_number()) << timeline.out;
    }
}

TEST_F(CliSampler, OptionErrors) {
    const std::string lamp = file("lamp.txt", aBeforeB("0 and 1", "0.5 and 1"));
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"simulate", lamp, "--generator", "lcg"}, "--generator: takes sound or console, not 'lcg'"},
        {{"timeline", lamp, "--generator", "Sound"}, "--generator: takes sound or console, not 'Sound'"},
        {{"simulate", lamp, "--summary", "--confidence", "0.9", "--confidence", "0.99"},
         "--confidence was given twice: give it once"},
        {{"simulate", lamp, "--seed", "1", "--seed", "2", "--seed", "3"}, "--seed was given 3 times: give it once"},
        {{"simulate", lamp, "--threshold", "0.5", "--alpha", "0.4", "--beta", "0.6"},
         "--alpha 0.4 and --beta 0.6 add up to 1 or more: the test could answer either way without a run; their "
         "sum must be below 1"},
        {{"simulate", lamp, "--threshold", "0.5", "--alpha", "0.5"},
         "--alpha 0.5 and --beta 0.5 (alpha's) add up to 1 or more: the test could answer either way without a "
         "run; their sum must be below 1"},
        {{"simulate", lamp, "--first-run", "2", "--generator", "console"},
         "--first-run needs the sound generator: the console's runs go on from one another, and --seed set to the "
         "seed a run's report prints plays that run first"},
        {{"simulate", lamp, "--first-run", "2", "--summary"},
         "--first-run chooses the runs whose reports are printed and goes with neither a summary nor --curve"},
        {{"simulate", lamp, "--first-run", "0"}, "--first-run: takes a whole number from 1 to 1000000000, not '0'"},
        {{"timeline", lamp, "--run", "2", "--generator", "console"},
         "--run needs the sound generator: the console's first run of a seed is drawn, and --seed set to the seed a "
         "run's report prints draws that run"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = cli(c.args);
        EXPECT_EQ(outcome.exitCode, 2) << c.message;
        EXPECT_EQ(outcome.out, "") << c.message;
        EXPECT_EQ(outcome.err, "tempora-cli: " + c.message + " (see tempora-cli " + c.args[0] + " --help)\n");
    }
    // A sum just below 1 is a test like any other.
    EXPECT_NE(cli({"simulate", lamp, "--threshold", "0.5", "--alpha", "0.4", "--beta", "0.59"}).exitCode, 2);
}

}  // namespace
}  // namespace tempora
