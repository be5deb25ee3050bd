#pragma once

// A finding about a place in a file, in the form compilers use:
//   FILE:LINE:COLUMN: warning: MESSAGE [CODE]
//   FILE:LINE:COLUMN: note: NOTE
// The loader collects them while it reads a description (TemporalInstance::load), the plan
// reader and validate while they read and replay a plan; tempora-cli check and validate print
// them, and every command that computes prints a description's errors and warnings first.

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "tempora/util/DiagnosticCodes.h"
#include "tempora/util/Severity.h"

namespace tempora {

// `line` is the line number in the file itself (blank lines counted) and `column` the 1-based
// byte column of the token concerned; both are 0 for a finding about the whole file that has
// no place in it (a file that cannot be read). `note`, when not empty, says what was
// probably meant. `code` names the kind of finding (DiagnosticCodes.h); `severity` is the
// code's default severity or the other one the code allows.
struct Diagnostic {
    std::string file;
    int line = 0;
    int column = 0;
    Severity severity = Severity::warning;
    DiagnosticCode code = DiagnosticCode::unknown_line;
    std::string message;
    std::string note;
};

// One line "FILE:LINE:COLUMN: SEVERITY: MESSAGE [CODE]" (just "FILE: ..." when the line is 0),
// then, when there is a note, "FILE:LINE:COLUMN: note: NOTE".
inline void printDiagnostic(const Diagnostic& diagnostic, std::ostream& out) {
    auto place = [&] {
        out << diagnostic.file << ':';
        if (diagnostic.line > 0) {
            out << diagnostic.line << ':' << diagnostic.column << ':';
        }
        out << ' ';
    };
    place();
    out << severityName(diagnostic.severity) << ": " << diagnostic.message << " [" << codeText(diagnostic.code)
        << "]\n";
    if (!diagnostic.note.empty()) {
        place();
        out << "note: " << diagnostic.note << '\n';
    }
    out.flush();
}

// The findings of each severity.
struct FindingCounts {
    std::size_t errors = 0;
    std::size_t warnings = 0;
    std::size_t notes = 0;

    FindingCounts& operator+=(const FindingCounts& other) {
        errors += other.errors;
        warnings += other.warnings;
        notes += other.notes;
        return *this;
    }
};

inline FindingCounts countFindings(const std::vector<Diagnostic>& findings) {
    FindingCounts counts;
    for (const Diagnostic& finding : findings) {
        switch (finding.severity) {
            case Severity::error:
                ++counts.errors;
                break;
            case Severity::warning:
                ++counts.warnings;
                break;
            case Severity::note:
                ++counts.notes;
                break;
        }
    }
    return counts;
}

}  // namespace tempora
