#include "Usage.h"

namespace tempora::cli {

namespace {

constexpr const char* USAGE =
    "Usage: tempora-cli COMMAND [OPTIONS] FILE\n"
    "\n"
    "Commands:\n"
    "  show FILE                 print the instance report\n"
    "  lex FILE                  print the lexical report of the file's lines\n"
    "  chains FILE               print the event chains\n"
    "  simulate FILE [--scale N] [--runs K] [--seed S] [--summary]\n"
    "                            run K random simulations (defaults: scale 10, runs 1, seed 1);\n"
    "                            --summary prints only how often the goal was accomplished\n"
    "  plan FILE [--write | --output F]\n"
    "                            search for a plan and print the solution; --write also writes\n"
    "                            it beside FILE under the derived solution file name, --output F\n"
    "                            writes it to F\n"
    "  check FILE... [--werror] [--format text|json] [--quiet]\n"
    "                            report every place the forgiving reader passed over, defaulted,\n"
    "                            dropped or re-read something (FILE:LINE:COLUMN: warning: ...);\n"
    "                            exit 0 clean, 1 warnings only, 2 errors or an unreadable file\n"
    "\n"
    "Options:\n"
    "  --verbose                 echo the lines read on standard error\n"
    "  --help                    print this help\n"
    "  --version                 print the version\n"
    "\n"
    "Exit codes: 0 done (plan: solution found), 1 plan found no solution,\n"
    "2 usage error, unreadable file, refused instance or unwritable output.\n";

}  // namespace

void writeUsage(std::ostream& out) {
    out << USAGE;
    out.flush();
}

}  // namespace tempora::cli
