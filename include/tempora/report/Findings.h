#pragma once

// The findings of a check or a validation as the reports give them: counted by severity, with
// the line that sums them up, and validate's report of a plan file (its JSON document is
// writeValidationJson of Json.h).

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "tempora/instance/TemporalInstance.h"
#include "tempora/plan/PlanReader.h"
#include "tempora/plan/Validate.h"
#include "tempora/util/Diagnostic.h"

namespace tempora::report {

// The counts of findings by severity live beside the findings (Diagnostic.h).
using tempora::countFindings;
using tempora::FindingCounts;

// "1 error", "2 warnings": a count and its noun.
std::string counted(std::size_t count, const char* what);

// "0 errors, 1 warning" and a line end; the notes are named only when there are some: they
// tell, and count for nothing.
std::string countLine(const FindingCounts& counts);

// What validate found in a plan file: the two files as given, the steps read, every finding
// in step order and their counts.
struct ValidationReport {
    std::string instanceFile;
    std::string planFile;
    std::size_t steps = 0;
    std::vector<Diagnostic> findings;
    FindingCounts counts;
    ValidationReading reading = ValidationReading::run;  // how each step's rule was read
};

// What reading the plan found, then what its replay over `instance` finds, counted.
ValidationReport validationReport(const std::string& instanceFile, const std::string& planFile,
                                  const TemporalInstance& instance, PlanReading reading, ValidationReading rules);

// Every finding as check prints them, then a line that sums the plan up.
void writeValidationText(const ValidationReport& report, std::ostream& out);

}  // namespace tempora::report
