// The one load entry, TemporalInstance::load: a file, a text or a stream, with and without
// records, and the console's readInstance beside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TestFolder.h"
#include "tempora/instance/TemporalInstance.h"

namespace tempora {
namespace {

namespace fs = std::filesystem;

// Findings at several places, and messages of the scanner (the unknown token) and of the
// parse (the missing bound). The record of the first If line, which no then line follows, is
// made when the second is read, the undeclared name's once the last line is read.
const std::string description =
    "Variables: lamp\n"
    "Goal: lamp\n"
    "\n"
    "If lamp#\n"
    "If zz\n"
    "Event e happens at 3\n"
    "then lamp\n";

struct Outcome {
    LoadResult result;
    std::string echo;
    std::string messages;
    std::string report;
};

Outcome loadWith(const LoadSource& source, bool collect) {
    Outcome outcome;
    TemporalInstance instance;
    std::ostringstream echo;
    std::ostringstream messages;
    outcome.result = instance.load(source, {.streams = LoadStreams{echo, messages}, .collectDiagnostics = collect});
    outcome.echo = echo.str();
    outcome.messages = messages.str();
    std::ostringstream report;
    instance.printInstance(report);
    outcome.report = report.str();
    return outcome;
}

std::string placesOf(const std::vector<Diagnostic>& records) {
    std::string text;
    for (const Diagnostic& d : records) {
        text += d.file + ":" + std::to_string(d.line) + ":" + std::to_string(d.column) + " " +
                std::string(codeText(d.code)) + "\n";
    }
    return text;
}

class LoadEntry : public ::testing::Test {
protected:
    void SetUp() override {
        file = (folder.path / "lamp.txt").string();
        std::ofstream(file, std::ios::binary) << description;
    }

    testing::TemporaryFolder folder;
    std::string file;
};

TEST_F(LoadEntry, FileTextAndStreamLoadAlike) {
    std::istringstream in(description);
    const Outcome fromFile = loadWith(LoadSource::file(file), true);
    const Outcome fromText = loadWith(LoadSource::text(description), true);
    const Outcome fromStream = loadWith(LoadSource::stream(in), true);
    for (const Outcome* other : {&fromText, &fromStream}) {
        EXPECT_TRUE(other->result.loaded);
        EXPECT_EQ(other->echo, fromFile.echo);
        EXPECT_EQ(other->messages, fromFile.messages);
        EXPECT_EQ(other->report, fromFile.report);
    }
    EXPECT_TRUE(fromFile.result.loaded);
    EXPECT_EQ(fromFile.messages,
              "\n[#]\n"
              "Event e missing the second time interval information!!\n");

    // Records in the order of their places (two at one place in the order they were made),
    // those of the file with its name, the others with none.
    auto places = [](const std::string& name) {
        return name + ":4:1 if-without-then\n" + name + ":4:8 unknown-token\n" + name + ":5:4 undeclared\n" + name +
               ":6:17 ignored-word\n" + name + ":6:20 missing-bound\n" + name + ":6:20 bad-interval\n";
    };
    EXPECT_EQ(placesOf(fromFile.result.diagnostics), places(file));
    EXPECT_EQ(placesOf(fromText.result.diagnostics), places(""));
    EXPECT_EQ(placesOf(fromStream.result.diagnostics), places(""));
}

TEST_F(LoadEntry, RecordsOnlyWhenAskedAndTheLoadIsTheSame) {
    for (const LoadSource& source : {LoadSource::file(file), LoadSource::text(description)}) {
        const Outcome plain = loadWith(source, false);
        const Outcome collecting = loadWith(source, true);
        EXPECT_TRUE(plain.result.loaded);
        EXPECT_TRUE(plain.result.diagnostics.empty());
        EXPECT_FALSE(collecting.result.diagnostics.empty());
        EXPECT_EQ(plain.echo, collecting.echo);
        EXPECT_EQ(plain.messages, collecting.messages);
        EXPECT_EQ(plain.report, collecting.report);
    }
}

TEST_F(LoadEntry, UnreadableFileLeavesTheInstanceAndSaysSoOnce) {
    for (const fs::path& path : {folder.path / "no such file.txt", folder.path}) {
        for (const bool collect : {false, true}) {
            TemporalInstance instance;
            ASSERT_TRUE(instance.load(LoadSource::file(file)).loaded);
            std::ostringstream before;
            instance.printInstance(before);

            std::ostringstream echo;
            std::ostringstream messages;
            const LoadResult result = instance.load(
                LoadSource::file(path), {.streams = LoadStreams{echo, messages}, .collectDiagnostics = collect});
            EXPECT_FALSE(result.loaded) << path;
            EXPECT_EQ(echo.str(), "") << path;
            EXPECT_EQ(messages.str(), "\nCannot open this file!\n") << path;
            std::ostringstream after;
            instance.printInstance(after);
            EXPECT_EQ(after.str(), before.str()) << path;
            if (collect) {
                ASSERT_EQ(result.diagnostics.size(), 1U) << path;
                std::ostringstream printed;
                printDiagnostic(result.diagnostics[0], printed);
                EXPECT_EQ(printed.str(), path.string() + ": error: cannot read this file [unreadable]\n");
            } else {
                EXPECT_TRUE(result.diagnostics.empty()) << path;
            }
        }
    }
}

TEST_F(LoadEntry, DefaultOptionsSayNothing) {
    TemporalInstance instance;
    const LoadResult result = instance.load(LoadSource::text(description));
    EXPECT_TRUE(result.loaded);
    EXPECT_TRUE(result.diagnostics.empty());
    EXPECT_EQ(instance.vectOfEvents.size(), 1U);
}

// The console's load writes the echo and every message to one stream, as load does with one
// stream for both.
TEST_F(LoadEntry, ConsoleLoadIsTheLoadOnOneStream) {
    TemporalInstance console;
    std::ostringstream consoleOut;
    ASSERT_TRUE(console.readInstance(file.c_str(), consoleOut));
    TemporalInstance loaded;
    std::ostringstream out;
    ASSERT_TRUE(loaded.load(LoadSource::file(file), {.streams = LoadStreams{out, out}}).loaded);
    EXPECT_EQ(consoleOut.str(), out.str());

    std::ostringstream failure;
    EXPECT_FALSE(console.readInstance(nullptr, failure));
    EXPECT_EQ(failure.str(), "\nCannot open this file!\n");
}

}  // namespace
}  // namespace tempora
