// Fuzz target: the console dialogue on arbitrary standard input, in a folder of its own that
// holds the default instance and a few small descriptions (a.txt, b.txt, c.txt).
//
// An input naming a path with a '/' is passed over: such a name could reach files outside the
// folder (a device that never ends, say) whose content is no part of the input. Since the
// target changes into its folder at start, relative corpus, input and artifact paths on its
// command line are made absolute first.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "Console.h"
#include "tempora/simulation/RandomSource.h"

namespace {

std::filesystem::path& folder() {
    static std::filesystem::path path;
    return path;
}

void removeFolder() {
    std::error_code error;
    if (!folder().empty()) {
        std::filesystem::remove_all(folder(), error);
    }
}

void writeFile(const char* name, const char* text) {
    std::ofstream file(name, std::ios::binary);
    file << text;
}

// Relative paths of the command line, taken from the folder the target was started in.
void makePathsAbsolute(int* argc, char*** argv) {
    static std::vector<std::string> arguments;
    static std::vector<char*> pointers;
    const std::string artifactPrefix = "-artifact_prefix=";
    for (int i = 0; i < *argc; ++i) {
        std::string argument = (*argv)[i];
        std::error_code error;
        if (i > 0 && !argument.empty() && argument[0] != '-') {
            argument = std::filesystem::absolute(argument, error).string();
        } else if (argument.rfind(artifactPrefix, 0) == 0 && argument.size() > artifactPrefix.size() &&
                   argument[artifactPrefix.size()] != '/') {
            argument =
                artifactPrefix + std::filesystem::absolute(argument.substr(artifactPrefix.size()), error).string();
        }
        arguments.push_back(argument);
    }
    for (std::string& argument : arguments) {
        pointers.push_back(argument.data());
    }
    pointers.push_back(nullptr);
    *argv = pointers.data();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    makePathsAbsolute(argc, argv);
    std::error_code error;
    std::string pattern = (std::filesystem::temp_directory_path(error) / "tempora-fuzz-console-XXXXXX").string();
    if (error || mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0) {
        std::abort();
    }
    folder() = pattern;
    std::atexit(removeFolder);

    writeFile("testInstance.txt",
              "Variables: a, b\n"
              "Initial State: not a\n"
              "Goal: a, not b\n"
              "Event e happens between 0 and 10\n"
              "If not a\n"
              "then a\n");
    // Two events of one chain, a rule that always applies, comments and a numbered name.
    writeFile("a.txt",
              "// a small plant\n"
              "Variables: p, q, r2\n"
              "Initial State: p\n"
              "Goal: q, not p\n"
              "Event first happens between 1 and 5\n"
              "If p\n"
              "then q\n"
              "Event second happens between 5 and 9.5\n"
              "then not p\n"
              "If q and not r2\n"
              "then r2, not p\n");
    // Zero-width intervals: a run gives up when an event can get no time point of its own.
    writeFile("b.txt",
              "Variables: x\n"
              "Goal: x\n"
              "Event one happens between 3 and 3\n"
              "If not x\n"
              "then x\n"
              "Event two happens between 3 and 3\n"
              "If x\n"
              "then not x\n");
    // Missing bounds, a stray period, an unterminated literal and a line of no kind.
    writeFile("c.txt",
              "Variables: m, n.\n"
              "Initial state: m \"open\n"
              "goal: not m\n"
              "event lone\n"
              "if m\n"
              "Then not m\n"
              "whatever 1.2.3 . 5.\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string answers(reinterpret_cast<const char*>(data), size);
    if (answers.find('/') != std::string::npos) {
        return 0;
    }
    std::istringstream in(answers);
    std::ostringstream out;
    tempora::RandomSource random;
    if (tempora::runConsole(in, out, random) != 0) {
        __builtin_trap();  // every way out of the dialogue ends with 0
    }
    return 0;
}
