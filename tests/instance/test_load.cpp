// The one load entry, TemporalInstance::load: a file, a text or a stream, with and without
// records, and the console's readInstance beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "TestFolder.h"
#include "tempora/instance/TemporalInstance.h"
#include "tempora/util/Output.h"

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

// Names of thousands of events, a few used twice: each second use names the line of the
// first, early and late in the file alike.
TEST(LoadFindingsOfManyEvents, DuplicateNamesNameTheirFirstLine) {
    std::string text = "Variables: a\nGoal: a\n";
    int line = 2;
    std::vector<std::string> expected;
    auto event = [&](const std::string& name) {
        text += "Event " + name + " happens between 1 and 2\nthen a\n";
        line += 2;
        return line - 1;
    };
    auto named = [](int i) {
        std::string name = "e";
        name += std::to_string(i);
        return name;
    };
    std::vector<int> lineOf;
    for (int i = 0; i < 20000; ++i)
        lineOf.push_back(event(named(i)));
    for (const int i : {0, 17, 4095, 19999}) {
        const int again = event(named(i));
        expected.push_back(std::to_string(again) + ": event name e" + std::to_string(i) + " was used on line " +
                           std::to_string(lineOf[static_cast<std::size_t>(i)]) + " already");
    }
    TemporalInstance instance;
    const LoadResult result = instance.load(LoadSource::text(text), {.collectDiagnostics = true});
    std::vector<std::string> duplicates;
    for (const Diagnostic& d : result.diagnostics)
        if (d.code == DiagnosticCode::duplicate_event)
            duplicates.push_back(std::to_string(d.line) + ": " + d.message);
    EXPECT_EQ(duplicates, expected);
    EXPECT_EQ(instance.vectOfEvents.size(), 20004U);
}

// A stream is read from where it stands to its end, whether it can tell its size or not; a
// stream that is not good gives nothing, as a loop of getline would.
TEST(LoadStream, ReadFromWhereItStandsAndToItsEnd) {
    // A stream buffer that hands out its text in small pieces and cannot seek.
    struct Trickle : std::streambuf {
        explicit Trickle(std::string text) : text(std::move(text)) {}
        int_type underflow() override {
            if (at >= text.size())
                return traits_type::eof();
            const std::size_t piece = std::min<std::size_t>(3, text.size() - at);
            setg(text.data() + at, text.data() + at, text.data() + at + piece);
            at += piece;
            return traits_type::to_int_type(*gptr());
        }
        std::string text;
        std::size_t at = 0;
    };
    std::ostringstream expectedReport;
    TemporalInstance fromText;
    fromText.load(LoadSource::text(description));
    fromText.printInstance(expectedReport);

    Trickle trickle(description);
    std::istream unseekable(&trickle);
    std::string skipped = "Goal: nothing of this is read\n";
    skipped += description;
    std::istringstream seekable(skipped);
    seekable.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    for (std::istream* in : {&unseekable, static_cast<std::istream*>(&seekable)}) {
        TemporalInstance instance;
        std::ostringstream echo;
        EXPECT_TRUE(instance.load(LoadSource::stream(*in), {.streams = LoadStreams{echo, discardStream()}}).loaded);
        std::ostringstream report;
        instance.printInstance(report);
        EXPECT_EQ(report.str(), expectedReport.str());
        EXPECT_EQ(echo.str().rfind("Line[0] read:\tVariables: lamp\n", 0), 0U) << echo.str();
        EXPECT_TRUE(in->eof());
    }

    std::istringstream failed(description);
    failed.setstate(std::ios::failbit);
    TemporalInstance instance;
    std::ostringstream echo;
    EXPECT_TRUE(instance.load(LoadSource::stream(failed), {.streams = LoadStreams{echo, discardStream()}}).loaded);
    EXPECT_EQ(echo.str(), "");
    EXPECT_TRUE(instance.vectOfEvents.empty());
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
