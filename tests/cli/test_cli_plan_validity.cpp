// Every plan that tempora-cli plan prints validates: over generated instances, the default
// plan (the beginning of a run) read as a run, in both its forms, the solution text and the
// JSON. The --any-rule plan, read with any rule, gets one verdict in both forms, and its only
// errors are events it leaves out after their intervals closed: the depth-first planner
// chooses the events that occur, and validate says which it left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "CliTestSupport.h"
#include "GeneratedInstances.h"

namespace tempora {
namespace {

// The searches stop early on the few instances whose space is large: an undecided search
// prints no plan to check. The descriptions are taken as they are read (--lenient): a generated
// one may hold what check calls an error (a negative or infinite bound, which the reader does
// not take as written, or an empty goal), and the plans of the model read are what is checked.
const char* const NODE_LIMIT = "200000";

class CliPlanValidity : public test::CliFolderTest {
protected:
    CliPlanValidity() : CliFolderTest("tempora-cli-plan-validity") {}

    // The findings (code and severity) validate gives the plan file, read as a run or with
    // any rule, and its exit code.
    nlohmann::json findings(const std::string& file, const std::string& plan, bool anyRule, int& exitCode) {
        std::vector<std::string> args = {"validate", "--lenient", "--quiet", "--format", "json", file, plan};
        if (anyRule) {
            args.insert(args.begin() + 1, "--any-rule");
        }
        exitCode = run(args);
        nlohmann::json found = nlohmann::json::array();
        const nlohmann::json document = nlohmann::json::parse(out.str());
        for (const nlohmann::json& finding : document["findings"]) {
            found.push_back({finding["code"], finding["severity"]});
        }
        return found;
    }

    // Plans the instance of `file` with the search `anyRule` names and writes what it prints
    // in both forms; both get the same findings in either reading, and in the reading that
    // matches the search none that is an error. True when a plan was printed; `leftOut` counts
    // the --any-rule plans that leave out a closed event (a warning in that reading).
    bool planAndValidate(const std::string& file, bool anyRule, const std::string& what, int& leftOut) {
        std::vector<std::string> search = {"plan", "--lenient", "--quiet", "--max-nodes", NODE_LIMIT, file};
        if (anyRule) {
            search.insert(search.begin() + 1, "--any-rule");
        }
        const int found = run(search);
        if (found != 0) {
            // No plan (1), the node limit (3) or an interval the search refuses (2).
            EXPECT_TRUE(found == 1 || found == 2 || found == 3) << what << err.str();
            return false;
        }
        const std::string text = write("plan.txt", out.str());
        search.insert(search.end(), {"--format", "json"});
        EXPECT_EQ(run(search), 0) << what << err.str();
        const std::string json = write("plan.json", out.str());
        const std::string named = what + (anyRule ? " --any-rule" : "");
        for (const bool reading : {false, true}) {
            int textExit = 0;
            int jsonExit = 0;
            const nlohmann::json ofText = findings(file, text, reading, textExit);
            EXPECT_EQ(ofText, findings(file, json, reading, jsonExit)) << named << ", read any-rule: " << reading;
            EXPECT_EQ(textExit, jsonExit) << named;
            if (reading != anyRule) {
                continue;
            }
            const bool noError = std::all_of(ofText.begin(), ofText.end(),
                                             [&](const nlohmann::json& finding) { return finding[1] != "error"; });
            EXPECT_TRUE(noError) << named << ": " << ofText.dump();
            EXPECT_EQ(textExit, 0) << named << ": " << ofText.dump();
            const bool left = std::any_of(ofText.begin(), ofText.end(),
                                          [&](const nlohmann::json& finding) { return finding[0] == "missing-event"; });
            leftOut += left ? 1 : 0;
        }
        return true;
    }
};

TEST_F(CliPlanValidity, EveryPlanPrintedValidatesInBothForms) {
    constexpr std::uint32_t SEEDS = 1000;
    int instances = 0;  // instances for which some search printed a plan
    int plans[2] = {};  // plans printed by the default search and by --any-rule, each checked in both forms
    int leftOut = 0;    // --any-rule plans that leave out an event after its interval closed
    for (std::uint32_t seed = 1; seed <= SEEDS; ++seed) {
        testing::Draws draws(seed);
        const std::string file = write("generated.txt", testing::descriptionOf(testing::generateInstance(draws)));
        const std::string what = "the instance of seed " + std::to_string(seed);
        bool planned = false;
        for (const bool anyRule : {false, true}) {
            if (planAndValidate(file, anyRule, what, leftOut)) {
                planned = true;
                ++plans[anyRule ? 1 : 0];
            }
        }
        instances += planned ? 1 : 0;
    }
    // Many instances have a plan: the test checks more than a few.
    EXPECT_GT(instances, static_cast<int>(SEEDS) / 4);
    RecordProperty("instances", instances);
    RecordProperty("defaultPlans", plans[0]);
    RecordProperty("anyRulePlans", plans[1]);
    std::printf(
        "%d of %u generated instances had a plan: %d default plans and %d --any-rule plans checked, %d of these "
        "leaving out a closed event\n",
        instances, SEEDS, plans[0], plans[1], leftOut);
}

}  // namespace
}  // namespace tempora
