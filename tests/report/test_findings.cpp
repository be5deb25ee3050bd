// The findings as check and validate sum them up: counted by severity, with the line that names
// the notes only when there are some.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tempora/report/Findings.h"
#include "tempora/util/Diagnostic.h"

namespace tempora {
namespace {

// Each finding carries nothing but its severity, in the order given; its other fields keep their
// defaults, so the cases below differ only in severity.
std::vector<Diagnostic> findingsOf(const std::vector<Severity>& severities) {
    std::vector<Diagnostic> findings;
    for (const Severity severity : severities) {
        Diagnostic finding;
        finding.severity = severity;
        findings.push_back(finding);
    }
    return findings;
}

TEST(Findings, AreCountedBySeverityAndSummedUpInOneLine) {
    using enum Severity;
    struct Case {
        std::vector<Severity> severities;
        std::size_t errors, warnings, notes;
        std::string line;
    };
    // A count of 0 is written for errors and warnings and takes the plural, as in "0 errors"; only
    // 1 takes the singular. The third case mixes the order of its severities to show that grouping
    // does not depend on it.
    const std::vector<Case> cases = {
        {{}, 0, 0, 0, "0 errors, 0 warnings\n"},
        {{warning}, 0, 1, 0, "0 errors, 1 warning\n"},
        {{error, note, warning, error}, 2, 1, 1, "2 errors, 1 warning, 1 note\n"},
        {{note, note}, 0, 0, 2, "0 errors, 0 warnings, 2 notes\n"},
    };
    for (const Case& c : cases) {
        const report::FindingCounts counts = report::countFindings(findingsOf(c.severities));
        EXPECT_EQ(counts.errors, c.errors);
        EXPECT_EQ(counts.warnings, c.warnings);
        EXPECT_EQ(counts.notes, c.notes);
        EXPECT_EQ(report::countLine(counts), c.line);
    }
    // Adding the counts of all four cases must sum each severity on its own: errors 0+0+2+0 = 2,
    // warnings 0+1+1+0 = 2, notes 0+0+1+2 = 3.
    report::FindingCounts total;
    for (const Case& c : cases) {
        total += report::countFindings(findingsOf(c.severities));
    }
    EXPECT_EQ(report::countLine(total), "2 errors, 2 warnings, 3 notes\n");
    EXPECT_EQ(report::counted(1, "step"), "1 step");
    EXPECT_EQ(report::counted(0, "thread"), "0 threads");
}

}  // namespace
}  // namespace tempora
