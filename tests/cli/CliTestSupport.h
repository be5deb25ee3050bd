#pragma once

// What the in-process tests of tempora-cli share: running it on a list of words, and a folder
// of their own for the files they write (testing::freshTestFolder).

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Cli.h"
#include "TestFolder.h"

namespace tempora::test {

// Runs tempora-cli on `args`, the words after the program's name, writing to `out` and `err`.
inline int runCliOn(std::vector<std::string> args, std::ostream& out, std::ostream& err) {
    args.insert(args.begin(), "tempora-cli");
    std::vector<const char*> argv;
    argv.reserve(args.size());
    for (const std::string& a : args) {
        argv.push_back(a.c_str());
    }
    return runCli(static_cast<int>(argv.size()), argv.data(), out, err);
}

// What one run of tempora-cli ended with and printed.
struct CliOutcome {
    int exitCode = 0;
    std::string out;
    std::string err;
};

inline CliOutcome runCliCapturing(std::vector<std::string> args) {
    std::ostringstream out;
    std::ostringstream err;
    const int code = runCliOn(std::move(args), out, err);
    return CliOutcome{code, out.str(), err.str()};
}

using testing::freshTestFolder;

}  // namespace tempora::test
