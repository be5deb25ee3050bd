#pragma once

// The texts of tempora-cli's help that the option parser does not make from the options.

namespace tempora::cli {

// What the program does: the first lines of its help.
extern const char* const PROGRAM_DESCRIPTION;

// The exit codes: the last lines of every help.
extern const char* const EXIT_CODES;

}  // namespace tempora::cli
