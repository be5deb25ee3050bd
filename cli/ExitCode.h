#pragma once

// The exit codes of tempora-cli.

namespace tempora::cli {

enum class ExitCode : int {
    done = 0,             // the report was written (plan: a solution was found)
    not_found = 1,        // plan: the search ended without a solution
    findings = 1,         // check: warnings, and no error
    below_threshold = 1,  // simulate --threshold: the probability is below the threshold
    failure = 2,          // usage error, unreadable file, refused instance or unwritable output;
                          // check: an error
    limit_reached = 3,    // plan: the search stopped at its node limit before it could decide;
                          // simulate --threshold: the test did not decide within --runs
    interrupted = 130,    // Ctrl-C (SIGINT) stopped long work: plan and probability say how far
                          // they got, simulate --summary prints the counts of the first runs
};

constexpr int toInt(ExitCode code) { return static_cast<int>(code); }

}  // namespace tempora::cli
