#pragma once

// A finding about a place in a description file, in the form compilers use:
//   FILE:LINE:COLUMN: warning: MESSAGE [CODE]
//   FILE:LINE:COLUMN: note: NOTE
// The loader collects them while it reads (see TemporalInstance::readInstance); tempora-cli
// check prints them.

#include <ostream>
#include <string>

namespace tempora {

enum class Severity { error, warning, note };

inline const char* severityName(Severity severity) {
    switch (severity) {
        case Severity::error:
            return "error";
        case Severity::warning:
            return "warning";
        case Severity::note:
            return "note";
    }
    return "error";
}

// `line` is the line number in the file itself (blank lines counted) and `column` the 1-based
// byte column of the token concerned; both are 0 for a finding about the whole file that has
// no place in it (a file that cannot be read). `note`, when not empty, says what was
// probably meant. `code` names the kind of finding; the README lists every code.
struct Diagnostic {
    std::string file;
    int line = 0;
    int column = 0;
    Severity severity = Severity::warning;
    std::string code;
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
    out << severityName(diagnostic.severity) << ": " << diagnostic.message << " [" << diagnostic.code << "]\n";
    if (!diagnostic.note.empty()) {
        place();
        out << "note: " << diagnostic.note << '\n';
    }
    out.flush();
}

}  // namespace tempora
