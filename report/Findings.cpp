/*
 * Merges the findings from reading a plan with those from validating it into one report. The
 * report is counted once and can then be printed as text. The verdict rests on errors alone:
 * warnings and notes leave a plan valid.
 */
#include "tempora/report/Findings.h"

#include <utility>

namespace tempora::report {

// Zero takes the plural, as in "0 errors".
std::string counted(std::size_t count, const char* what) {
    return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
}

std::string countLine(const FindingCounts& counts) {
    return counted(counts.errors, "error") + ", " + counted(counts.warnings, "warning") +
           (counts.notes > 0 ? ", " + counted(counts.notes, "note") : std::string()) + "\n";
}

ValidationReport validationReport(const std::string& instanceFile, const std::string& planFile,
                                  const TemporalInstance& instance, PlanReading reading, ValidationReading rules) {
    // Only the diagnostics are moved out here, since validate still needs reading.plan below.
    // Reading findings therefore come first.
    ValidationReport report{instanceFile,    planFile, reading.plan.steps.size(), std::move(reading.diagnostics),
                            FindingCounts{}, rules};
    for (Diagnostic& finding : validate(instance, reading.plan, rules)) {
        report.findings.push_back(std::move(finding));
    }
    // Counted after the merge, so an error found while reading also makes the plan invalid.
    report.counts = countFindings(report.findings);
    return report;
}

void writeValidationText(const ValidationReport& report, std::ostream& out) {
    for (const Diagnostic& finding : report.findings) {
        printDiagnostic(finding, out);
    }
    out << report.planFile << ": " << (report.counts.errors == 0 ? "valid" : "invalid") << " plan of "
        << counted(report.steps, "step") << ": " << counted(report.counts.errors, "error") << ", "
        << counted(report.counts.warnings, "warning") << ", " << counted(report.counts.notes, "note") << '\n';
    out.flush();
}

}  // namespace tempora::report
