#pragma once

// What the in-process tests of tempora-cli share: running it on a list of words, a folder of
// their own for the files they write (testing::freshTestFolder), and the lines of its output.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "Cli.h"
#include "Examples.h"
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

// The fixture of the tests that run tempora-cli on files of their own: a fresh folder named
// after `prefix` and the test, removed when the test is done, and what the last run printed.
class CliFolderTest : public ::testing::Test {
protected:
    explicit CliFolderTest(const std::string& prefix) : folder(freshTestFolder(prefix)) {}
    ~CliFolderTest() override {
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }

    // Runs tempora-cli on `args` into `out` and `err`, emptied first.
    int run(std::vector<std::string> args) {
        out.str("");
        err.str("");
        return runCliOn(std::move(args), out, err);
    }

    // Writes `text` to the file `name` of the folder and returns the file's path.
    std::string write(const std::string& name, const std::string& text) const {
        const std::string path = (folder / name).string();
        std::ofstream(path) << text;
        return path;
    }

    const std::filesystem::path folder;
    std::ostringstream out, err;
};

// The path of examples/NAME, as a word of a command line.
inline std::string exampleFile(const std::string& name) { return testing::examplePath(name).string(); }

// The lines of a text, without their line ends.
inline std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

}  // namespace tempora::test
