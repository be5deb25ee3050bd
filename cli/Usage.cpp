/*
 * Keeps the fixed help texts as string constants, worded and broken into lines exactly as typed
 * here. The include is necessary: the header's extern declarations give these namespace-scope
 * constants external linkage, which const objects otherwise lack.
 */
#include "Usage.h"

namespace tempora::cli {

const char* const PROGRAM_DESCRIPTION =
    "Every report of tempora, and its planner, from a shell: tempora-cli COMMAND [OPTIONS] FILE.\n"
    "Standard output holds only the report; every message goes to standard error.\n"
    "tempora-cli COMMAND --help lists the options of a command.";

// The pieces join without a separator, so each line but the last carries its own line break.
const char* const EXIT_CODES =
    "Exit codes: 0 done (plan: solution found), 1 no solution (plan, timeline --timed) or below P\n"
    "(simulate --threshold), 2 usage error, unreadable file, refused instance, a run that could not\n"
    "run or unwritable output, 3 stopped at the node or state limit (plan, probability, timeline\n"
    "--timed) or undecided (simulate --threshold), 130 stopped by Ctrl-C (plan, probability,\n"
    "simulate --summary and --curve); check: 0 clean, 1 warnings only, 2 errors or an unreadable\n"
    "file; validate: 0 valid (warnings allowed), 1 invalid, 2 unreadable or not a plan.";

}  // namespace tempora::cli
