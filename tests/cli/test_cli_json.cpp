// What tempora-cli prints with --format json, read back and checked field by field against
// the text report of the same run, on every shipped example.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "CliTestSupport.h"
#include "tempora/instance/TemporalInstance.h"
#include "tempora/planner/SearchPlan.h"
#include "tempora/planner/TimedSearch.h"

namespace tempora {
namespace {

// Keys in the order they were written: a state lists its variables in id order.
using json = nlohmann::ordered_json;

// The tests below run on these names, turned into paths by test::exampleFile.
// PlanMatchesTheSolutionText picks them by index, from 0 to 3, so a change of order or number has
// to be carried over to its list of cases.
const std::vector<std::string> EXAMPLES = {"lamp.txt", "traffic_light.txt", "pump_station.txt", "coffee_machine.txt"};

using Outcome = test::CliOutcome;

Outcome cli(std::vector<std::string> args) { return test::runCliCapturing(std::move(args)); }

// Every line of the output is one JSON document of the scheme.
std::vector<json> documents(const std::string& text, const std::string& kind) {
    // A line that is no JSON makes parse throw, which fails the calling test. Callers expecting a
    // single document take .at(0), which throws as well if nothing was printed.
    std::vector<json> parsed;
    for (const std::string& line : test::linesOf(text)) {
        parsed.push_back(json::parse(line));
        // The documents of random runs name their model since continuous time became the default;
        // the plan's changed its meaning (its search is the beginning of a run).
        const bool ofRuns = kind == "run" || kind == "summary" || kind == "curve" || kind == "timeline";
        // By this test, "run", "summary", "curve", "timeline" and "plan" carry "tempora/2", while
        // kinds such as "instance", "lex", "chains" and "check" carry "tempora/1".
        EXPECT_EQ(parsed.back().at("format"), ofRuns || kind == "plan" ? "tempora/2" : "tempora/1");
        EXPECT_EQ(parsed.back().at("document"), kind);
    }
    return parsed;
}

// A number as the text reports print it.
std::string asText(const json& number) {
    // A default stream prints six significant digits, so 0.123456789 becomes "0.123457" and 5.0
    // becomes "5". JSON numbers hold more digits than the text and can be compared with it only
    // after this rounding.
    std::ostringstream out;
    out << number.get<double>();
    return out.str();
}

// The text of a condition set: every item followed by a comma, three to a line.
std::string conditionText(const json& conditions) {
    // For true [a, b] and false [c] the result is "\t\ta,b,not c,\n\t\t". The third item brings a
    // new indented line even when nothing follows it, and an empty set is just the two tabs. The
    // comparisons with the reports are exact, so these trailing blanks count.
    std::string text = "\t\t";
    int items = 0;
    // The true names come first, and the item count runs on into the false ones, so a line may
    // hold both kinds.
    for (const char* polarity : {"true", "false"}) {
        for (const json& name : conditions.at(polarity)) {
            text += std::string(polarity[0] == 'f' ? "not " : "") +
                    (name.is_string() ? name.get<std::string>() : name.dump()) + ",";
            if (++items % 3 == 0) {
                text += "\n\t\t";
            }
        }
    }
    return text;
}

// The rule's two condition sets under the headings of the text report. Used both for the rules
// listed by show and for the rule of a step in expectStep.
std::string ruleText(const json& rule) {
    return "\tIf before the event we have\n" + conditionText(rule.at("if")) +
           "\n\tthen after the event we might have\n" + conditionText(rule.at("then")) + "\n";
}

// The state lines of the text ("\tname\t= 1") that the JSON state stands for.
void expectStateAt(const std::vector<std::string>& lines, std::size_t first, const json& state) {
    // Guards the indexing below. A fatal assertion leaves this helper alone and not the test that
    // called it, so the caller goes on.
    ASSERT_LE(first + state.size(), lines.size());
    std::size_t k = first;
    // The state is walked in the order in which it was written, which has to be the order of the
    // text lines. A JSON type that sorts its keys would pair names with the wrong lines.
    for (const auto& [name, value] : state.items()) {
        EXPECT_EQ(lines[k], "\t" + name + "\t= " + (value.get<bool>() ? "1" : "0"));
        ++k;
    }
}

// The step blocks of a simulation or solution text, each from its "Event ... occurs" line.
std::vector<std::size_t> stepLines(const std::vector<std::string>& lines) {
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Both conditions are needed, because "Event " also opens other lines, such as "Event NAME
        // shall occur at a point of time" in the instance report.
        if (lines[i].rfind("Event ", 0) == 0 && lines[i].find(" occurs at the time point ") != std::string::npos) {
            found.push_back(i);
        }
    }
    return found;
}

// A step of the JSON against its block of text: event, time, rule and the state after.
void expectStep(const std::vector<std::string>& lines, std::size_t at, const json& step, const json& instance) {
    // The block is read by position from its "Event ... occurs" line, at: the rule's text starts
    // at at + 2 and runs to the next line of asterisks, then come "New state reached:" and the
    // state lines. One more line anywhere in the report shifts all that follows it.
    EXPECT_EQ(lines[at], "Event " + step.at("event").at("name").get<std::string>() + " occurs at the time point " +
                             asText(step.at("time")));
    // An event's id is its index in the instance's list. Comparing the names as well shows that
    // the step and the instance number their events alike.
    const json& event = instance.at("events").at(step.at("event").at("id").get<std::size_t>());
    EXPECT_EQ(event.at("name"), step.at("event").at("name"));
    const json emptyRule = {{"if", {{"true", json::array()}, {"false", json::array()}}},
                            {"then", {{"true", json::array()}, {"false", json::array()}}}};
    const json& rule = step.at("rule").is_null() ? emptyRule : event.at("rules").at(step.at("rule").get<std::size_t>());
    std::string text;
    std::size_t k = at + 2;
    // The line ends that were lost when the text was split are put back, so that the joined text
    // can equal ruleText, which ends in one. The bound on k keeps a report without the closing
    // asterisks from being read past its end.
    while (k < lines.size() && lines[k].rfind("****", 0) != 0) {
        text += lines[k++] + "\n";
    }
    EXPECT_EQ(text, ruleText(rule));
    // Makes sure that the heading line after the asterisks exists before it is read.
    ASSERT_LT(k + 1, lines.size());
    EXPECT_EQ(lines[k + 1], "New state reached:");
    expectStateAt(lines, k + 2, step.at("state"));
}

// The instance as show prints it in JSON. The other tests use it to look up events and rules by
// the ids that their own documents give.
json instanceOf(const std::string& file) {
    return documents(cli({"show", file, "--format", "json"}).out, "instance").at(0);
}

// The text is searched for pieces built from the JSON, not compared as a whole, so parts of the
// report that have no counterpart in the JSON are not checked here.
TEST(CliJson, ShowMatchesTheInstanceReport) {
    for (const std::string& name : EXAMPLES) {
        SCOPED_TRACE(name);
        const std::string text = cli({"show", test::exampleFile(name)}).out;
        const json instance = instanceOf(test::exampleFile(name));
        EXPECT_NE(text.find("List of all " + std::to_string(instance.at("variables").size()) + " variables"),
                  std::string::npos);
        for (const json& variable : instance.at("variables")) {
            EXPECT_NE(
                text.find("\tVariable#" + variable.at("id").dump() + ": " + variable.at("name").get<std::string>()),
                std::string::npos);
        }
        const std::vector<std::string> lines = test::linesOf(text);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // The state has no fixed line number, since the variables listed before it vary in
            // number. It is found by its banner and starts on the next line.
            if (lines[i] == "*************  Initial state  ***************") {
                expectStateAt(lines, i + 1, instance.at("initialState"));
            }
        }
        EXPECT_NE(text.find("Goal: \n" + conditionText(instance.at("goal")) + "\n"), std::string::npos);
        EXPECT_NE(text.find("List of all " + std::to_string(instance.at("events").size()) + " events"),
                  std::string::npos);
        for (const json& event : instance.at("events")) {
            const std::string eventName = event.at("name");
            EXPECT_NE(text.find("Event " + eventName + " shall occur at a point of time in the time interval [" +
                                asText(event.at("earliest")) + ", " + asText(event.at("latest")) + "]."),
                      std::string::npos);
            // All rules of an event are joined into one string and searched for at once. That also
            // checks their order and numbering and that nothing stands between them, which
            // separate searches would not.
            std::string rules =
                "Event " + eventName + " has " + std::to_string(event.at("rules").size()) + " causal rule(s):\n";
            for (std::size_t k = 0; k < event.at("rules").size(); ++k) {
                rules += "\n\t******* Rule " + std::to_string(k) + " *******\n" + ruleText(event.at("rules")[k]);
            }
            EXPECT_NE(text.find(rules), std::string::npos) << rules;
        }
    }
}

TEST(CliJson, LexMatchesTheLexicalReport) {
    for (const std::string& name : EXAMPLES) {
        SCOPED_TRACE(name);
        const Outcome text = cli({"lex", test::exampleFile(name)});
        const Outcome data = cli({"lex", test::exampleFile(name), "--format", "json"});
        // The format must not change what goes to standard error.
        EXPECT_EQ(data.err, text.err);
        std::string expected;
        const json report = documents(data.out, "lex").at(0);
        for (const json& line : report.at("lines")) {
            // The heading holds two numbers: first how many tokens the line has, then the line's
            // own number. A line with 4 tokens and number 2 gives "Lexical Info of4 Lines2". The
            // spacing is that of the report and has to be kept, as the whole text is compared.
            expected += "\n***************** Lexical Info of" + std::to_string(line.at("tokens").size()) + " Lines" +
                        line.at("line").dump() + " ***************** \n";
            for (std::size_t k = 0; k < line.at("tokens").size(); ++k) {
                const json& token = line.at("tokens")[k];
                expected += "Token[" + std::to_string(k) + "]:" + token.at("text").get<std::string>() + "\t\t" +
                            token.at("category").get<std::string>() + "\n";
            }
        }
        EXPECT_EQ(text.out, expected);
    }
}

TEST(CliJson, ChainsMatchTheChainReport) {
    for (const std::string& name : EXAMPLES) {
        SCOPED_TRACE(name);
        const std::vector<std::string> lines = test::linesOf(cli({"chains", test::exampleFile(name)}).out);
        const json chains = documents(cli({"chains", test::exampleFile(name), "--format", "json"}).out, "chains").at(0);
        const json instance = instanceOf(test::exampleFile(name));
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], "******* " + std::to_string(chains.at("chains").size()) + " event chains *********");
        std::string listed;
        for (const json& chain : chains.at("chains")) {
            listed += "Chain " + chain.at("chain").dump() + "\n\t";
            for (std::size_t k = 0; k < chain.at("events").size(); ++k) {
                const json& event = chain.at("events")[k];
                EXPECT_EQ(instance.at("events").at(event.at("id").get<std::size_t>()).at("name"), event.at("name"));
                listed += "[Event " + event.at("name").get<std::string>() + "] ";
                // Four events go to a line, with no break after the last one. A chain of 4 stays
                // on one line, as k = 3 is its end; a chain of 5 breaks after k = 3 and puts the
                // fifth on the next line.
                if (k % 4 == 3 && k + 1 < chain.at("events").size()) {
                    listed += "\n\t";
                }
            }
            listed += "\n";
        }
        std::string text;
        // The listing starts at the third line: the heading was compared above, and the line after
        // it is passed over.
        for (std::size_t i = 2; i < lines.size(); ++i) {
            text += lines[i] + "\n";
        }
        EXPECT_EQ(text, listed);
    }
}

TEST(CliJson, SimulationRunsMatchTheirReports) {
    for (const std::string& name : EXAMPLES) {
        SCOPED_TRACE(name);
        // Scale and seed are fixed so that the text call and the JSON call play the same four runs
        // and can be compared step by step.
        const std::vector<std::string> args = {
            "simulate", test::exampleFile(name), "--runs", "4", "--scale", "50", "--seed", "7"};
        const Outcome text = cli(args);
        std::vector<std::string> jsonArgs = args;
        jsonArgs.insert(jsonArgs.end(), {"--format", "json"});
        const Outcome data = cli(jsonArgs);
        // Fatal, like the size checks below: if the two calls differ here, pairing their runs by
        // index would make no sense.
        ASSERT_EQ(data.exitCode, text.exitCode);
        const std::vector<json> runs = documents(data.out, "run");
        ASSERT_EQ(runs.size(), 4u);
        const json instance = instanceOf(test::exampleFile(name));

        // The text holds the runs one after the other, each opened by its banner.
        const std::vector<std::string> lines = test::linesOf(text.out);
        std::vector<std::size_t> starts;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines[i] == "** Start a new simulation of the event system **") {
                starts.push_back(i);
            }
        }
        ASSERT_EQ(starts.size(), runs.size());
        // The end of the text is added as a last bound, so that run r is the lines from starts[r]
        // up to starts[r + 1], for the final run too. It has to come after the size comparison
        // above, which counts the banners alone.
        starts.push_back(lines.size());
        for (std::size_t r = 0; r < runs.size(); ++r) {
            const json& run = runs[r];
            // Runs are numbered from 1, while r counts from 0.
            EXPECT_EQ(run.at("run"), r + 1);
            EXPECT_EQ(run.at("scale"), 50);
            EXPECT_TRUE(run.at("ran").get<bool>());
            const std::vector<std::string> block(lines.begin() + static_cast<std::ptrdiff_t>(starts[r]),
                                                 lines.begin() + static_cast<std::ptrdiff_t>(starts[r + 1]));
            expectStateAt(block, 3, run.at("initialState"));
            const std::vector<std::size_t> steps = stepLines(block);
            ASSERT_EQ(steps.size(), run.at("steps").size());
            // Below any time point, so that the first step passes. The strict comparison then
            // refuses two steps at the same time, as the events of a run occur one after the
            // other.
            double previous = -1.0;
            for (std::size_t s = 0; s < steps.size(); ++s) {
                const json& step = run.at("steps")[s];
                expectStep(block, steps[s], step, instance);
                EXPECT_LT(previous, step.at("time").get<double>());
                previous = step.at("time").get<double>();
                // Every event's drawn time point is the time of its step.
                EXPECT_EQ(run.at("timePoints").at(step.at("event").at("id").get<std::size_t>()).at("time"),
                          step.at("time"));
            }
            EXPECT_EQ(run.at("timePoints").size(), instance.at("events").size());
            // A run without steps ends in the state in which it began.
            EXPECT_EQ(run.at("finalState"),
                      run.at("steps").empty() ? run.at("initialState") : run.at("steps").back().at("state"));
            const bool goalReached = run.at("goalReached");
            EXPECT_NE(std::find(block.begin(), block.end(),
                                goalReached ? "**  Goal is ACCOMPLISHED in this simulation **"
                                            : "**  Goal NOT accomplished in this simulation **"),
                      block.end());

            // A run's seed and number play it again on its own.
            EXPECT_EQ(run.at("generator"), "sound");
            // For the third document this passes --first-run 3 with the seed it reports, and takes
            // the first document of the answer. The run must not depend on the runs before it, or
            // it could not be played alone.
            const json again =
                documents(cli({"simulate", test::exampleFile(name), "--scale", "50", "--seed", run.at("seed").dump(),
                               "--first-run", run.at("run").dump(), "--format", "json"})
                              .out,
                          "run")
                    .at(0);
            // Compares JSON with JSON, so the times must agree in full and not just in the six
            // digits of the text.
            EXPECT_EQ(again.at("steps"), run.at("steps"));
        }
    }
}

TEST(CliJson, SummaryMatchesTheSummaryLines) {
    for (const std::string& name : EXAMPLES) {
        SCOPED_TRACE(name);
        // No seed is given, so the two calls agree only if the default seed is the same from one
        // call to the next. No --scale is given either, which is why the summary's scale is null
        // and its model is continuous time.
        const std::vector<std::string> args = {"simulate", test::exampleFile(name), "--runs", "2000", "--summary"};
        const std::vector<std::string> lines = test::linesOf(cli(args).out);
        std::vector<std::string> jsonArgs = args;
        jsonArgs.insert(jsonArgs.end(), {"--format", "json"});
        const json summary = documents(cli(jsonArgs).out, "summary").at(0);
        // Fatal, because the lines are read by index below.
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(summary.at("generator"), "sound");
        EXPECT_EQ(summary.at("model"), "continuous time");
        EXPECT_EQ(summary.at("scale"), nullptr);
        EXPECT_EQ(
            lines[2],
            "Model: continuous time, sound generator (xoshiro256**, a stream per run of the seed, exact time points)");
        EXPECT_EQ(lines[0], "Goal accomplished in " + summary.at("goalReached").dump() + " of " +
                                summary.at("runs").dump() + " simulations");
        // The estimate and both bounds go through asText, as the text rounds them to six digits.
        EXPECT_EQ(lines[1], "Estimated probability " + asText(summary.at("probability")) +
                                ", 95% confidence interval [" + asText(summary.at("interval").at("low")) + ", " +
                                asText(summary.at("interval").at("high")) + "] (Wilson)");
        EXPECT_EQ(summary.at("notRun"), 0);
        EXPECT_EQ(summary.at("interval").at("method"), "wilson");
        EXPECT_EQ(summary.at("interval").at("confidence"), 0.95);
    }
}

TEST(CliJson, PlanMatchesTheSolutionText) {
    // The four examples, first for the default search and then for --any-rule. The first element
    // of each pair is a copy of the name.
    for (const auto& [name, anyRule] :
         {std::pair{EXAMPLES[0], false}, std::pair{EXAMPLES[1], false}, std::pair{EXAMPLES[2], false},
          std::pair{EXAMPLES[3], false}, std::pair{EXAMPLES[0], true}, std::pair{EXAMPLES[1], true},
          std::pair{EXAMPLES[2], true}, std::pair{EXAMPLES[3], true}}) {
        SCOPED_TRACE(name + (anyRule ? " --any-rule" : ""));
        std::vector<std::string> args = {"plan", test::exampleFile(name)};
        if (anyRule) {
            // Goes in right after "plan", since begin() is the command itself.
            args.insert(args.begin() + 1, "--any-rule");
        }
        const Outcome text = cli(args);
        args.insert(args.end(), {"--format", "json"});
        const Outcome data = cli(args);
        ASSERT_EQ(data.exitCode, text.exitCode);
        const json plan = documents(data.out, "plan").at(0);
        EXPECT_EQ(plan.at("reading"), anyRule ? "any-rule" : "run");
        const json instance = instanceOf(test::exampleFile(name));
        const std::vector<std::string> lines = test::linesOf(text.out);
        // The nodes the library's search stores for the same instance.
        TemporalInstance loaded;
        ASSERT_TRUE(loaded.load(LoadSource::file(test::exampleFile(name))).loaded);
        std::ostringstream messages;
        // The library is called with default limits and with the search that matches the option.
        // The count the command reports must equal the nodes stored here, which ties the JSON to
        // the search itself and not just to the command's text.
        const std::uint64_t nodes = anyRule ? searchPlan(loaded, SearchLimits{}, messages).nodesStored
                                            : searchTimedPlan(loaded, SearchLimits{}, messages).nodesStored;
        EXPECT_EQ(plan.at("nodesExplored").get<std::uint64_t>(), nodes);
        // The time taken differs from run to run, so only its sign can be checked.
        EXPECT_GE(plan.at("seconds").get<double>(), 0.0);
        // No plan is a valid result for an example. The text is then fixed and the step list
        // empty, and the checks below, which need a last step, are skipped.
        if (plan.at("verdict") == "notFound") {
            EXPECT_EQ(text.out, "Goal is not accomplishable. No solution found:\n\n");
            EXPECT_TRUE(plan.at("steps").empty());
            continue;
        }
        ASSERT_EQ(plan.at("verdict"), "found");
        // The layout has a fixed head: the verdict on the fourth line and the initial state from
        // the seventh.
        EXPECT_EQ(lines.at(3), "Goal is reached. Solution found:");
        expectStateAt(lines, 6, plan.at("initialState"));
        const std::vector<std::size_t> steps = stepLines(lines);
        ASSERT_EQ(steps.size(), plan.at("steps").size());
        for (std::size_t s = 0; s < steps.size(); ++s) {
            expectStep(lines, steps[s], plan.at("steps")[s], instance);
        }
        // The plan has to end where the goal holds, so the last step carries the mark.
        EXPECT_TRUE(plan.at("steps").back().at("goal").get<bool>());
        EXPECT_NE(text.out.find("************* The goal achieved **************\n\n" + conditionText(plan.at("goal"))),
                  std::string::npos);
    }
}

// The lines of check's text for one finding of its JSON: "FILE:LINE:COLUMN: SEVERITY: MESSAGE
// [CODE]" (no LINE and COLUMN at line 0), then the note's line.
std::string diagnosticLines(const json& finding) {
    const std::string place =
        finding.at("file").get<std::string>() + ":" +
        (finding.at("line") == 0 ? std::string()
                                 : finding.at("line").dump() + ":" + finding.at("column").dump() + ":") +
        " ";
    std::string lines = place + finding.at("severity").get<std::string>() + ": " +
                        finding.at("message").get<std::string>() + " [" + finding.at("code").get<std::string>() + "]\n";
    if (!finding.at("note").is_null()) {
        lines += place + "note: " + finding.at("note").get<std::string>() + "\n";
    }
    return lines;
}

// check prints one document a file, in the order given, clean and unreadable files included;
// its findings are the diagnostics of the text, and its counts those of the count line.
TEST(CliJson, CheckMatchesItsDiagnostics) {
    // This test is not built on the folder fixture, so it makes its own folder and removes it at
    // the end.
    const std::filesystem::path folder = test::freshTestFolder("tempora-cli-json-check");
    const std::string clean =
        "Variables: a, b\nInitial State: a\nGoal: b\nEvent e happens between 1 and 2\nIf a\nthen b\n";
    const std::vector<std::pair<std::string, std::string>> files = {
        {"clean.txt", clean},
        {"warned.txt", "Goal b\n" + clean + "Free text\n"},  // three warnings, the first with a note
        {"wrong.txt", "Variables: a, b\nInitial State: a\nGoal: b\nEvent e happens between 2 and 1\nIf a\nthen b\n"},
    };
    std::vector<std::string> paths;
    for (const auto& [name, text] : files) {
        paths.push_back((folder / name).string());
        // The temporary stream is closed at the end of the statement, so the text is on disk
        // before check reads it.
        std::ofstream(paths.back()) << text;
    }
    // The path is passed to check but no file is written for it, which gives the unreadable case
    // as the last of four.
    paths.push_back((folder / "absent.txt").string());
    for (const bool werror : {false, true}) {
        SCOPED_TRACE(werror ? "--werror" : "warnings");
        std::vector<std::string> args = {"check"};
        args.insert(args.end(), paths.begin(), paths.end());
        if (werror) {
            args.emplace_back("--werror");
        }
        const Outcome text = cli(args);
        args.insert(args.end(), {"--format", "json"});
        const Outcome data = cli(args);
        EXPECT_EQ(data.exitCode, text.exitCode);
        // The code is 2 even without --werror, because the wrong and the absent files are among
        // the arguments; warned.txt alone does not decide it.
        EXPECT_EQ(data.exitCode, 2);
        const std::vector<json> checked = documents(data.out, "check");
        ASSERT_EQ(checked.size(), paths.size());
        std::string diagnostics;
        std::size_t errors = 0;
        std::size_t warnings = 0;
        for (std::size_t k = 0; k < paths.size(); ++k) {
            EXPECT_EQ(checked[k].at("file"), paths[k]);
            // Counted afresh for each file, while errors and warnings add up over all files for
            // the closing line of the text.
            std::size_t fileErrors = 0;
            for (const json& finding : checked[k].at("findings")) {
                EXPECT_EQ(finding.at("file"), paths[k]);
                diagnostics += diagnosticLines(finding);
                fileErrors += finding.at("severity") == "error" ? 1 : 0;
            }
            EXPECT_EQ(checked[k].at("errors"), fileErrors);
            // Takes every finding that is not an error for a warning. A file that also yields a
            // note would break this sum, so the texts above must not produce one.
            EXPECT_EQ(checked[k].at("warnings"), checked[k].at("findings").size() - fileErrors);
            errors += checked[k].at("errors").get<std::size_t>();
            warnings += checked[k].at("warnings").get<std::size_t>();
        }
        EXPECT_TRUE(checked[0].at("findings").empty());
        EXPECT_EQ(checked[1].at("findings").size(), 3u);
        EXPECT_EQ(checked[3].at("findings").at(0).at("code"), "unreadable");
        // --werror turns warnings into errors, so none may be left with it, and without it the
        // warned file must still show some.
        EXPECT_EQ(warnings == 0, werror);
        // One count line closes the text after the findings of all files. It uses the singular for
        // exactly 1, as in "1 error, 3 warnings", and the plural for 0.
        EXPECT_EQ(text.out, diagnostics + std::to_string(errors) + (errors == 1 ? " error, " : " errors, ") +
                                std::to_string(warnings) + (warnings == 1 ? " warning\n" : " warnings\n"));
    }
    std::filesystem::remove_all(folder);
}

// A run that cannot run is one line of its own in the stream, and its reason goes to the
// diagnostics, as in the text.
TEST(CliJson, RunThatCannotRunIsALineOfItsOwn) {
    // The input is read from the source tree, where it also belongs to a golden test, so editing
    // that file affects both.
    const std::string crowded = std::string(TEMPORA_SOURCE_DIR) + "/tests/golden/cli_simulate_not_run/files/two.txt";
    const Outcome data = cli({"simulate", crowded, "--runs", "2", "--lenient", "--quiet", "--format", "json"});
    EXPECT_EQ(data.exitCode, 2);
    const std::vector<json> runs = documents(data.out, "run");
    ASSERT_EQ(runs.size(), 2u);
    for (const json& run : runs) {
        EXPECT_FALSE(run.at("ran").get<bool>());
        // Ids count from 0, so id 1 is the second event. It is b that is blocked, the one that
        // finds the time point already taken.
        EXPECT_EQ(run.at("blockedEvent"), json({{"id", 1}, {"name", "b"}}));
        // A run that was not played has no steps key at all, so a reader of the stream must look
        // at "ran" first.
        EXPECT_FALSE(run.contains("steps"));
    }
    const std::string line =
        "tempora-cli: Simulation not run: event b cannot get a time point of its own in continuous time: it and "
        "another event both occur exactly at 1\n";
    // Printed once for each of the two runs. With --summary the reason is given for the first run
    // alone, followed by a count.
    EXPECT_EQ(data.err, line + line);
}

}  // namespace
}  // namespace tempora
