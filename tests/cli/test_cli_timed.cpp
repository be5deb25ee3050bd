// tempora-cli plan (the beginning of a run, --timed said aloud, or --any-rule) and validate's
// two readings, run in-process: the verdicts, exit codes and how a step that applied no rule is
// labelled, in both forms of a plan.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "CliTestSupport.h"

namespace tempora {
namespace {

namespace fs = std::filesystem;

// Drives tempora-cli in-process and checks exit codes, printed text and parsed JSON. A test writes
// an instance into the fixture's folder, plans it, stores the captured plan through file() and
// hands that path to validate, so the output of one command becomes the input of the next. The
// folder is made before a test and removed after it, so the paths are good only within that test.
class TimedCliTest : public ::testing::Test {
protected:
    void SetUp() override { folder = test::freshTestFolder("tempora-cli-timed"); }
    void TearDown() override { fs::remove_all(folder); }

    // The unnamed stream is destroyed at the end of its statement, which flushes and closes the
    // file before the path reaches a command. Writing the same name again replaces the content.
    std::string file(const std::string& name, const std::string& content) const {
        const std::string path = (folder / name).string();
        std::ofstream(path) << content;
        return path;
    }

    fs::path folder;
};

// The detector raises the alarm whatever baked is: at the start baked is false, so rule 0 does not
// hold, rule 1 does, and alarm becomes true before time 2. The oven then finds its condition "not
// alarm" false, so no run bakes.
const char* const OVEN =
    "Variables: alarm, baked\nInitial State: not alarm, not baked\nGoal: baked\n"
    "Event detector happens between 0 and 1\nIf baked\nthen alarm\nIf not baked\nthen alarm\n"
    "Event oven happens between 2 and 3\nIf not alarm\nthen baked\n";

// X applies no rule (a is false), then Y reaches the goal.
const char* const SKIPPED =
    "Variables: a, b\nGoal: b\nEvent X happens between 0 and 1\nIf a\nthen not b\n"
    "Event Y happens between 2 and 3\nthen b\n";

TEST_F(TimedCliTest, TheDefaultPlanAndTheAnyRulePlanAnswerDifferentQuestions) {
    const std::string oven = file("oven.txt", OVEN);
    // --any-rule: a choice of events and rules (the detector "without effect").
    const test::CliOutcome plain = test::runCliCapturing({"plan", "--any-rule", "--compact", oven});
    EXPECT_EQ(plain.exitCode, 0);
    EXPECT_NE(plain.out.find("detector (no rule): no change"), std::string::npos) << plain.out;
    // The default, and --timed which says it aloud: a run, and none reaches the goal.
    for (const char* timed : {"--compact", "--timed"}) {
        const test::CliOutcome run = test::runCliCapturing({"plan", timed, "--compact", oven});
        EXPECT_EQ(run.exitCode, 1) << timed;
        EXPECT_EQ(run.out, "No solution found\n") << timed;
    }
    EXPECT_EQ(test::runCliCapturing({"plan", "--timed", "--any-rule", oven}).exitCode, 2);

    // The --any-rule solution is valid with any rule, not as a run.
    const std::string planned = file("oven_plan.txt", test::runCliCapturing({"plan", "--any-rule", oven}).out);
    const test::CliOutcome asRun = test::runCliCapturing({"validate", oven, planned});
    EXPECT_EQ(asRun.exitCode, 1);
    EXPECT_NE(
        asRun.out.find("a run applies rule 1 here (the last whose pre-conditions hold), not rule 0 [not-run-rule]"),
        std::string::npos)
        << asRun.out;
    const test::CliOutcome anyRule = test::runCliCapturing({"validate", "--any-rule", oven, planned});
    EXPECT_EQ(anyRule.exitCode, 0);
    EXPECT_NE(anyRule.out.find("[rule-not-applicable]"), std::string::npos) << anyRule.out;

    for (const bool any : {false, true}) {
        std::vector<std::string> args = {"validate", "--format", "json", oven, planned};
        if (any) {
            args.insert(args.begin() + 1, "--any-rule");
        }
        const nlohmann::json document = nlohmann::json::parse(test::runCliCapturing(args).out);
        EXPECT_EQ(document["reading"], any ? "any-rule" : "run");
        EXPECT_EQ(document["valid"], any);
    }
}

TEST_F(TimedCliTest, AStepWithoutRuleIsLabelledNoRuleAndValidates) {
    const std::string skipped = file("skipped.txt", SKIPPED);
    const test::CliOutcome compact = test::runCliCapturing({"plan", "--timed", "--compact", skipped});
    EXPECT_EQ(compact.exitCode, 0);
    EXPECT_NE(compact.out.find("at 0 X (no rule): no change\n"), std::string::npos) << compact.out;

    const test::CliOutcome json = test::runCliCapturing({"plan", "--timed", "--format", "json", skipped});
    ASSERT_EQ(json.exitCode, 0);
    const nlohmann::json document = nlohmann::json::parse(json.out);
    // A step without a rule is null in JSON, which keeps it apart from index 0, the first rule,
    // used by Y.
    EXPECT_TRUE(document["steps"][0]["rule"].is_null());
    EXPECT_EQ(document["steps"][1]["rule"], 0);

    const std::string jsonPlan = file("skipped.json", json.out);
    const std::string textPlan = file("skipped_plan.txt", test::runCliCapturing({"plan", "--timed", skipped}).out);
    for (const std::string& plan : {jsonPlan, textPlan}) {
        const test::CliOutcome valid = test::runCliCapturing({"validate", skipped, plan});
        EXPECT_EQ(valid.exitCode, 0) << plan << ": " << valid.out;
        EXPECT_NE(valid.out.find("valid plan of 2 steps: 0 errors, 0 warnings, 0 notes"), std::string::npos)
            << valid.out;
    }
}

// A step of the --any-rule plan whose rule does not hold names that rule in both forms, and a
// step of the default plan that applies no rule says so in both: each plan gets one verdict in
// each reading, whichever form validate reads.
TEST_F(TimedCliTest, OnePlanInEitherFormGetsOneVerdict) {
    const std::string oven = file("oven.txt", OVEN);
    const std::string skipped = file("skipped.txt", SKIPPED);
    struct Case {
        std::string instance;
        std::vector<std::string> search;
        bool validAsRun;
    };
    const Case cases[] = {{oven, {"--any-rule"}, false}, {skipped, {"--any-rule"}, false}, {skipped, {}, true}};
    for (const Case& c : cases) {
        std::vector<std::string> args = {"plan"};
        args.insert(args.end(), c.search.begin(), c.search.end());
        args.push_back(c.instance);
        const std::string text = file("plan.txt", test::runCliCapturing(args).out);
        args.insert(args.end(), {"--format", "json"});
        const std::string json = file("plan.json", test::runCliCapturing(args).out);
        for (const bool anyRule : {false, true}) {
            std::vector<nlohmann::json> verdicts;
            for (const std::string& plan : {text, json}) {
                std::vector<std::string> validate = {"validate", "--format", "json", c.instance, plan};
                if (anyRule) {
                    validate.insert(validate.begin() + 1, "--any-rule");
                }
                nlohmann::json document = nlohmann::json::parse(test::runCliCapturing(validate).out);
                nlohmann::json codes = nlohmann::json::array();
                for (const nlohmann::json& finding : document["findings"]) {
                    codes.push_back(finding["code"]);
                }
                verdicts.push_back(nlohmann::json{{"valid", document["valid"]}, {"codes", codes}});
            }
            const std::string what = c.instance + (c.search.empty() ? "" : " --any-rule") +
                                     (anyRule ? ", read with any rule" : ", read as a run");
            EXPECT_EQ(verdicts[0], verdicts[1]) << what;
            EXPECT_EQ(verdicts[0]["valid"], anyRule || c.validAsRun) << what;
        }
    }
}

// The solution text says in words that a step applies no rule, and reads it back as none.
TEST_F(TimedCliTest, AStepWithoutRuleSaysSoInItsSolutionText) {
    const std::string skipped = file("skipped.txt", SKIPPED);
    const std::string text = test::runCliCapturing({"plan", skipped}).out;
    EXPECT_NE(text.find("Event X occurs at the time point 0\nwith no causal rule applied\n*****"), std::string::npos)
        << text;
    EXPECT_NE(text.find("Event Y occurs at the time point 2\nwith the following causal rule applied:\n"),
              std::string::npos)
        << text;
}

}  // namespace
}  // namespace tempora
