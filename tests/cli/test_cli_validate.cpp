// tempora-cli validate and plan, run in-process: exit codes, both plan formats, the
// JSON of the findings.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "CliTestSupport.h"

namespace tempora {
namespace {

namespace fs = std::filesystem;

// Feeds plans that the program itself printed, some of them altered, back to validate and checks
// exit code, findings and output stream. A test calls run, takes the plan from out, stores it with
// write in the fixture's folder and passes the path to the next run. The text in out belongs to
// the latest run, so a plan must be written to its file before run is called again.
class ValidateCliTest : public test::CliFolderTest {
protected:
    ValidateCliTest() : CliFolderTest("tempora-cli-validate") {}
};

// Exit code 0 stands for a valid plan, 1 for a plan that was read but is invalid, and 2 for input
// that gives no plan to judge.
TEST_F(ValidateCliTest, ExitCodes) {
    const std::string pump = test::exampleFile("pump_station.txt");
    const std::string lamp = test::exampleFile("lamp.txt");
    ASSERT_EQ(run({"plan", "--any-rule", pump}), 0);
    const std::string pumpPlan = write("pump_plan.txt", out.str());
    ASSERT_EQ(run({"plan", "--timed", pump}), 0);
    const std::string timedPlan = write("pump_timed.txt", out.str());
    ASSERT_EQ(run({"plan", "--timed", "--format", "json", pump}), 0);
    const std::string timedJson = write("pump_timed.json", out.str());
    ASSERT_EQ(run({"plan", "--any-rule", "--format", "json", pump}), 0);
    const std::string pumpJson = write("pump_plan.json", out.str());
    // Written by hand, because the pump station has a plan and would not produce this text.
    const std::string noPlan = write("none.txt", "Goal is not accomplishable. No solution found:\n\n");

    struct Case {
        std::vector<std::string> args;
        int exit;
        const char* inOut;  // a piece of standard output, or of standard error when exit is 2
    };
    // The --any-rule plan fails when read as a run, since it leaves out an event that a run would
    // contain. Passing the instance as its own plan covers a readable file that is no plan.
    const std::vector<Case> cases = {
        {{"validate", pump, timedPlan}, 0, "valid plan of 3 steps: 0 errors"},
        {{"validate", pump, timedJson}, 0, "valid plan of 3 steps: 0 errors"},
        {{"validate", pump, pumpPlan}, 1, "[missing-event]"},
        {{"validate", pump, pumpJson}, 1, "invalid plan of 3 steps: 1 error"},
        {{"validate", lamp, pumpPlan}, 1, "[state-mismatch]"},
        {{"validate", pump, noPlan}, 2, "no solution was found [no-plan]"},
        {{"validate", pump, pump}, 2, "[not-a-plan]"},
        {{"validate", pump, (folder / "absent.txt").string()}, 2, "cannot read the plan"},
        {{"validate", (folder / "absent.txt").string(), timedPlan}, 2, "cannot read the instance"},
        {{"validate", pump}, 2, "validate needs an INSTANCE and a PLAN"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.args), c.exit) << c.args.back() << "\n" << out.str() << err.str();
        // Exit code 2 reports on standard error, the other codes on standard output.
        const std::string where = c.exit == 2 ? err.str() : out.str();
        EXPECT_NE(where.find(c.inOut), std::string::npos) << c.inOut << " not in:\n" << where;
        if (c.exit == 2) {
            // Nothing may reach standard output in this case, so a caller reading it does not take
            // an error for a report.
            EXPECT_EQ(out.str(), "");
        }
    }
}

TEST_F(ValidateCliTest, JsonFindings) {
    const std::string pump = test::exampleFile("pump_station.txt");
    ASSERT_EQ(run({"plan", "--any-rule", "--format", "json", pump}), 0);
    const std::string plan = write("plan.json", out.str());
    ASSERT_EQ(run({"validate", "--format", "json", pump, plan}), 1);
    const nlohmann::json document = nlohmann::json::parse(out.str());
    EXPECT_EQ(document["document"], "validation");
    EXPECT_EQ(document["valid"], false);
    EXPECT_EQ(document["steps"], 3);
    EXPECT_EQ(document["errors"], 1);
    // Must stop the test on an empty list: indexing a const JSON array past its end, as below, is
    // undefined.
    ASSERT_EQ(document["findings"].size(), 1U);
    EXPECT_EQ(document["findings"][0]["code"], "missing-event");
    EXPECT_EQ(document["findings"][0]["severity"], "error");
    EXPECT_EQ(document["findings"][0]["line"], 0);
}

// The JSON plan is read by event id and checked against the name; its rule by index.
TEST_F(ValidateCliTest, JsonPlansWithFaults) {
    // Starts from a plan that is valid as a run, so the single change in each case is what causes
    // its finding.
    const std::string pump = test::exampleFile("pump_station.txt");
    ASSERT_EQ(run({"plan", "--timed", "--format", "json", pump}), 0);
    const nlohmann::json good = nlohmann::json::parse(out.str());
    struct Case {
        const char* what;
        std::function<void(nlohmann::json&)> change;
        int exit;
        const char* code;
    };
    // The first five changes leave a readable plan and give exit code 1. The last three leave
    // nothing to validate, through a verdict of notFound, another kind of document or a step
    // without its time, and give 2.
    const std::vector<Case> cases = {
        {"another name for the id", [](nlohmann::json& d) { d["steps"][1]["event"]["name"] = "drain"; }, 1,
         "unknown-event"},
        {"an id past the last event", [](nlohmann::json& d) { d["steps"][1]["event"]["id"] = 9; }, 1, "unknown-event"},
        {"a rule the event does not have", [](nlohmann::json& d) { d["steps"][1]["rule"] = 5; }, 1, "unknown-rule"},
        {"a state shown wrong", [](nlohmann::json& d) { d["steps"][0]["state"]["alarm"] = true; }, 1, "state-mismatch"},
        {"a time after the interval", [](nlohmann::json& d) { d["steps"][2]["time"] = 9.5; }, 1, "outside-interval"},
        {"not found", [](nlohmann::json& d) { d["verdict"] = "notFound"; }, 2, "no-plan"},
        {"another document", [](nlohmann::json& d) { d["document"] = "run"; }, 2, "not-a-plan"},
        {"a step without time", [](nlohmann::json& d) { d["steps"][0].erase("time"); }, 2, "not-a-plan"},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case keeps one fault from carrying over into the next.
        nlohmann::json document = good;
        c.change(document);
        const std::string plan = write("plan.json", document.dump());
        // The same file name is used again for each case, which works because run has finished
        // reading before the next write.
        EXPECT_EQ(run({"validate", pump, plan}), c.exit) << c.what << "\n" << out.str() << err.str();
        // Both streams are searched, as the code is on standard output for exit code 1 and on
        // standard error for 2. The brackets make the whole code match, not a part of a longer
        // one.
        EXPECT_NE((out.str() + err.str()).find(std::string("[") + c.code + "]"), std::string::npos)
            << c.what << "\n"
            << out.str() << err.str();
    }
}

// The plan of every example that `plan` (said aloud: `--timed`) prints, as text and as JSON,
// passes validate.
TEST_F(ValidateCliTest, TimedPlansOfTheExamplesValidate) {
    for (const char* name : {"lamp.txt", "coffee_machine.txt", "traffic_light.txt", "pump_station.txt"}) {
        for (const char* format : {"text", "json"}) {
            // Stops at the first failure, since without a plan the validation below would only
            // fail again.
            ASSERT_EQ(run({"plan", "--timed", "--format", format, test::exampleFile(name)}), 0) << name;
            const std::string plan = write(std::string("plan.") + format, out.str());
            // Without --any-rule validate reads the plan as a run, the stricter reading, which is
            // what --timed plans promise.
            EXPECT_EQ(run({"validate", test::exampleFile(name), plan}), 0) << name << " " << format << "\n"
                                                                           << out.str();
        }
    }
}

}  // namespace
}  // namespace tempora
