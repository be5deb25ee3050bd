#pragma once

// tempora-cli check FILE...: loads each file as every other command does and prints what the
// loader found, one diagnostic a line ("FILE:LINE:COLUMN: warning: MESSAGE [CODE]").

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "ExitCode.h"

namespace tempora::cli {

struct CheckOptions {
    enum class Format { text, json };

    std::vector<std::string> files;
    bool werror = false;   // warnings count as errors
    bool quiet = false;    // print only the count
    bool verbose = false;  // echo the lines read, and the loader's own messages, on `err`
    Format format = Format::text;
};

// Reads the arguments after "check" into `options`; a usage error is returned as its text.
std::optional<std::string> parseCheckArguments(const std::vector<std::string_view>& arguments, CheckOptions& options);

// Exit codes: done (0) when nothing was found, findings (1) when only warnings, failure (2)
// on an error or an unreadable file. The diagnostics go to `out`; `err` gets only what
// --verbose asks for.
ExitCode runCheck(const CheckOptions& options, std::ostream& out, std::ostream& err);

}  // namespace tempora::cli
