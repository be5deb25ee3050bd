#pragma once

// The records the plan readers give: every finding of a reading is an error about the plan
// file, at column 1 of its line when it has one, and a reading that holds no plan says why in
// one of them.

#include <filesystem>
#include <string>
#include <utility>

#include "tempora/plan/PlanReader.h"
#include "tempora/util/Diagnostic.h"

namespace tempora::plan_detail {

inline Diagnostic readingError(const std::string& fileName, int line, DiagnosticCode code, std::string message) {
    Diagnostic diagnostic;
    diagnostic.file = fileName;
    diagnostic.line = line;
    diagnostic.column = line > 0 ? 1 : 0;
    diagnostic.severity = Severity::error;
    diagnostic.code = code;
    diagnostic.message = std::move(message);
    return diagnostic;
}

// A reading without a plan and the one record that says why.
inline PlanReading noPlan(const std::string& fileName, int line, DiagnosticCode code, std::string message) {
    PlanReading reading;
    reading.diagnostics.push_back(readingError(fileName, line, code, std::move(message)));
    return reading;
}

inline PlanReading unreadablePlan(const std::filesystem::path& fileName) {
    return noPlan(fileName.string(), 0, DiagnosticCode::unreadable, "cannot read the plan " + fileName.string());
}

}  // namespace tempora::plan_detail
