// Token categories, the line scanner and the lexical report.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "tempora/lexer/LexScanner.h"
#include "tempora/util/Output.h"

namespace tempora {
namespace {

// Returns the tokens by value from a new scanner and an empty vector, so no case can pass or fail
// through what an earlier one left behind.
TokenVector tokensOf(const std::string& line) {
    TokenVector tokens;
    LexScanner().tokenize(line, tokens);
    return tokens;
}

// Fixes where one token ends and the next begins. Letters, digits and periods run together, so
// 3.5e2 and a.b.c stay whole, while a sign stands alone even before a digit: -5 gives two tokens.
TEST(LineScannerTest, TokenTable) {
    struct Case {
        std::string line;
        TokenVector tokens;
    };
    // A byte of no class ends the word before it and starts a token that runs on over the letters
    // after it: x_y gives x and _y, and #tag stays whole. Inside a literal, spaces are kept and a
    // tab becomes one space. A closing quote that the line lacks is added, so a single quote at
    // the end of a word yields the empty literal of two quotes.
    const Case cases[] = {
        {"Variables: a, b, c", {"Variables", ":", "a", ",", "b", ",", "c"}},
        {"Initial State: a, not b", {"Initial", "State", ":", "a", ",", "not", "b"}},
        {"Event e1 happens between 2 and 7.5", {"Event", "e1", "happens", "between", "2", "and", "7.5"}},
        {"x>=3", {"x", ">=", "3"}},
        {"a==b", {"a", "==", "b"}},
        {"a != b", {"a", "!", "=", "b"}},
        {"-5", {"-", "5"}},
        {"3.5e2", {"3.5e2"}},
        {"x_y", {"x", "_y"}},
        {"(a,b)", {"(", "a", ",", "b", ")"}},
        {"// note", {"//", "note"}},
        {"a&&b||c", {"a", "&&", "b", "||", "c"}},
        {"p<=q<r>s", {"p", "<=", "q", "<", "r", ">", "s"}},
        {"x=y/z", {"x", "=", "y", "/", "z"}},
        {"{a;b*c+d}", {"{", "a", ";", "b", "*", "c", "+", "d", "}"}},
        {" \t \v\f\r ", {}},
        {"", {}},
        {"a\tb", {"a", "b"}},
        {"#tag x", {"#tag", "x"}},
        {"say \"hello  big\tworld\" now", {"say", "\"hello  big world\"", "now"}},
        {"x\"in\"y", {"x", "\"in\"", "y"}},
        {"say \"hello", {"say", "\"hello\""}},
        {"end\"", {"end", "\"\""}},
        {"\"\"", {"\"\""}},
        {"caf\xC3\xA9 x", {"caf", "\xC3\xA9", "x"}},  // bytes above 127 belong to no class
        {"a.b.c 5. .5", {"a.b.c", "5.", ".5"}},
        {"a&b|c", {"a", "&", "b", "|", "c"}},
        {"a\xA0"
         "b",
         {"a",
          "\xA0"
          "b"}},  // a byte above 127 is no white space either
        {"\"a\"\"b\"", {"\"a\"", "\"b\""}},
        {"say \"hi  ", {"say", "\"hi  \""}},
        {"#\"a b\"", {"#\"a", "b\""}},  // a quote inside a token does not start a literal
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tokensOf(c.line), c.tokens) << "line: " << c.line;
    }
}

// Columns count bytes from 1, with a tab as one column. In "Goal: lamp // must" the colon is byte
// 5, lamp starts at 7, the comment sign at 12 and must at 15.
TEST(LineScannerTest, ColumnsPointAtEachTokenInTheOriginalLine) {
    struct Case {
        std::string line;
        ColumnVector columns;
    };
    // The columns belong to the line as given, not to its rewritten form: the literal in the
    // "hello  big" line starts at its opening quote in column 5, and now is found at 24 behind it.
    // An accented letter of two bytes takes two columns, which puts x at 7 in the line with caf.
    const Case cases[] = {
        {"Goal: lamp // must", {1, 5, 7, 12, 15}},
        {"\tEvent\te  happens between -1 and 2", {2, 8, 11, 19, 27, 28, 30, 34}},
        {"a&&b||c", {1, 2, 4, 5, 7}},
        {"x>=3 p<q", {1, 2, 4, 6, 7, 8}},
        {"say \"hello  big\tworld\" now", {1, 5, 24}},
        {"say \"hi  ", {1, 5}},
        {"x\"in\"y", {1, 2, 6}},
        {"#\"a b\"", {1, 5}},
        {"#\"a b ", {1, 5, 6}},  // the closing quote the line lacks is a token of its own
        {"lamp. on.", {1, 7}},
        {"caf\xC3\xA9 x", {1, 4, 7}},
        {"  ", {}},
        {std::string("ab\0cd", 5), {1}},
    };
    for (const Case& c : cases) {
        TokenVector tokens;
        // The 99 is a leftover that tokenize must remove; a version that appended, or that
        // returned early on the blank line, would leave it in the result.
        ColumnVector columns = {99};
        LexScanner().tokenize(c.line, tokens, columns);
        // Asking for columns must not change how the line is split, so the tokens are held against
        // those of the call without columns.
        EXPECT_EQ(tokens, tokensOf(c.line)) << "line: " << c.line;
        EXPECT_EQ(columns, c.columns) << "line: " << c.line;
    }
}

// Runs the two forms of scanLines over the same lines. The form with columns must agree with the
// plain one in tokens, categories and messages.
TEST(ScanLinesTest, ColumnsBesideTheTokensOfEveryLine) {
    const std::vector<std::string> lines = {"Goal: a b#", "", "  If x"};
    std::vector<TokenVector> tokenVectors, plainTokens;
    std::vector<CategoryVector> categoryVectors, plainCategories;
    std::vector<ColumnVector> columnVectors;
    std::ostringstream out, plainOut;
    LexScanner().scanLines(lines, tokenVectors, categoryVectors, columnVectors, out);
    LexScanner().scanLines(lines, plainTokens, plainCategories, plainOut);
    EXPECT_EQ(tokenVectors, plainTokens);
    EXPECT_EQ(categoryVectors, plainCategories);
    EXPECT_EQ(out.str(), plainOut.str());
    // The # right after b ends that word, so the two stand at 9 and 10. The empty line keeps an
    // empty entry, which is what lets an index into the result serve as a line index, and the two
    // leading spaces of the last line put If at 3.
    EXPECT_EQ(columnVectors, (std::vector<ColumnVector>{{1, 5, 7, 9, 10}, {}, {3, 6}}));
}

// One ScannedTokens for line after line, as the loader scans: every line gets its own tokens,
// categories and columns, whatever the lines before it left in the buffers (longer lines,
// longer tokens, more tokens), and the scanner's messages of each line.
TEST(ScanLineTest, ReusedBuffersGiveEveryLineItsOwnScan) {
    const std::vector<std::string> lines = {
        "Event averyveryverylongname happens between 1.25 and 2 // and more words after it",
        "If a",
        "",
        "x\"in\"y #tag",
        "say \"hello  big\tworld\" now",
        std::string("ab\0cd ef", 9),
        "then b, not c",
        "  \t ",
        "Goal: a b#",
    };
    const LexScanner scanner;
    // Declared outside both loops on purpose: a fresh object for each line would hide anything
    // that scanLine fails to reset.
    ScannedTokens scan;
    // Two directions give each line a different predecessor: "If a" comes after the long first
    // line in one pass and after the empty line in the other.
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t k = 0; k < lines.size(); ++k) {
            // The second pass takes the lines from the last to the first.
            const std::string& line = lines[pass == 0 ? k : lines.size() - 1 - k];
            // The expected values come from tokenize and categorize called one after the other on
            // new containers, the two steps that scanLine does in one call.
            TokenVector tokens;
            ColumnVector columns;
            CategoryVector categories;
            std::ostringstream expectedOut;
            scanner.tokenize(line, tokens, columns);
            scanner.categorize(tokens, categories, expectedOut);

            std::ostringstream out;
            scanner.scanLine(line, scan, true, out);
            EXPECT_EQ(scan.tokens, tokens) << line;
            EXPECT_EQ(scan.columns, columns) << line;
            EXPECT_EQ(scan.categories, categories) << line;
            EXPECT_EQ(out.str(), expectedOut.str()) << line;

            // With false as its third argument scanLine must empty the columns, not just leave
            // them alone; the planted 99 tells the two apart.
            scan.columns = {99};
            scanner.scanLine(line, scan, false, discardStream());
            EXPECT_EQ(scan.tokens, tokens) << line;
            EXPECT_TRUE(scan.columns.empty()) << line;
        }
    }
}

// A line without a double quote takes its tokens straight from the rewrite; a line with one
// splits the rewritten buffer. Both must give the same tokens and columns: on generated lines
// of words, signs, white space and other bytes, the tokens of a line are those of the split
// (tokenize of a C string), and its columns those of the same line with a literal after it,
// which goes the way of the split.
TEST(ScanLineTest, LinesWithoutQuotesScanAsTheSplitOfTheRewrite) {
    // The double quote is left out because these lines must take the way without quotes, and NUL
    // because it would end the line early.
    const std::string alphabet = std::string("aZq09._ \t\v=<>/&|!,:;+-*(){}#?\x80\xff") + '\r';
    // The seed is fixed, and the numbers are reduced with % instead of a library distribution,
    // whose results may differ between standard libraries. A failing line therefore comes up again
    // on the next run.
    std::mt19937 random(11);
    const LexScanner scanner;
    ScannedTokens scan;
    ScannedTokens quoted;
    for (int n = 0; n < 20000; ++n) {
        std::string line;
        // Lengths run from 0 to 23, so empty lines are among those tried.
        const std::size_t length = random() % 24;
        for (std::size_t k = 0; k < length; ++k) {
            line += alphabet[random() % alphabet.size()];
        }
        TokenVector split;
        scanner.tokenize(line.c_str(), split);
        scanner.scanLine(line, scan, true, discardStream());
        // An ASSERT ends the test at the first line that differs, instead of repeating the failure
        // for thousands of others.
        ASSERT_EQ(scan.tokens, split) << line;
        // The space before the quote is needed: straight after a token such as # the quote would
        // join that token and start no literal. As both characters go at the end, the columns of
        // the line itself do not move.
        scanner.scanLine(line + " \"", quoted, true, discardStream());
        ASSERT_EQ(quoted.tokens.back(), "\"\"") << line;
        // Drops the column of the added literal, which the line above has shown to be the last
        // token, so that what remains can be compared with the unquoted scan.
        quoted.columns.pop_back();
        ASSERT_EQ(scan.columns, quoted.columns) << line;
    }
}

// A std::string can carry a NUL inside it, and the scanner stops there as it would for a C string:
// of the five bytes only ab is read, both by tokenize and by scanLines.
TEST(LineScannerTest, LineEndsAtFirstNul) {
    const std::string line("ab\0cd", 5);
    EXPECT_EQ(tokensOf(line), (TokenVector{"ab"}));
    std::vector<TokenVector> tokenVectors;
    std::vector<CategoryVector> categoryVectors;
    std::ostringstream out;
    LexScanner().scanLines({line}, tokenVectors, categoryVectors, out);
    EXPECT_EQ(tokenVectors, (std::vector<TokenVector>{{"ab"}}));
    EXPECT_EQ(categoryVectors, (std::vector<CategoryVector>{{ID_NAME}}));
    // A null pointer counts as a line without tokens, and the stale entry must be gone as it would
    // be after an empty line.
    TokenVector tokens = {"stale"};
    LexScanner().tokenize(static_cast<const char*>(nullptr), tokens);
    EXPECT_TRUE(tokens.empty());
}

// Each round adds a word and a comma, two tokens, so 100000 rounds give 200000. Word number i has
// index 2 * i, which puts w99999 at 199998, with its comma last.
TEST(LineScannerTest, LongLineIsScannedWhole) {
    std::string line;
    for (int i = 0; i < 100000; ++i) {
        line += 'w';
        line += std::to_string(i);
        line += ", ";
    }
    TokenVector tokens = tokensOf(line);
    ASSERT_EQ(tokens.size(), 200000u);
    EXPECT_EQ(tokens[199998], "w99999");
}

// categorize judges each token as it is given, so the table can also hold strings that tokenize
// would have split, such as x_y, != and -4.
TEST(CategorizeTest, CategoryTable) {
    struct Case {
        std::string token;
        TokenCategory category;
    };
    // Keywords are matched with their case: If and then are keywords, if and Then are names. A
    // name is a letter followed by letters or digits, so x1 is one and 1x, _x and a. are not. A
    // number may have one period at either end or inside, as in 5. and .5, but 1.2.3 and 1e5 fail,
    // and a period alone is PERIOD. A string literal needs both its quotes.
    const Case cases[] = {
        {"not", KEYWORD},
        {"Not", ID_NAME},
        {"If", KEYWORD},
        {"if", ID_NAME},
        {"then", KEYWORD},
        {"Then", ID_NAME},
        {"The", KEYWORD},
        {"Goal", ID_NAME},
        {"x1", ID_NAME},
        {"1x", UNKNOWN},
        {"_x", UNKNOWN},
        {"x_y", UNKNOWN},
        {"a.", UNKNOWN},
        {"=", ASSIGNEMT_OP},
        {"==", RELATIONAL_OP},
        {"!", LOGICAL_OP},
        {"&&", LOGICAL_OP},
        {"||", LOGICAL_OP},
        {"!=", UNKNOWN},
        {".", PERIOD},
        {"5.", NUMERICAL_LITERAL},
        {".5", NUMERICAL_LITERAL},
        {"12", NUMERICAL_LITERAL},
        {"3.25", NUMERICAL_LITERAL},
        {"1.2.3", UNKNOWN},
        {"1e5", UNKNOWN},
        {"-4", UNKNOWN},
        {"\"", UNKNOWN},
        {"\"\"", STRING_LITERAL},
        {"\"a b\"", STRING_LITERAL},
        {":", COLON},
        {";", SEMICOLON},
        {",", COMMA},
        {"(", LEFT_PARENTHESIS},
        {")", RIGHT_PARENTHESIS},
        {"{", LEFT_CURLYBRACE},
        {"}", RIGHT_CURLYBRACE},
        {"//", COMMENT},
        {"+", NUMERICAL_OP},
        {"-", NUMERICAL_OP},
        {"*", NUMERICAL_OP},
        {"/", NUMERICAL_OP},
        {">", RELATIONAL_OP},
        {"<", RELATIONAL_OP},
        {">=", RELATIONAL_OP},
        {"<=", RELATIONAL_OP},
        {"", NUMERICAL_LITERAL},
        {"\xC3\xA9", UNKNOWN},
        {"caf\xC3\xA9", UNKNOWN},
    };
    for (const Case& c : cases) {
        CategoryVector categories;
        std::ostringstream out;
        LexScanner().categorize({c.token}, categories, out);
        ASSERT_EQ(categories.size(), 1u);
        EXPECT_EQ(categories[0], c.category) << "token: " << c.token;
        // An unknown token is reported in brackets on a line of its own; for the other categories
        // the stream must stay empty.
        EXPECT_EQ(out.str(), c.category == UNKNOWN ? "\n[" + c.token + "]\n" : "") << "token: " << c.token;
    }
}

TEST(CategorizeTest, EmptiesTheCategoryVectorFirst) {
    CategoryVector categories = {UNKNOWN, UNKNOWN, UNKNOWN};
    std::ostringstream out;
    // With no tokens to label, the three old entries must still go.
    LexScanner().categorize({}, categories, out);
    EXPECT_TRUE(categories.empty());
    LexScanner().categorize({"a", "1x", "?"}, categories, out);
    EXPECT_EQ(categories, (CategoryVector{ID_NAME, UNKNOWN, UNKNOWN}));
    // Every message brings a newline before and after it, so a blank line separates two in a row.
    // The name a adds nothing.
    EXPECT_EQ(out.str(), "\n[1x]\n\n[?]\n");
}

TEST(ScanLinesTest, OneEntryPerLineAlsoForEmptyOnes) {
    // The old entry shows that the results are replaced even when there is no line to scan.
    std::vector<TokenVector> tokenVectors = {{"old"}};
    std::vector<CategoryVector> categoryVectors;
    std::ostringstream out;
    LexScanner().scanLines({}, tokenVectors, categoryVectors, out);
    EXPECT_TRUE(tokenVectors.empty());
    EXPECT_TRUE(categoryVectors.empty());

    LexScanner().scanLines({"Goal: x", "   ", "x_y 7"}, tokenVectors, categoryVectors, out);
    // Stops here if an entry is missing, since the checks below index the vectors.
    ASSERT_EQ(tokenVectors.size(), 3u);
    ASSERT_EQ(categoryVectors.size(), 3u);
    EXPECT_EQ(tokenVectors[0], (TokenVector{"Goal", ":", "x"}));
    EXPECT_EQ(categoryVectors[0], (CategoryVector{ID_NAME, COLON, ID_NAME}));
    EXPECT_TRUE(tokenVectors[1].empty());
    EXPECT_TRUE(categoryVectors[1].empty());
    EXPECT_EQ(categoryVectors[2], (CategoryVector{ID_NAME, UNKNOWN, NUMERICAL_LITERAL}));
    // The stream served both calls, yet it holds one message: that of _y, which the third line
    // yields beside x and 7.
    EXPECT_EQ(out.str(), "\n[_y]\n");
}

TEST(LexicalReportTest, Layout) {
    std::vector<TokenVector> tokenVectors;
    std::vector<CategoryVector> categoryVectors;
    std::ostringstream sink;
    // The message about the unknown ? goes to a separate stream, so that out holds the report
    // alone.
    LexScanner().scanLines({"a && b", " ", "x = \"s t\" ?"}, tokenVectors, categoryVectors, sink);
    std::ostringstream out;
    LexScanner().printLexicalInfo(tokenVectors, categoryVectors, out);
    // In each heading the number after "of" is the token count and the one after "Lines" is the
    // line index from 0. The blank line still gets its heading, with a count of 0, and a literal
    // is listed as one token with its quotes.
    EXPECT_EQ(out.str(),
              "\n***************** Lexical Info of3 Lines0 ***************** \n"
              "Token[0]:a\t\tID_NAME\n"
              "Token[1]:&&\t\tRELATIONAL_OP\n"
              "Token[2]:b\t\tID_NAME\n"
              "\n***************** Lexical Info of0 Lines1 ***************** \n"
              "\n***************** Lexical Info of4 Lines2 ***************** \n"
              "Token[0]:x\t\tID_NAME\n"
              "Token[1]:=\t\tASSIGNEMT_OP\n"
              "Token[2]:\"s t\"\t\tSTRING_LITERAL\n"
              "Token[3]:?\t\tUNKNOWN\n");
}

TEST(LexicalReportTest, InconsistentInputsAndEmptyInput) {
    std::ostringstream none;
    LexScanner().printLexicalInfo({}, {}, none);
    EXPECT_EQ(none.str(), "");

    std::ostringstream counts;
    // When the two outer vectors differ in length, the message is the whole output and no line is
    // listed.
    LexScanner().printLexicalInfo({{"a"}}, {}, counts);
    EXPECT_EQ(counts.str(), "# of token vectors inconsistent with # of category vectors.\n");

    std::ostringstream lengths;
    LexScanner().printLexicalInfo({{"a"}, {"b", "c"}, {"d"}}, {{ID_NAME}, {ID_NAME}, {ID_NAME}}, lengths);
    EXPECT_EQ(lengths.str(),
              "\n***************** Lexical Info of1 Lines0 ***************** \n"
              "Token[0]:a\t\tID_NAME\n"
              "Line 1: # of tokens inconsistent with # of category labels.\n");
}

TEST(LexicalReportTest, CategoryNames) {
    EXPECT_STREQ(categoryName(LOGICAL_OP), "RELATIONAL_OP");
    EXPECT_STREQ(categoryName(ASSIGNEMT_OP), "ASSIGNEMT_OP");
    EXPECT_STREQ(categoryName(COMMENT), "COMMENT");
    EXPECT_STREQ(categoryName(UNKNOWN), "UNKNOWN");
    // A number that stands for no category, too large or negative, gets the name UNKNOWN.
    EXPECT_STREQ(categoryName(99), "UNKNOWN");
    EXPECT_STREQ(categoryName(-1), "UNKNOWN");
}

}  // namespace
}  // namespace tempora
