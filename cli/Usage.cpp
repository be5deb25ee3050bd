#include "Usage.h"

namespace tempora::cli {

const char* const PROGRAM_DESCRIPTION =
    "Every report of tempora, and its planner, from a shell: tempora-cli COMMAND [OPTIONS] FILE.\n"
    "Standard output holds only the report; every message goes to standard error.\n"
    "tempora-cli COMMAND --help lists the options of a command.";

const char* const EXIT_CODES =
    "Exit codes: 0 done (plan: solution found), 1 plan found no solution,\n"
    "2 usage error, unreadable file, refused instance or unwritable output, 3 plan stopped at its\n"
    "node limit; check: 0 clean, 1 warnings only, 2 errors or an unreadable file;\n"
    "validate: 0 valid (warnings allowed), 1 invalid, 2 unreadable or not a plan.";

}  // namespace tempora::cli
