#pragma once

// How much a finding matters: an error makes an instance or a plan refused or unusable (a
// description's error: what decides results was read otherwise than it is written), a warning
// marks what was passed over or taken by default, a note only informs.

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

}  // namespace tempora
