/*
 * Gives each token of an already split line a category, judged by the token's text alone.
 * categorize passes every token to categoryOf, which asks the is... tests in a fixed order and
 * takes the first that accepts. A token that no test accepts becomes UNKNOWN and is also printed
 * to the output stream. categoryName goes the other way, from a category number to a printable
 * name. The tests share nothing but a keyword table built on first use, so they can be called in
 * any order.
 */
#include "tempora/lexer/LexScanner.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <string_view>

#include "tempora/util/Output.h"

namespace tempora {

// A word is compared with "..."sv: the lengths first, where a C string is measured and compared
// byte by byte.
using namespace std::string_view_literals;

namespace {

// At most 32, one bit each in isKeyword.
constexpr std::array<std::string_view, 26> KEYWORDS = {
    "Event", "event",  "occur",     "occurs",    "happen",  "happens", "between", "after", "before",
    "If",    "then",   "initially", "Initially", "initial", "Initial", "true",    "false", "not",
    "all",   "except", "or",        "Or",        "and",     "And",     "the",     "The"};
// A further keyword past the 32nd would shift a 32-bit one by 32 or more, which the language
// leaves undefined.
static_assert(KEYWORDS.size() <= 32);

}  // namespace

// Case counts: a keyword is accepted only in the spellings listed, so "After" is not one although
// "after" is.
bool LexScanner::isKeyword(const std::string& token) const {
    if (token.empty()) {
        return false;
    }
    // The keywords that start with the token's first byte, one bit each.
    static const std::array<std::uint32_t, 256> BY_FIRST_BYTE = [] {
        std::array<std::uint32_t, 256> masks{};
        for (std::size_t k = 0; k < KEYWORDS.size(); ++k) {
            // For example "event" is entry 1 and "except" entry 19, so the mask for 'e' has bits 1
            // and 19 set. The cast keeps the index within 0 to 255 where char is signed.
            masks[static_cast<unsigned char>(KEYWORDS[k][0])] |= std::uint32_t{1} << k;
        }
        return masks;
    }();
    // Each round tries the keyword of the lowest set bit, then clears that bit. For "except" the
    // first try is entry 1, which fails on length, and the second is entry 19, which matches. A
    // first byte that starts no keyword has mask 0 and skips the loop.
    for (std::uint32_t candidates = BY_FIRST_BYTE[static_cast<unsigned char>(token[0])]; candidates != 0;
         candidates &= candidates - 1) {
        // The table has already matched the first byte, so the comparison starts at the second.
        // The sizes must be tested before it, since the comparison walks the token for the
        // keyword's length.
        const std::string_view keyword = KEYWORDS[static_cast<std::size_t>(std::countr_zero(candidates))];
        // Words are short: a plain loop beats a call to compare them.
        if (token.size() == keyword.size() &&
            std::equal(keyword.begin() + 1, keyword.end(), token.begin() + 1, [](char a, char b) { return a == b; })) {
            return true;
        }
    }
    return false;
}

// A letter followed by letters or digits: "x1" passes, "1x" and "x_1" do not. Keywords pass as
// well, so a caller that tells the two apart must ask isKeyword first.
bool LexScanner::isIdName(const std::string& token) const {
    if (token.empty() || !isAsciiLetter(static_cast<unsigned char>(token[0]))) {
        return false;
    }
    for (char c : token) {
        if (!isAsciiAlnum(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

bool LexScanner::isAssignmentOp(const std::string& token) const { return token == "="sv; }

// A single & or | is no operator here and ends up as UNKNOWN.
bool LexScanner::isLogicalOp(const std::string& token) const {
    return token == "&&"sv || token == "||"sv || token == "!"sv;
}

bool LexScanner::isNumericalOp(const std::string& token) const {
    return token == "+"sv || token == "-"sv || token == "*"sv || token == "/"sv;
}

bool LexScanner::isRelationalOp(const std::string& token) const {
    return token == ">"sv || token == "=="sv || token == "<"sv || token == ">="sv || token == "<="sv;
}

// Digits with at most one period, which may stand anywhere: "12", "3." and ".5" pass, "1.2.3" does
// not. A sign is not part of the number, so "-5" fails.
bool LexScanner::isNumericalLiteral(const std::string& token) const {
    // A period alone would pass the loop below; refusing it here leaves it to isPeriod, which
    // categoryOf asks later.
    if (token == "."sv) {
        return false;
    }
    bool periodSeen = false;
    for (char c : token) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u == '.') {
            if (periodSeen) {
                return false;
            }
            periodSeen = true;
        } else if (!isAsciiDigit(u)) {
            return false;
        }
    }
    return true;
}

// The length test keeps a single quote character from serving as both the opening and the closing
// one. The bytes between are not looked at.
bool LexScanner::isStringLiteral(const std::string& token) const {
    return token.size() >= 2 && token.front() == '"' && token.back() == '"';
}

bool LexScanner::isColon(const std::string& token) const { return token == ":"sv; }
bool LexScanner::isSemicolon(const std::string& token) const { return token == ";"sv; }
bool LexScanner::isComma(const std::string& token) const { return token == ","sv; }
bool LexScanner::isPeriod(const std::string& token) const { return token == "."sv; }
bool LexScanner::isLeftParenthesis(const std::string& token) const { return token == "("sv; }
bool LexScanner::isRightParenthesis(const std::string& token) const { return token == ")"sv; }
bool LexScanner::isLeftCurlyBrace(const std::string& token) const { return token == "{"sv; }
bool LexScanner::isRightCurlyBrace(const std::string& token) const { return token == "}"sv; }
// Matches the two slashes alone; categorize still gives the tokens after them their own
// categories.
bool LexScanner::isComment(const std::string& token) const { return token == "//"sv; }

namespace {

// The keyword test has to precede the identifier test, because every keyword also has the form of
// an identifier.
TokenCategory categoryOf(const LexScanner& scanner, const std::string& token) {
    // Every category but these three needs a sign or digit first: a word is told at once.
    if (!token.empty() && isAsciiLetter(static_cast<unsigned char>(token[0]))) {
        // "after" gives KEYWORD and "x1" gives ID_NAME, while "x.1" starts with a letter but fits
        // neither and gives UNKNOWN without trying the other tests.
        return scanner.isKeyword(token) ? KEYWORD : scanner.isIdName(token) ? ID_NAME : UNKNOWN;
    }
    if (scanner.isKeyword(token)) {
        return KEYWORD;
    }
    if (scanner.isAssignmentOp(token)) {
        return ASSIGNEMT_OP;
    }
    if (scanner.isColon(token)) {
        return COLON;
    }
    if (scanner.isComma(token)) {
        return COMMA;
    }
    if (scanner.isComment(token)) {
        return COMMENT;
    }
    if (scanner.isIdName(token)) {
        return ID_NAME;
    }
    if (scanner.isLeftParenthesis(token)) {
        return LEFT_PARENTHESIS;
    }
    if (scanner.isRightParenthesis(token)) {
        return RIGHT_PARENTHESIS;
    }
    if (scanner.isLeftCurlyBrace(token)) {
        return LEFT_CURLYBRACE;
    }
    if (scanner.isRightCurlyBrace(token)) {
        return RIGHT_CURLYBRACE;
    }
    if (scanner.isLogicalOp(token)) {
        return LOGICAL_OP;
    }
    if (scanner.isNumericalLiteral(token)) {
        return NUMERICAL_LITERAL;
    }
    if (scanner.isNumericalOp(token)) {
        return NUMERICAL_OP;
    }
    if (scanner.isPeriod(token)) {
        return PERIOD;
    }
    if (scanner.isRelationalOp(token)) {
        return RELATIONAL_OP;
    }
    if (scanner.isSemicolon(token)) {
        return SEMICOLON;
    }
    if (scanner.isStringLiteral(token)) {
        return STRING_LITERAL;
    }
    return UNKNOWN;
}

}  // namespace

// Replaces what categories held, leaving exactly one entry per token in the same order, so that an
// index into one vector serves for the other.
void LexScanner::categorize(const TokenVector& tokens, CategoryVector& categories, std::ostream& out) const {
    categories.clear();
    categories.reserve(tokens.size());
    for (const std::string& token : tokens) {
        const TokenCategory category = categoryOf(*this, token);
        if (category == UNKNOWN) {
            // Ends whatever line the stream was on, so the bracketed token stands on a line of its
            // own.
            endLine(out);
            out << "[" << token << "]";
            endLine(out);
        }
        // UNKNOWN is stored too; leaving it out would shift the categories of all later tokens.
        categories.push_back(category);
    }
}

// Takes a plain integer, so a number that matches no case is also answered, with "UNKNOWN". The
// result is a string literal, which the caller must not free.
const char* categoryName(std::int32_t category) {
    switch (category) {
        case KEYWORD:
            return "KEYWORD";
        case ID_NAME:
            return "ID_NAME";
        case ASSIGNEMT_OP:
            return "ASSIGNEMT_OP";
        case NUMERICAL_OP:
            return "NUMERICAL_OP";
        case LOGICAL_OP:
            return "RELATIONAL_OP";  // logical operators share the relational name
        case RELATIONAL_OP:
            return "RELATIONAL_OP";
        case NUMERICAL_LITERAL:
            return "NUMERICAL_LITERAL";
        case STRING_LITERAL:
            return "STRING_LITERAL";
        case COLON:
            return "COLON";
        case SEMICOLON:
            return "SEMICOLON";
        case COMMA:
            return "COMMA";
        case PERIOD:
            return "PERIOD";
        case LEFT_PARENTHESIS:
            return "LEFT_PARENTHESIS";
        case RIGHT_PARENTHESIS:
            return "RIGHT_PARENTHESIS";
        case LEFT_CURLYBRACE:
            return "LEFT_CURLYBRACE";
        case RIGHT_CURLYBRACE:
            return "RIGHT_CURLYBRACE";
        case COMMENT:
            return "COMMENT";
        default:
            return "UNKNOWN";
    }
}

}  // namespace tempora
