#pragma once

// Folders of their own for the tests that write files: named after the running test, the
// run's random seed and the process, so that tests running at once never share one.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "tempora/util/FileText.h"

namespace tempora::testing {

// An empty folder under the system's temporary folder, named after `prefix`, the test run's
// random seed and the running test; what an earlier run left there is removed first. It is
// kept after the test, for a look at what a failing test wrote.
inline std::filesystem::path freshTestFolder(const std::string& prefix) {
    const ::testing::UnitTest* unitTest = ::testing::UnitTest::GetInstance();
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        (prefix + "-" + std::to_string(::getpid()) + "-" + std::to_string(unitTest->random_seed()) + "-" +
         unitTest->current_test_info()->name());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

// A fresh test folder that is removed again when the test is done with it.
class TemporaryFolder {
public:
    TemporaryFolder() : path(freshTestFolder("tempora-test")) {}
    ~TemporaryFolder() {
        std::error_code error;
        std::filesystem::remove_all(path, error);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path path;
};

// The whole text of a file a test wrote or had written; a file that cannot be read fails the
// test and reads as "".
inline std::string fileContent(const std::filesystem::path& path) {
    const std::optional<std::string> text = readWholeFile(path);
    if (!text) {
        ADD_FAILURE() << "cannot read " << path;
        return "";
    }
    return *text;
}

}  // namespace tempora::testing
