// tempora-cli timeline and simulate --curve, run in-process: their options, where the picture
// goes, and the runs that cannot run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "CliTestSupport.h"

namespace tempora {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

// switchOn may come from 1 to 5 and powerCut from 3.5 to 8, so a run reaches the goal unless the
// cut comes first, as with powerCut at 4 and switchOn at 4.5: power is then gone and the rule of
// switchOn does not apply. Tests below rest on these numbers and on there being two events; the
// curve, for one, must end at 8.
const char* const LAMP =
    "Variables: power, lamp\nInitial State: power, not lamp\nGoal: lamp\n"
    "Event switchOn happens between 1 and 5\nIf power and not lamp\nthen lamp\n"
    "Event powerCut happens between 3.5 and 8\nIf power\nthen not power, not lamp\n";

// The tests call the inherited run and then read out and err, which they expect to hold the text
// of the latest run alone. Whatever a test still needs from one run is therefore copied or parsed
// before the next.
class PictureCliTest : public test::CliFolderTest {
protected:
    PictureCliTest() : CliFolderTest("tempora-cli-pictures") {}

    // Members are initialized after the base class, so the base is complete when write is called
    // here. Googletest builds a new fixture for each test, which gives each test its own lamp.txt.
    const std::string lamp = write("lamp.txt", LAMP);
};

TEST_F(PictureCliTest, UsageErrors) {
    // The message is the middle of the expected line only; the loop adds the program name before
    // it and the pointer to the command's help after it, so args must start with the command.
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // No test file named "a" is written here, yet the usage message is expected, so the options
    // have to be judged before the file is read. The numbers sit just outside their ranges: 0 is
    // one below the smallest scale, and 4294967296 is one above the largest seed.
    const std::vector<Case> cases = {
        {{"simulate", "a", "--format", "csv"}, "--format csv writes the points of --curve and goes only with it"},
        {{"simulate", "a", "-o", "x.svg"}, "--output writes the picture of --curve and goes only with it"},
        {{"simulate", "a", "--curve", "--summary"}, "--curve excludes --summary"},
        {{"simulate", "a", "--compact", "--curve"}, "--curve excludes --compact"},
        {{"simulate", "a", "--format", "xml"}, "--format: takes text, json or csv, not 'xml'"},
        {{"simulate", "a", "--curve", "-o"}, "--output needs a value"},
        {{"simulate", "a", "--exact"},
         "--exact draws the exact curve over the picture of --curve and goes only with it, as SVG"},
        {{"simulate", "a", "--curve", "--exact", "--format", "csv"},
         "--exact draws the exact curve over the picture of --curve and goes only with it, as SVG"},
        {{"simulate", "a", "--progress"},
         "--progress reports the runs of a summary or of --curve and goes only with them"},
        {{"timeline"}, "timeline needs a FILE"},
        {{"timeline", "a", "--format", "csv"}, "--format: takes text or json, not 'csv'"},
        {{"timeline", "a", "--runs", "2"}, "unknown option '--runs' for timeline; did you mean --run?"},
        {{"timeline", "a", "--scale", "0"}, "--scale: takes a whole number from 1 to 32768, not '0'"},
        {{"timeline", "a", "--seed", "4294967296"},
         "--seed: takes a whole number from 0 to 4294967295, not '4294967296'"},
    };
    // For the single argument "timeline" the whole line is "tempora-cli: timeline needs a FILE
    // (see tempora-cli timeline --help)". Standard output must stay empty, so that a redirected
    // picture never contains an error text.
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.args), 2) << c.message;
        EXPECT_EQ(out.str(), "") << c.message;
        EXPECT_EQ(err.str(), "tempora-cli: " + c.message + " (see tempora-cli " + c.args[0] + " --help)\n");
    }
}

// A timeline taller than 20,000 pixels (a row an event) is refused unless --max-height allows
// it; the data of --format json is no picture and is never refused.
TEST_F(PictureCliTest, ATimelineTallerThanTheMaximumIsRefused) {
    // With 1000 events, a row needs to be only a little over 20 pixels high to pass the limit of
    // 20,000.
    std::string description = "Variables: a\nGoal: a\n";
    for (int e = 0; e < 1000; ++e) {
        description += "Event e" + std::to_string(e) + " happens between 0 and 10\nthen a\n";
    }
    const std::string many = write("many.txt", description);
    EXPECT_EQ(run({"timeline", many}), 2);
    EXPECT_EQ(out.str(), "");
    // Only the first digit of the height is fixed, so small changes to the layout do not break the
    // test.
    EXPECT_TRUE(err.str().starts_with("tempora-cli: the timeline picture would be 2"));
    EXPECT_NE(err.str().find(" px tall, more than the 20000 px allowed: nothing drawn (--max-height "),
              std::string::npos)
        << err.str();
    // The height to allow is taken from the message itself, so the test also proves that the
    // advice works. 13 is the length of "--max-height " with its space.
    const std::string allowing = err.str().substr(err.str().find("--max-height ") + 13);
    // The number ends at the first space or, when no space follows, at the closing parenthesis.
    // Text such as "24100) more" would leave "24100)" here, which is why the uses below cut at the
    // parenthesis once more.
    const std::string height =
        allowing.substr(0, allowing.find(' ') == std::string::npos ? allowing.find(')') : allowing.find(' '));
    // The limit is inclusive: a maximum equal to the picture's own height lets it be drawn, and
    // the SVG must carry that same height.
    ASSERT_EQ(run({"timeline", many, "--max-height", height.substr(0, height.find(')'))}), 0) << err.str();
    EXPECT_NE(out.str().find("height=\"" + height.substr(0, height.find(')')) + "\""), std::string::npos);
    EXPECT_EQ(run({"timeline", many, "--format", "json"}), 0);
    EXPECT_EQ(run({"timeline", lamp}), 0);
}

// --exact draws the exact curve of probability --curve over the estimated one.
TEST_F(PictureCliTest, TheExactCurveOverTheEstimate) {
    ASSERT_EQ(run({"simulate", lamp, "--runs", "2000", "--curve", "--exact"}), 0) << err.str();
    const std::string svg = out.str();
    EXPECT_NE(svg.find("<path class=\"exact-curve\" d=\"M"), std::string::npos);
    // The first line printed by probability ends in the number, so the text after its last space
    // is what the label in the picture must show. The two are compared as text: both commands have
    // to round and format alike.
    ASSERT_EQ(run({"probability", lamp, "--quiet"}), 0);
    const std::string exact = out.str().substr(0, out.str().find('\n'));  // "... reached: P"
    EXPECT_NE(svg.find(">exact " + exact.substr(exact.rfind(' ') + 1) + "</text>"), std::string::npos) << exact;
    // The counter-check without --exact. The quote after the name limits the search to the end of
    // an attribute value, so a mention of the class elsewhere, as in a style rule, would not
    // count.
    ASSERT_EQ(run({"simulate", lamp, "--runs", "2000", "--curve"}), 0);
    EXPECT_EQ(out.str().find("exact-curve\""), std::string::npos);
}

// Each command runs twice, first to standard output and then to a file, and both must give the
// same text. This needs repeatable runs, also for the commands that are given no --seed.
TEST_F(PictureCliTest, ThePictureGoesToOutputOrToStandardOutput) {
    const std::string target = (folder / "lamp.svg").string();
    // The first entry spells out its type because the element type of the list is deduced from it.
    // All entries write to one target, so a later one also shows that an existing file is replaced
    // and not appended to.
    for (const std::vector<std::string>& command : {std::vector<std::string>{"timeline", lamp, "--seed", "5"},
                                                    {"simulate", lamp, "--curve", "--runs", "50"},
                                                    {"simulate", lamp, "--curve", "--format", "csv"},
                                                    {"timeline", lamp, "--format", "json"}}) {
        ASSERT_EQ(run(command), 0) << err.str();
        const std::string printed = out.str();
        std::vector<std::string> toFile = command;
        toFile.insert(toFile.end(), {"-o", target});
        ASSERT_EQ(run(toFile), 0) << err.str();
        EXPECT_EQ(out.str(), "");
        EXPECT_EQ(err.str(), "");
        EXPECT_EQ(testing::fileContent(target), printed) << command[0];
    }
    // The parent folders do not exist and must not be created on the way: the run fails with exit
    // code 2.
    EXPECT_EQ(run({"timeline", lamp, "-o", (folder / "no" / "such" / "folder.svg").string()}), 2);
    EXPECT_EQ(out.str(), "");
    // Only the start of the message is compared; the reason after the last colon is left open.
    EXPECT_EQ(
        err.str().rfind("tempora-cli: cannot write " + (folder / "no" / "such" / "folder.svg").string() + ": ", 0), 0u);
}

// Seed and scale are given to both commands, since a run is fixed by the two together: another
// scale offers other time points.
TEST_F(PictureCliTest, TheTimelineShowsTheRunThatSimulatePlays) {
    ASSERT_EQ(run({"simulate", lamp, "--seed", "99", "--scale", "50", "--format", "json"}), 0);
    const json simulated = json::parse(out.str());
    ASSERT_EQ(run({"timeline", lamp, "--seed", "99", "--scale", "50", "--format", "json"}), 0);
    const json drawn = json::parse(out.str());
    EXPECT_EQ(drawn["document"], "timeline");
    EXPECT_EQ(drawn["file"], "lamp.txt");
    EXPECT_EQ(drawn["subject"], "run of seed 99");
    EXPECT_EQ(drawn["scale"], 50);
    ASSERT_EQ(drawn["events"].size(), 2u);
    for (const json& timePoint : simulated["timePoints"]) {
        // The time points of simulate are looked up by event id, so the events of the timeline
        // must be listed in id order, whatever order they occurred in.
        const json& event = drawn["events"][timePoint["event"]["id"].get<std::size_t>()];
        EXPECT_EQ(event["name"], timePoint["event"]["name"]);
        EXPECT_EQ(event["time"], timePoint["time"]);
        EXPECT_EQ(event["occurred"], true);
    }
    // The two commands state the verdict differently: goalFirstHolds is null exactly when
    // goalReached is false.
    EXPECT_EQ(drawn["goalFirstHolds"].is_null(), !simulated["goalReached"].get<bool>());
}

// Both commands play the same 3000 runs, so the last point of the curve, at time 8 when both
// events are over, must match the summary exactly, bounds of the interval included. No tolerance
// is needed.
TEST_F(PictureCliTest, TheCurveEndsWhereTheSummaryCounts) {
    ASSERT_EQ(run({"simulate", lamp, "--runs", "3000", "--seed", "8", "--summary", "--format", "json"}), 0);
    const json summary = json::parse(out.str());
    ASSERT_EQ(run({"simulate", lamp, "--runs", "3000", "--seed", "8", "--curve", "--format", "json"}), 0);
    const json curve = json::parse(out.str());
    EXPECT_EQ(curve["document"], "curve");
    EXPECT_EQ(curve["runs"], 3000);
    EXPECT_EQ(curve["start"], 0.0);
    EXPECT_EQ(curve["end"], 8.0);
    EXPECT_EQ(curve["points"].back()["goalReached"], summary["goalReached"]);
    EXPECT_EQ(curve["points"].back()["low"], summary["interval"]["low"]);
    EXPECT_EQ(curve["points"].back()["high"], summary["interval"]["high"]);
}

// When the initial state satisfies the goal, every command that plays runs gives a run's
// verdict: reached where the goal holds after an event, at that event's time. Lost by the only
// event, no run reaches it; kept by it, every run does.
TEST_F(PictureCliTest, AGoalHeldAtTheStartIsOneVerdictAcrossCommands) {
    // The rule is the last line of the description and decides alone whether the goal outlives the
    // event.
    struct Case {
        const char* what;
        std::string rule;
        bool reached;
    };
    // "then not a" takes away the goal that held at the start, so 0 of 40 runs reach it; "then b"
    // leaves it alone, so all 40 do.
    const std::vector<Case> cases = {{"lost", "then not a\n", false}, {"kept", "then b\n", true}};
    for (const Case& c : cases) {
        const std::string file = write(
            "held.txt", "Variables: a, b\nInitial State: a\nGoal: a\nEvent e happens between 1 and 2\nIf a\n" + c.rule);
        const long long expected = c.reached ? 40 : 0;
        ASSERT_EQ(run({"simulate", file, "--runs", "40", "--summary", "--format", "json"}), 0) << c.what;
        EXPECT_EQ(json::parse(out.str())["goalReached"], expected) << c.what;

        ASSERT_EQ(run({"simulate", file, "--runs", "40", "--curve", "--format", "json"}), 0) << c.what;
        const json curve = json::parse(out.str());
        // The curve starts at 0 even in the kept case: before the event, a goal that merely held
        // from the start is not counted.
        EXPECT_EQ(curve["points"].front()["goalReached"], 0) << c.what;
        EXPECT_EQ(curve["points"].back()["goalReached"], expected) << c.what;

        ASSERT_EQ(run({"timeline", file, "--format", "json"}), 0) << c.what;
        const json drawn = json::parse(out.str());
        EXPECT_EQ(drawn["goalFirstHolds"].is_null(), !c.reached) << c.what;
        if (c.reached) {
            EXPECT_EQ(drawn["goalFirstHolds"], drawn["events"][0]["time"]) << c.what;
        }

        // The line breaks on both sides require the verdict to stand on a line of its own.
        ASSERT_EQ(run({"simulate", file, "--compact"}), 0) << c.what;
        EXPECT_NE(out.str().find(c.reached ? "\nGoal accomplished\n" : "\nGoal not accomplished\n"), std::string::npos)
            << c.what << ": " << out.str();
    }
}

TEST_F(PictureCliTest, ThePlanOfAFileOrOfTheTimedSearch) {
    // The depth-first planner's plan of the pump station leaves out closeValve, whose interval
    // closes before the plan's last step; in the timed plan every step is at its event's
    // earliest time.
    const std::string pump = test::exampleFile("pump_station.txt");
    // The plan printed as JSON is saved and read back by validate and timeline, so this also
    // checks that the output of plan is accepted as their input.
    ASSERT_EQ(run({"plan", "--any-rule", pump, "--format", "json"}), 0) << err.str();
    const std::string planJson = write("plan.json", out.str());
    // Makes sure that the plan really fails before the drawing of a failing plan is tested. Exit
    // code 1 means that it was read and does not hold; an unreadable plan gives 2.
    ASSERT_EQ(run({"validate", pump, planJson}), 1);

    // A plan that does not hold is still drawn with exit code 0. The note goes to standard error,
    // which leaves the JSON on standard output parseable.
    ASSERT_EQ(run({"timeline", pump, "--plan", planJson, "--format", "json"}), 0);
    EXPECT_EQ(err.str(),
              "tempora-cli: note: the plan does not hold (tempora-cli validate says where); it is drawn "
              "as it is, marked as not holding\n");
    const json drawn = json::parse(out.str());
    EXPECT_EQ(drawn["subject"], "plan plan.json");
    EXPECT_TRUE(drawn["scale"].is_null());
    ASSERT_EQ(drawn["events"].size(), 4u);
    // An event that the plan leaves out keeps its place in the list, so the index still equals its
    // position in the description.
    EXPECT_EQ(drawn["events"][2]["name"], "closeValve");
    EXPECT_EQ(drawn["events"][2]["label"], "left out");
    EXPECT_TRUE(drawn["events"][2]["ruleText"].is_null());
    EXPECT_EQ(drawn["events"][0]["ruleText"], "if tankLow, not pumpOn then pumpOn");
    EXPECT_TRUE(drawn["notHolding"].get<std::string>().starts_with("step 3 (stopPump at "));
    EXPECT_FALSE(drawn["goalFirstHolds"].is_null());

    // The picture says so, where validate says the plan first fails, in a red frame; a plan
    // that holds has neither.
    ASSERT_EQ(run({"timeline", pump, "--plan", planJson}), 0);
    const std::string notHolding = out.str();
    EXPECT_NE(notHolding.find("<rect class=\"not-holding-frame\""), std::string::npos);
    EXPECT_NE(notHolding.find(">The plan does not hold: step "), std::string::npos);
    ASSERT_EQ(run({"timeline", pump, "--timed"}), 0);
    EXPECT_EQ(out.str().find("not-holding-frame\""), std::string::npos);
    EXPECT_EQ(out.str().find("The plan does not hold"), std::string::npos);

    ASSERT_EQ(run({"timeline", pump, "--timed", "--format", "json"}), 0);
    EXPECT_EQ(err.str(), "");
    const json timed = json::parse(out.str());
    EXPECT_EQ(timed["subject"], "timed plan of the planner");
    for (const json& event : timed["events"]) {
        // Events left out of the plan are passed over; only a step of the plan has to be at its
        // earliest time.
        if (event["occurred"].get<bool>()) {
            EXPECT_EQ(event["time"], event["earliest"]) << event["name"];
        }
    }

    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    };
    // The only rule sets a and nothing ever sets b, so no plan can exist.
    const std::string unreachable =
        write("unreachable.txt", "Variables: a, b\nGoal: b\nEvent e happens between 0 and 2\nthen a\n");
    // The exit codes differ by cause: 2 for an unreadable plan or options that exclude each other,
    // 1 for a search that ran and found nothing. The second case also shows that --quiet does not
    // silence that message.
    const std::vector<Case> cases = {
        {{"timeline", pump, "--plan", (folder / "none.txt").string()},
         2,
         "tempora-cli: cannot read the plan " + (folder / "none.txt").string() + "\n"},
        {{"timeline", unreachable, "--timed", "--quiet"},
         1,
         "tempora-cli: the timed search found no plan: nothing to draw\n"},
        {{"timeline", pump, "--timed", "--plan", planJson},
         2,
         "tempora-cli: --plan excludes --timed (see tempora-cli timeline --help)\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.args), c.exitCode) << c.message;
        EXPECT_EQ(out.str(), "");
        EXPECT_EQ(err.str(), c.message);
    }
}

TEST_F(PictureCliTest, RunsThatCannotRun) {
    // Two events of one interval at scale 1 have one time point between them.
    const std::string crowded = write("crowded.txt",
                                      "Variables: a\nGoal: a\nEvent e happens between 1 and 2\nthen a\n"
                                      "Event f happens between 1 and 2\nthen a\n");
    // The message names f, the later of the two events: e has already taken the only time point.
    const std::string notRun =
        "tempora-cli: Simulation not run: event f cannot get a time point of its own at granularity scale 1\n";
    EXPECT_EQ(run({"timeline", crowded, "--scale", "1"}), 2);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), notRun);
    EXPECT_EQ(run({"simulate", crowded, "--scale", "1", "--runs", "3", "--curve"}), 2);
    EXPECT_EQ(out.str(), "");
    // The reason appears once although all three runs fail from it. The count follows, and then
    // the statement that no curve can be drawn.
    EXPECT_EQ(err.str(), notRun +
                             "tempora-cli: 3 of 3 simulations could not run and are not counted\n"
                             "tempora-cli: no simulation ran: there is no curve to draw\n");

    // At scale 2, c finds no point of its own only when a and b took 0.25 and 0.75: the curve
    // counts the other runs, and the exit code says that some could not run.
    const std::string sometimes = write("sometimes.txt",
                                        "Variables: x\nGoal: x\nEvent a happens between 0 and 1\nthen x\n"
                                        "Event b happens between 0 and 3\nthen x\n"
                                        "Event c happens between 0 and 1\nthen x\n");
    // The exit code is 2 although a curve is printed, so the JSON has to be parsed in spite of the
    // failure code.
    EXPECT_EQ(run({"simulate", sometimes, "--scale", "2", "--runs", "200", "--curve", "--format", "json"}), 2);
    const json curve = json::parse(out.str());
    EXPECT_GT(curve["notRun"].get<int>(), 0);
    // Here runs counts only those that could be played, so it and notRun must add up to the 200
    // asked for. How many fail depends on the draws, which is why the test asks only for more than
    // 0.
    EXPECT_EQ(curve["runs"].get<int>() + curve["notRun"].get<int>(), 200);
    EXPECT_NE(err.str().find(" of 200 simulations could not run and are not counted\n"), std::string::npos);
}

}  // namespace
}  // namespace tempora
