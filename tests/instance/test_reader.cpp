/*
 * Writes files with exact bytes and checks which lines the reader keeps, how it numbers and echoes
 * them, and what it says when a path cannot be read. The fixture gives each test a folder that is
 * removed afterwards. Tests call the file reader, the stream reader or, where echo and failure
 * message must be told apart, a full load.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TestFolder.h"
#include "tempora/instance/TemporalInstance.h"

using namespace tempora;
namespace fs = std::filesystem;

namespace {

// A fresh folder of its own for the files of one test.
class ReaderTest : public ::testing::Test {
protected:
    void SetUp() override { folder = tempora::testing::freshTestFolder("tempora_reader"); }
    void TearDown() override {
        // The overload that takes an error code reports a failed removal there instead of
        // throwing, so a leftover folder does not fail the test.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    std::string writeFile(const std::string& name, const std::string& bytes) {
        const fs::path path = folder / name;
        // Binary mode keeps the line ends as given, also on Windows. An existing file of the same
        // name is overwritten, and the stream closes on return, so the bytes are on file before
        // the caller reads them.
        std::ofstream file(path, std::ios::binary);
        file << bytes;
        return path.string();
    }

    fs::path folder;
    TemporalInstance instance;
};

}  // namespace

TEST_F(ReaderTest, KeptLinesAndTheirEcho) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> lines;
        std::string echo;
    };
    // The number in the echo counts kept lines, not lines of the file. A carriage return before
    // the line end is removed first, so "\r\n" alone counts as empty and is skipped, while a line
    // of blanks is not.
    const Case cases[] = {
        {"empty file", "", {}, ""},
        {"empty lines only", "\n\n\n", {}, ""},
        {"empty lines are skipped and not numbered", "a\n\nb\n", {"a", "b"}, "Line[0] read:\ta\nLine[1] read:\tb\n"},
        {"a line of blanks is kept", "   \n", {"   "}, "Line[0] read:\t   \n"},
        {"blanks and tabs only", "\t \t\n", {"\t \t"}, "Line[0] read:\t\t \t\n"},
        {"CRLF line ends", "a\r\n\r\nb\r\n", {"a", "b"}, "Line[0] read:\ta\nLine[1] read:\tb\n"},
        {"no line end after the last line", "a\nb", {"a", "b"}, "Line[0] read:\ta\nLine[1] read:\tb\n"},
        {"carriage return on an unterminated last line", "a\r", {"a"}, "Line[0] read:\ta\n"},
        {"NUL bytes stay in the line",
         std::string("a\0b\n", 4),
         {std::string("a\0b", 3)},
         std::string("Line[0] read:\ta\0b\n", 18)},
    };
    for (const Case& c : cases) {
        const std::string path = writeFile("description.txt", c.bytes);
        // Starts with an entry to show that a successful read replaces the list rather than adding
        // to it.
        std::vector<std::string> lines = {"left over"};
        std::ostringstream out;
        EXPECT_TRUE(instance.readDescriptionFile(path.c_str(), lines, out)) << c.what;
        EXPECT_EQ(lines, c.lines) << c.what;
        EXPECT_EQ(out.str(), c.echo) << c.what;
    }
}

TEST_F(ReaderTest, UnreadablePathsGiveTheFailureLine) {
    const std::string missing = (folder / "no such file.txt").string();
    const std::string directory = folder.string();
    for (const std::string& path : {missing, directory}) {
        // A failed read must leave the caller's list as it was, unlike a successful one.
        std::vector<std::string> lines = {"kept"};
        std::ostringstream out;
        EXPECT_FALSE(instance.readDescriptionFile(path.c_str(), lines, out)) << path;
        EXPECT_EQ(out.str(), "\nCannot open this file!\n") << path;
        EXPECT_EQ(lines, std::vector<std::string>{"kept"}) << path;
    }
}

TEST_F(ReaderTest, SplitStreamsSeparateEchoFromFailure) {
    const std::string path = writeFile("two.txt", "x\ny\n");
    std::ostringstream echo;
    std::ostringstream diagnostics;
    EXPECT_TRUE(instance.load(LoadSource::file(path), {.streams = LoadStreams{echo, diagnostics}}).loaded);
    EXPECT_EQ(echo.str(), "Line[0] read:\tx\nLine[1] read:\ty\n");
    EXPECT_EQ(diagnostics.str(), "");

    // Emptied so that the check below sees what the failed load alone echoed, which is nothing.
    echo.str("");
    EXPECT_FALSE(instance.load(LoadSource::file(folder / "gone"), {.streams = LoadStreams{echo, diagnostics}}).loaded);
    EXPECT_EQ(echo.str(), "");
    EXPECT_EQ(diagnostics.str(), "\nCannot open this file!\n");
}

TEST_F(ReaderTest, LongLinesAndManyLines) {
    // A single line of 10 MB has to come back whole, without a length limit or a split.
    const std::string longLine(10 * 1024 * 1024, 'q');
    std::string many;
    for (int i = 0; i < 200000; ++i) {
        many += 'l';
        many += std::to_string(i);
        many += '\n';
    }
    const std::string path = writeFile("big.txt", longLine + "\n" + many);
    std::vector<std::string> lines;
    std::ostringstream out;
    ASSERT_TRUE(instance.readDescriptionFile(path.c_str(), lines, out));
    // One long line and 200000 short ones, so the last index is 200000 and holds l199999.
    ASSERT_EQ(lines.size(), 200001u);
    EXPECT_EQ(lines[0], longLine);
    EXPECT_EQ(lines[200000], "l199999");
}

TEST(ReaderStream, ReadsLikeTheFileReader) {
    TemporalInstance instance;
    // Covers in one text an empty line, blanks before a carriage return, and a last line without
    // an end.
    std::istringstream in("first\n\n  \r\nlast");
    std::vector<std::string> lines = {"old"};
    std::ostringstream echo;
    instance.readDescriptionStream(in, lines, echo);
    EXPECT_EQ(lines, (std::vector<std::string>{"first", "  ", "last"}));
    EXPECT_EQ(echo.str(), "Line[0] read:\tfirst\nLine[1] read:\t  \nLine[2] read:\tlast\n");
}
