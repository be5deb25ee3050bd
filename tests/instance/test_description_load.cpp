// The load for use (loadDescription): which descriptions it refuses, by the errors among their
// findings, and what a lenient use or a replaced goal changes.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tempora/instance/DescriptionLoad.h"

namespace tempora {
namespace {

// One text and what is expected of it under a plain use and under one that replaces the goal. A
// lenient use needs no field, as it is expected to load every text in the table.
struct DescriptionCase {
    const char* what;
    std::string text;
    bool loaded;                         // for a plain use
    // Compared as a whole list, so order and repeats count, and the same list is expected whatever
    // the use: leniency changes what is loaded, not what is found.
    std::vector<DiagnosticCode> errors;  // the codes of the error findings, in order
    bool loadedWithOtherGoal;            // for a use that replaces the goal
};

// A 1 and 400 zeros, 10^400, beyond the largest double (about 1.8 * 10^308).
const std::string huge = "1" + std::string(400, '0');

// Seventeen variables declared; the last one is refused wherever a state or condition takes it.
const std::string seventeen = "Variables: v1, v2, v3, v4, v5, v6, v7, v8, v9, v10, v11, v12, v13, v14, v15, v16, v17\n";

// Keeps the order of the findings and any repeats but drops those below error, which is why the
// reversed intervals expect an empty list.
std::vector<DiagnosticCode> errorCodes(const DescriptionFindings& found) {
    std::vector<DiagnosticCode> codes;
    for (const Diagnostic& finding : found.findings) {
        if (finding.severity == Severity::error) {
            codes.push_back(finding.code);
        }
    }
    return codes;
}

TEST(DescriptionLoad, RefusesADescriptionWithAnErrorUnlessLenient) {
    // Both misspelt lines give misspelt_keyword, yet a replaced goal saves only the text with the
    // Goal line, so that code alone does not settle a refusal. The 17th variable stays refused
    // because v17 is also in the then line, not just in the goal.
    const std::vector<DescriptionCase> cases = {
        {"clean", "Variables: a\nGoal: a\nEvent e happens between 1 and 2\nthen a\n", true, {}, true},
        {"nothing described", "", false, {DiagnosticCode::not_a_description}, false},
        {"a bound no number holds",
         "Variables: a\nGoal: a\nEvent e happens between 1 and " + huge + "\nthen a\n",
         false,
         {DiagnosticCode::unrepresentable_bound},
         false},
        {"reversed intervals are warned of",
         "Variables: a\nGoal: a\nEvent e happens between 3 and 1\nthen a\nEvent f happens between 5 and 4\nthen a\n",
         true,
         {},
         true},
        {"a single point is what the file says",
         "Variables: a\nGoal: a\nEvent e happens between 2 and 2\nthen a\n",
         true,
         {},
         true},
        {"a misspelt Goal line",
         "Variables: up\nGaol: up\nEvent e happens between 1 and 2\nthen up\n",
         false,
         {DiagnosticCode::empty_goal, DiagnosticCode::misspelt_keyword},
         true},
        {"a misspelt Event line",
         "Variables: a, b\nGoal: b\nEvent e happens between 1 and 2\nthen a\nEvnet f happens between 3 and 4\nIf a\n"
         "then b\n",
         false,
         {DiagnosticCode::misspelt_keyword},
         false},
        {"a 17th variable in the goal",
         seventeen + "Goal: v17\nEvent e happens between 1 and 2\nthen v17\n",
         false,
         {DiagnosticCode::empty_goal, DiagnosticCode::too_many_variables, DiagnosticCode::too_many_variables},
         false},
        {"comment lines and no Variables line",
         "// a header\n// of\n// more comment lines\n// than lines\n// read\nGoal: a\nEvent e happens between 1 and 2\n"
         "then a\n",
         true,
         {},
         true},
        {"then without If is a documented rule", "Goal: a\nEvent e happens between 1 and 2\nthen a\n", true, {}, true},
    };
    for (const DescriptionCase& c : cases) {
        for (const DescriptionUse use : {DescriptionUse{}, DescriptionUse{.lenient = true},
                                         DescriptionUse{.lenient = false, .goalReplaced = true}}) {
            // A new stream for each use, since the load before has already consumed the text.
            std::istringstream in(c.text);
            const DescriptionLoad load = loadDescription(in, "d.txt", LoadStreams::quiet(), use);
            // Leniency overrides both columns; otherwise the use picks its column. The misspelt
            // Goal line gives false, true and true for the three uses.
            const bool expected = use.lenient || (use.goalReplaced ? c.loadedWithOtherGoal : c.loaded);
            EXPECT_EQ(load.instance.has_value(), expected) << c.what << (use.lenient ? ", lenient" : "");
            EXPECT_EQ(errorCodes(load.found), c.errors) << c.what;
            // refusesUse is not told of leniency, so in the lenient pass it must still report a
            // refusal while the instance is there. The empty text shows this: refused by its
            // findings, yet loaded.
            EXPECT_EQ(refusesUse(load.found, use.goalReplaced), !(use.goalReplaced ? c.loadedWithOtherGoal : c.loaded))
                << c.what;
            for (const Diagnostic& finding : load.found.findings) {
                EXPECT_EQ(finding.file, "d.txt") << c.what;
            }
        }
    }
}

// What a lenient load computes on is the instance a plain load of the text makes, as the
// console reads it.
TEST(DescriptionLoad, ALenientLoadIsThePlainLoad) {
    // A text that a plain use refuses, so that an instance here can only come from the leniency.
    const std::string text = "Variables: up\nGaol: up\nEvent e happens between 1 and 2\nthen up\n";
    std::istringstream in(text);
    const DescriptionLoad load = loadDescription(in, "d.txt", LoadStreams::quiet(), {.lenient = true});
    TemporalInstance plain;
    plain.load(LoadSource::text(text));
    // Must stop the test when there is no instance, because the optional is dereferenced below.
    ASSERT_TRUE(load.instance.has_value());
    std::ostringstream lenientReport;
    std::ostringstream plainReport;
    load.instance->printInstance(lenientReport);
    plain.printInstance(plainReport);
    // The two instances are compared through their printed reports, so a difference that
    // printInstance does not write would go unnoticed.
    EXPECT_EQ(lenientReport.str(), plainReport.str());
}

}  // namespace
}  // namespace tempora
