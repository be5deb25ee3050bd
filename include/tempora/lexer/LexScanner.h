#pragma once

// The lexical layer: token categories and the line scanner that splits a description's lines
// into tokens and labels each one.

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tempora/util/CharClass.h"

namespace tempora {

enum TokenCategory : std::int32_t {
    KEYWORD = 0,
    ID_NAME = 1,
    ASSIGNEMT_OP = 2,
    NUMERICAL_OP = 3,
    LOGICAL_OP = 4,
    RELATIONAL_OP = 5,
    NUMERICAL_LITERAL = 6,
    STRING_LITERAL = 7,
    COLON = 8,
    SEMICOLON = 9,
    COMMA = 10,
    PERIOD = 11,
    LEFT_PARENTHESIS = 12,
    RIGHT_PARENTHESIS = 13,
    LEFT_CURLYBRACE = 14,
    RIGHT_CURLYBRACE = 15,
    COMMENT = 16,
    UNKNOWN = 17
};

using TokenVector = std::vector<std::string>;
using CategoryVector = std::vector<TokenCategory>;
// The 1-based byte column in the original line at which each token starts.
using ColumnVector = std::vector<std::size_t>;

// One line's tokens, their categories and, when asked for, their columns, in buffers that
// keep their room from line to line: a description of millions of lines is scanned one line
// at a time with next to no allocation.
struct ScannedTokens {
    TokenVector tokens;
    CategoryVector categories;
    ColumnVector columns;
    // The scanner's working room: the line rewritten with its tokens separated by blanks, and
    // (in its first entries) the byte of the line each of its bytes comes from.
    std::string rewritten;
    std::vector<std::size_t> origins;
};

// Splits lines of a description into tokens and gives every token its category.
// Holds no data; every operation is const.
class LexScanner {
public:
    bool isKeyword(const std::string& token) const;
    bool isIdName(const std::string& token) const;
    bool isAssignmentOp(const std::string& token) const;
    bool isLogicalOp(const std::string& token) const;
    bool isNumericalOp(const std::string& token) const;
    bool isRelationalOp(const std::string& token) const;
    bool isNumericalLiteral(const std::string& token) const;
    bool isStringLiteral(const std::string& token) const;
    bool isColon(const std::string& token) const;
    bool isSemicolon(const std::string& token) const;
    bool isComma(const std::string& token) const;
    bool isPeriod(const std::string& token) const;
    bool isLeftParenthesis(const std::string& token) const;
    bool isRightParenthesis(const std::string& token) const;
    bool isLeftCurlyBrace(const std::string& token) const;
    bool isRightCurlyBrace(const std::string& token) const;
    bool isComment(const std::string& token) const;

    // One category per token; each UNKNOWN token is reported as a line end and "[token]".
    void categorize(const TokenVector& tokens, CategoryVector& categories, std::ostream& out) const;

    // The line ends at its first NUL character.
    void tokenize(const char* line, TokenVector& tokens) const;
    void tokenize(const std::string& line, TokenVector& tokens) const;
    // The same tokens, and beside each one the byte column of the line where it starts (a
    // string literal closed at the end of the line starts at its opening quote).
    void tokenize(const std::string& line, TokenVector& tokens, ColumnVector& columns) const;

    // One line (up to its first NUL) into `scan`: its tokens and categories, and its columns
    // when `withColumns` (else `scan.columns` is left empty); each UNKNOWN token is reported
    // to `out` as categorize reports it.
    void scanLine(std::string_view line, ScannedTokens& scan, bool withColumns, std::ostream& out) const;

    void scanLines(const std::vector<std::string>& linesOfDescription, std::vector<TokenVector>& tokenVectors,
                   std::vector<CategoryVector>& categoryVectors, std::ostream& out) const;
    // The same scan, and the token columns of every line.
    void scanLines(const std::vector<std::string>& linesOfDescription, std::vector<TokenVector>& tokenVectors,
                   std::vector<CategoryVector>& categoryVectors, std::vector<ColumnVector>& columnVectors,
                   std::ostream& out) const;

    void printLexicalInfo(const std::vector<TokenVector>& tokenVectors,
                          const std::vector<CategoryVector>& categoryVectors, std::ostream& out) const;
};

// The name the lexical report prints for a category value.
const char* categoryName(std::int32_t category);

}  // namespace tempora
