// tempora-cli probability: an answer on every example of docs/cli.md, the exit codes of an
// unreadable file, an instance that cannot be run and the state limit, --by, the JSON
// documents, the curve's points against the library's, and agreement with the estimate of
// simulate --summary at a fine scale on generated instances.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "CliTestSupport.h"
#include "CommandSupport.h"
#include "GeneratedInstances.h"
#include "tempora/exact/ExactProbability.h"

namespace tempora {
namespace {

using json = nlohmann::ordered_json;

test::CliOutcome run(std::vector<std::string> args) { return test::runCliCapturing(std::move(args)); }

std::string example(const std::string& name) { return std::string(TEMPORA_SOURCE_DIR) + "/examples/" + name; }

// A must occur before B for the goal: A on [0, 1], B on [0.5, 1.5], which it does with
// probability 7/8 (B falls in [0.5, 1] and before A with 1/2 * 1/2 * 1/2).
const char* const RACE =
    "Variables: aFirst, lost\nInitial State: not aFirst, not lost\nGoal: aFirst\n"
    "Event A happens between 0 and 1\nIf not lost\nthen aFirst\n"
    "Event B happens between 0.5 and 1.5\nIf not aFirst\nthen lost\n";

// Two events at the one time point 2: the second cannot get a time point of its own.
// A bound of 10^-6 next to one of 10^10: 10^16 steps of 10^-6 apart, past what a double holds.
const char* const FAR_APART =
    "Variables: x, g\nGoal: g\nEvent first happens between 0.000001 and 1\nthen x\n"
    "Event second happens between 2 and 10000000000\nIf x\nthen g\n";
const char* const SHARED_POINT =
    "Variables: a\nInitial State: not a\nGoal: a\n"
    "Event first happens between 2 and 2\nthen a\nEvent second happens between 2 and 2\nthen a\n";

std::string writeFile(const std::filesystem::path& folder, const std::string& name, const std::string& text) {
    const std::filesystem::path path = folder / name;
    std::ofstream(path) << text;
    return path.string();
}

TemporalInstance loaded(const std::string& path) {
    std::ostringstream messages;
    std::optional<cli::LoadedDescription> load = cli::loadInstance(path, cli::CommonOptions{}, {}, messages);
    EXPECT_TRUE(load.has_value()) << path;
    return load ? std::move(load->instance) : TemporalInstance();
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        result.push_back(line);
    }
    return result;
}

// The probability of a text report's first line, "...: P".
double reportedProbability(const std::string& report) {
    const std::string first = lines(report).at(0);
    return std::stod(first.substr(first.rfind(": ") + 2));
}

// The examples of docs/cli.md, with the probabilities computed by hand where it gives them.
TEST(CliProbability, EveryDocumentedExampleGivesAnAnswer) {
    const testing::TemporaryFolder folder;
    const std::string race = writeFile(folder.path, "race.txt", RACE);
    struct Case {
        std::vector<std::string> args;
        double probability;  // negative: any probability
    };
    const Case cases[] = {
        {{"probability", race}, 7.0 / 8.0},
        {{"probability", race, "--by", "0.75"}, 23.0 / 32.0},
        // switchOn must come before powerCut: both fall in [3.5, 5] (3/8 and 1/3) in the other order.
        {{"probability", example("lamp.txt")}, 15.0 / 16.0},
        {{"probability", example("traffic_light.txt")}, -1.0},
        {{"probability", example("pump_station.txt"), "--by", "20"}, -1.0},
        {{"probability", example("coffee_machine.txt"), "--jobs", "1"}, -1.0},
    };
    for (const Case& c : cases) {
        const test::CliOutcome outcome = run(c.args);
        ASSERT_EQ(outcome.exitCode, 0) << c.args[1] << "\n" << outcome.err;
        const std::vector<std::string> report = lines(outcome.out);
        ASSERT_EQ(report.size(), 2u) << outcome.out;
        EXPECT_EQ(report[1].rfind("Exact to within ", 0), 0u) << report[1];
        const double p = reportedProbability(outcome.out);
        EXPECT_GE(p, 0.0);
        EXPECT_LE(p, 1.0);
        if (c.probability >= 0.0) {
            EXPECT_NEAR(p, c.probability, 1e-15) << c.args[1];
        }
        // The work goes to standard error, where --quiet silences it.
        EXPECT_NE(outcome.err.find("states carried"), std::string::npos) << outcome.err;
        std::vector<std::string> quiet = c.args;
        quiet.push_back("--quiet");
        const test::CliOutcome silent = run(quiet);
        EXPECT_EQ(silent.out, outcome.out);
        EXPECT_EQ(silent.err, "");
    }
}

TEST(CliProbability, ExitCodesOfFailures) {
    const testing::TemporaryFolder folder;
    const std::string race = writeFile(folder.path, "race.txt", RACE);
    const std::string shared = writeFile(folder.path, "shared.txt", SHARED_POINT);
    const std::string far = writeFile(folder.path, "far.txt", FAR_APART);
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string err;  // what standard error must hold
    };
    const Case cases[] = {
        {{"probability", (folder.path / "missing.txt").string()}, 2, "cannot read"},
        {{"probability", shared}, 2, "Probability not computed: event second cannot get a time point of its own"},
        {{"probability", shared, "--curve"}, 2, "event second cannot get a time point of its own"},
        {{"probability", far}, 2, "Probability not computed: bounds 1e-06 of event first and 1e+10 of event second"},
        {{"probability", far, "--curve"}, 2, "lie more than 2^53 steps of 1e-6 apart"},
        {{"probability", far, "--format", "json"}, 2, "bounds 1e-06 of event first and 1e+10 of event second"},
        {{"probability", race, "--max-nodes", "1"}, 3, "sweep stopped at the state limit of 1"},
        {{"probability", race, "--max-nodes", "1", "--curve"}, 3, "sweep stopped at the state limit of 1"},
        {{"probability", race, "--format", "csv"}, 2, "--format csv writes the points of --curve"},
        {{"probability", race, "-o", "x.svg"}, 2, "--output writes the picture of --curve"},
        {{"probability", race, "--max-nodes", "0"}, 2, "--max-nodes"},
        {{"probability", race, "--progress", "--quiet"}, 2, "excludes"},
    };
    for (const Case& c : cases) {
        const test::CliOutcome outcome = run(c.args);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << c.args.back() << "\n" << outcome.err;
        EXPECT_NE(outcome.err.find(c.err), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.out, "") << c.args.back();
    }
}

TEST(CliProbability, ByBoundsTheTimeTheGoalFirstHolds) {
    const testing::TemporaryFolder folder;
    const std::string race = writeFile(folder.path, "race.txt", RACE);
    struct Case {
        const char* by;
        double probability;
    };
    // Up to 0.5 A always wins; from 0.5 to t it wins when B is later: the integral of 1.5 - s.
    const Case cases[] = {{"-1", 0.0},           {"0", 0.0},       {"0.5", 0.5},
                          {"0.75", 23.0 / 32.0}, {"1", 7.0 / 8.0}, {"100", 7.0 / 8.0}};
    for (const Case& c : cases) {
        const test::CliOutcome outcome = run({"probability", race, "--by", c.by});
        ASSERT_EQ(outcome.exitCode, 0) << c.by << outcome.err;
        EXPECT_EQ(lines(outcome.out).at(0).rfind(std::string("Probability that the goal is reached by ") + c.by, 0), 0u)
            << outcome.out;
        EXPECT_NEAR(reportedProbability(outcome.out), c.probability, 1e-15) << c.by;
    }
}

TEST(CliProbability, JsonDocumentHoldsTheResultAndTheWork) {
    const testing::TemporaryFolder folder;
    const std::string race = writeFile(folder.path, "race.txt", RACE);
    const json one = json::parse(run({"probability", race, "--format", "json", "--jobs", "1", "--by", "0.75"}).out);
    EXPECT_EQ(one["document"], "probability");
    EXPECT_EQ(one["status"], "done");
    EXPECT_EQ(one["by"], 0.75);
    EXPECT_NEAR(one["probability"].get<double>(), 23.0 / 32.0, 1e-15);
    EXPECT_GE(one["errorBound"].get<double>(), 0.0);
    EXPECT_LE(one["errorBound"].get<double>(), 1e-12);
    EXPECT_GT(one["stateLimit"].get<std::uint64_t>(), 0u);
    const json& work = one["work"];
    EXPECT_GT(work["carriedStates"].get<std::uint64_t>(), 0u);
    EXPECT_GE(work["carriedMasses"].get<std::uint64_t>(), work["carriedStates"].get<std::uint64_t>());
    EXPECT_GT(work["peakStates"].get<std::uint64_t>(), 0u);
    EXPECT_GE(work["seconds"].get<double>(), 0.0);
    EXPECT_EQ(work["threads"], 1);
    EXPECT_EQ(work["timeReached"], 0.75);  // the sweep ends at the bound

    // The same result, bit for bit, and the same work on more threads.
    const json four = json::parse(run({"probability", race, "--format", "json", "--jobs", "4", "--by", "0.75"}).out);
    EXPECT_EQ(four["probability"], one["probability"]);
    EXPECT_EQ(four["errorBound"], one["errorBound"]);
    EXPECT_EQ(four["work"]["carriedStates"], work["carriedStates"]);
    EXPECT_EQ(four["work"]["threads"], 4);

    const test::CliOutcome unbounded = run({"probability", race, "--format", "json"});
    EXPECT_EQ(json::parse(unbounded.out)["by"], nullptr);

    // At the limit the document says so, without a probability.
    const test::CliOutcome limit = run({"probability", race, "--format", "json", "--max-nodes", "1"});
    EXPECT_EQ(limit.exitCode, 3);
    const json stopped = json::parse(limit.out);
    EXPECT_EQ(stopped["status"], "limitReached");
    EXPECT_EQ(stopped["probability"], nullptr);
    EXPECT_EQ(stopped["errorBound"], nullptr);
    EXPECT_EQ(stopped["stateLimit"], 1);
}

// The time points of a CSV line or a JSON point are those the library is asked for.
TEST(CliProbability, CurvePointsAreTheLibrarysAtTheSameTime) {
    const testing::TemporaryFolder folder;
    const std::string lamp = example("lamp.txt");
    const TemporalInstance instance = loaded(lamp);

    const test::CliOutcome csv = run({"probability", lamp, "--curve", "--format", "csv"});
    ASSERT_EQ(csv.exitCode, 0) << csv.err;
    const std::vector<std::string> rows = lines(csv.out);
    ASSERT_GT(rows.size(), 200u);
    EXPECT_EQ(rows[0], "time,probability,errorBound");
    std::vector<double> timePoints;
    std::vector<double> probabilities;
    for (std::size_t k = 1; k < rows.size(); ++k) {
        std::istringstream row(rows[k]);
        std::string time;
        std::string probability;
        std::getline(row, time, ',');
        std::getline(row, probability, ',');
        timePoints.push_back(std::stod(time));
        probabilities.push_back(std::stod(probability));
    }
    EXPECT_TRUE(std::is_sorted(timePoints.begin(), timePoints.end()));
    // Every interval bound is a point, where the polynomial pieces meet.
    for (const double bound : {1.0, 5.0, 3.5, 8.0, 6.0, 10.0}) {
        EXPECT_NE(std::find(timePoints.begin(), timePoints.end(), bound), timePoints.end()) << bound;
    }
    ExactRequest request;
    const ExactCurve library = exactGoalCurve(instance, timePoints, request);
    ASSERT_EQ(library.status, ExactStatus::done);
    for (std::size_t k = 0; k < timePoints.size(); ++k) {
        EXPECT_EQ(probabilities[k], library.points[k].probability) << timePoints[k];
    }
    EXPECT_NEAR(probabilities.back(), 15.0 / 16.0, 1e-15);

    const test::CliOutcome document = run({"probability", lamp, "--curve", "--format", "json", "--by", "5"});
    ASSERT_EQ(document.exitCode, 0) << document.err;
    const json curve = json::parse(document.out);
    EXPECT_EQ(curve["document"], "exactCurve");
    EXPECT_EQ(curve["by"], 5);
    EXPECT_EQ(curve["start"], 0);
    EXPECT_EQ(curve["end"], 10);
    request.by = 5.0;
    std::vector<double> jsonTimes;
    for (const json& point : curve["points"]) {
        jsonTimes.push_back(point["time"].get<double>());
    }
    const ExactCurve bounded = exactGoalCurve(instance, jsonTimes, request);
    ASSERT_EQ(bounded.points.size(), curve["points"].size());
    for (std::size_t k = 0; k < jsonTimes.size(); ++k) {
        EXPECT_EQ(curve["points"][k]["probability"].get<double>(), bounded.points[k].probability) << jsonTimes[k];
        EXPECT_EQ(curve["points"][k]["errorBound"].get<double>(), bounded.points[k].errorBound) << jsonTimes[k];
    }

    // The picture, in a file: the same frame as the estimate's curve, and the exact line.
    const std::string picture = (folder.path / "lamp.svg").string();
    const test::CliOutcome drawn = run({"probability", lamp, "--curve", "-o", picture});
    ASSERT_EQ(drawn.exitCode, 0) << drawn.err;
    EXPECT_EQ(drawn.out, "");
    std::ifstream in(picture);
    const std::string svg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(svg.find("<title>lamp.txt: probability that the goal has held by time t</title>"), std::string::npos);
    EXPECT_NE(svg.find("<path class=\"curve\" d=\"M"), std::string::npos);
    EXPECT_EQ(svg.find("class=\"band\" d="), std::string::npos);
}

// At scale 2048 (which divides the generator's 32768 draws, so that every slice is as likely)
// the runs' estimate tends to the exact probability; with many runs it lies within the
// summary's interval, at a confidence that leaves a fault no room.
TEST(CliProbability, AgreesWithTheSummaryAtAFineScale) {
    const testing::TemporaryFolder folder;
    int compared = 0;
    for (std::uint32_t seed = 1; seed < 200 && compared < 4; ++seed) {
        testing::Draws draws(seed);
        const TemporalInstance instance = testing::generateInstance(draws, testing::Family::small);
        const std::string file = writeFile(folder.path, "generated.txt", testing::descriptionOf(instance));
        const test::CliOutcome exact = run({"probability", file, "--format", "json", "--quiet"});
        if (exact.exitCode != 0) {
            continue;  // a shared time point: no run can run either
        }
        const double p = json::parse(exact.out)["probability"].get<double>();
        if (p < 0.05 || p > 0.95) {
            continue;  // where the order of the events decides
        }
        ++compared;
        const std::vector<std::string> bounds = {"", "6"};
        for (const std::string& by : bounds) {
            std::vector<std::string> exactArgs = {"probability", file, "--format", "json", "--quiet"};
            std::vector<std::string> summaryArgs = {
                "simulate",           file,           "--summary", "--scale", "2048", "--runs",   "100000", "--seed",
                std::to_string(seed), "--confidence", "0.9999",    "--jobs",  "0",    "--format", "json"};
            if (!by.empty()) {
                exactArgs.insert(exactArgs.end(), {"--by", by});
                summaryArgs.insert(summaryArgs.end(), {"--by", by});
            }
            const double expected = json::parse(run(exactArgs).out)["probability"].get<double>();
            const test::CliOutcome estimated = run(summaryArgs);
            ASSERT_EQ(estimated.exitCode, 0) << estimated.err;
            const json summary = json::parse(estimated.out);
            EXPECT_LE(summary["interval"]["low"].get<double>(), expected) << seed << " by " << by;
            EXPECT_GE(summary["interval"]["high"].get<double>(), expected) << seed << " by " << by;
        }
    }
    EXPECT_EQ(compared, 4);
}

}  // namespace
}  // namespace tempora
