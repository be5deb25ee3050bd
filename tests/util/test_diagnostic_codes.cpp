// The table of diagnostic codes against the tables of codes of docs/cli.md, which users read:
// the same codes, each with the same severities.
#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tempora/util/DiagnosticCodes.h"

namespace tempora {
namespace {

// One row of a documented table of codes: the codes of its first cell (in backquotes) and the
// severities named in its second.
struct DocumentedRow {
    // Counted from 1 over the whole page, so that a failure message can point at the row in
    // docs/cli.md.
    int line = 0;
    std::vector<std::string> codes;
    std::set<Severity> severities;
};

// Splits a table row at its bars. The row must not be empty: substr(1) drops the leading bar,
// which would otherwise give an empty first cell. Backquotes are not respected, so "`x | y`"
// becomes two cells; that does no harm as long as it stands after the two cells that are read.
std::vector<std::string> cellsOf(const std::string& row) {
    std::vector<std::string> cells;
    std::stringstream in(row.substr(1));
    for (std::string cell; std::getline(in, cell, '|');) {
        cells.push_back(cell);
    }
    return cells;
}

// The texts between pairs of backquotes, in order: " `c`, `d` " gives c and d. A backquote without
// a partner ends the search.
std::vector<std::string> quotedWords(const std::string& cell) {
    std::vector<std::string> words;
    for (std::size_t open = cell.find('`'); open != std::string::npos; open = cell.find('`', open + 1)) {
        const std::size_t close = cell.find('`', open + 1);
        if (close == std::string::npos) {
            break;
        }
        words.push_back(cell.substr(open + 1, close - open - 1));
        // Resumes after the closing backquote; otherwise it would be taken for an opening one and
        // ", " would be read as a word.
        open = close;
    }
    return words;
}

// Finds the severities by substring, so other words in the cell are ignored: "error, exit 2" gives
// only error.
std::set<Severity> severitiesIn(const std::string& cell) {
    std::set<Severity> severities;
    for (Severity severity : {Severity::error, Severity::warning, Severity::note}) {
        if (cell.find(severityName(severity)) != std::string::npos) {
            severities.insert(severity);
        }
    }
    return severities;
}

// The rows of every table whose header starts "| Code | Severity |".
std::vector<DocumentedRow> documentedRows(std::istream& page) {
    std::vector<DocumentedRow> rows;
    bool inTable = false;
    int number = 0;
    for (std::string line; std::getline(page, line);) {
        ++number;
        if (line.rfind("| Code | Severity |", 0) == 0) {
            inTable = true;
        } else if (line.empty() || line[0] != '|') {
            // A blank line or any other text ends the table, so a later table counts only if it
            // has the header itself.
            inTable = false;
        } else if (inTable && line.rfind("|---", 0) != 0) {
            // Reached only for lines that start with a bar, as cellsOf needs; the separator row
            // under the header is skipped.
            const std::vector<std::string> cells = cellsOf(line);
            if (cells.size() >= 2) {
                rows.push_back(DocumentedRow{number, quotedWords(cells[0]), severitiesIn(cells[1])});
            }
        }
    }
    return rows;
}

// One or two severities, as a set, so that the order in which the page names them does not matter.
std::set<Severity> severitiesOf(const DiagnosticCodeInfo& info) {
    std::set<Severity> severities{info.severity};
    if (info.alsoAs) {
        severities.insert(*info.alsoAs);
    }
    return severities;
}

TEST(DiagnosticCodes, TextsAreDistinctAndMeaningsGiven) {
    std::set<std::string_view> texts;
    for (const DiagnosticCodeInfo& info : DIAGNOSTIC_CODES) {
        EXPECT_TRUE(texts.insert(info.text).second) << info.text;
        EXPECT_FALSE(info.meaning.empty()) << info.text;
        // An empty alsoAs never equals a severity, so this fails only when the second severity
        // repeats the first.
        EXPECT_FALSE(info.alsoAs == info.severity) << info.text;
        EXPECT_TRUE(codeOfText(info.text) == info.code) << info.text;
    }
    EXPECT_FALSE(codeOfText("no-such-code").has_value());
}

TEST(DiagnosticCodes, CliReferenceListsEveryCodeWithItsSeverities) {
    std::ifstream page(std::string(TEMPORA_SOURCE_DIR) + "/docs/cli.md");
    ASSERT_TRUE(page.is_open());
    const std::vector<DocumentedRow> rows = documentedRows(page);
    // Stops here if the header was reworded, instead of reporting every code as missing.
    ASSERT_FALSE(rows.empty()) << "no table headed \"| Code | Severity |\" in docs/cli.md";

    std::set<std::string_view> listed;
    for (const DocumentedRow& row : rows) {
        EXPECT_FALSE(row.codes.empty()) << "docs/cli.md:" << row.line << " names no code";
        for (const std::string& text : row.codes) {
            const std::optional<DiagnosticCode> code = codeOfText(text);
            if (!code) {
                ADD_FAILURE() << "docs/cli.md:" << row.line << ": " << text << " is no code of DiagnosticCodes.h";
                // An unknown text has no code to dereference below.
                continue;
            }
            listed.insert(codeText(*code));
            // Whole sets are compared, so a severity missing from the page fails as much as one
            // too many.
            EXPECT_EQ(row.severities, severitiesOf(codeInfo(*code))) << "docs/cli.md:" << row.line << ": " << text;
        }
    }
    // The other direction: the loop above finds rows without a code, this one codes without a row.
    for (const DiagnosticCodeInfo& info : DIAGNOSTIC_CODES) {
        EXPECT_EQ(listed.count(info.text), 1U) << info.text << " is in no table of codes of docs/cli.md";
    }
}

// The documented rows as the test reads them, on a small table of each shape they have.
TEST(DiagnosticCodes, DocumentedRowsAreReadCellByCell) {
    std::istringstream text(
        "| Code | Severity | Example |\n"
        "|---|---|---|\n"
        "| `a-b` | warning / error | `x | y` |\n"
        "| `c`, `d` | error, exit 2 | why |\n"
        "\n"
        "| `e` | note | outside any table of codes |\n");
    const std::vector<DocumentedRow> rows = documentedRows(text);
    ASSERT_EQ(rows.size(), 2U);
    EXPECT_EQ(rows[0].codes, (std::vector<std::string>{"a-b"}));
    EXPECT_EQ(rows[0].severities, (std::set<Severity>{Severity::warning, Severity::error}));
    EXPECT_EQ(rows[1].codes, (std::vector<std::string>{"c", "d"}));
    EXPECT_EQ(rows[1].severities, (std::set<Severity>{Severity::error}));
    EXPECT_EQ(rows[1].line, 4);
}

}  // namespace
}  // namespace tempora
