// Messages of tempora-cli carry bytes of the user's files and arguments: none reaches the
// terminal as a control byte or as a byte outside well-formed UTF-8.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CliTestSupport.h"
#include "TerminalSafe.h"

namespace tempora::cli {
namespace {

TEST(TerminalSafe, EscapesControlsAndBrokenUtf8KeepsTextLineEndsAndTabs) {
    struct Case {
        std::string raw;
        std::string safe;
    };
    const std::vector<Case> cases = {
        {"plain text\tand a tab\n", "plain text\tand a tab\n"},
        {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
        {std::string("nul \0 bell \a del \x7f cr \r", 23), "nul \\x00 bell \\x07 del \\x7f cr \\x0d"},
        // Well-formed UTF-8 of two, three and four bytes passes.
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
        // C1 controls (the CSI U+009B) are escaped byte by byte, as are stray, overlong,
        // surrogate, beyond-U+10FFFF and cut sequences.
        {"\xc2\x9b"
         "2J",
         "\\xc2\\x9b2J"},
        {"\x80 \xc0\xaf \xed\xa0\x80 \xf4\x90\x80\x80", "\\x80 \\xc0\\xaf \\xed\\xa0\\x80 \\xf4\\x90\\x80\\x80"},
        {"cut \xe2\x82", "cut \\xe2\\x82"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(terminalSafe(c.raw), c.safe) << c.safe;
    }
}

class TerminalSafeMessages : public test::CliFolderTest {
protected:
    TerminalSafeMessages() : CliFolderTest("tempora-terminal-safe") {}
};

TEST_F(TerminalSafeMessages, FileNamesAndEchoedLinesReachStandardErrorEscaped) {
    EXPECT_EQ(run({"show", (folder / "\x1b]0;title\x07.txt").string()}), 2);
    EXPECT_NE(err.str().find("\\x1b]0;title\\x07.txt"), std::string::npos) << err.str();
    EXPECT_EQ(err.str().find('\x1b'), std::string::npos);

    const std::string file =
        write("lamp.txt", "Variables: lamp\xff\nGoal: lamp\nEvent \x1b[2J happens between 1 and 2\nthen lamp\n");
    run({"--verbose", "show", file});
    EXPECT_NE(err.str().find("Event \\x1b[2J happens"), std::string::npos) << err.str();
    EXPECT_EQ(err.str().find('\x1b'), std::string::npos);
    EXPECT_EQ(err.str().find('\xff'), std::string::npos);
}

}  // namespace
}  // namespace tempora::cli
