#include "tempora/lexer/LexScanner.h"

#include <array>
#include <string_view>

#include "tempora/util/Output.h"

namespace tempora {

namespace {

constexpr std::array<std::string_view, 26> KEYWORDS = {
    "Event", "event",  "occur",     "occurs",    "happen",  "happens", "between", "after", "before",
    "If",    "then",   "initially", "Initially", "initial", "Initial", "true",    "false", "not",
    "all",   "except", "or",        "Or",        "and",     "And",     "the",     "The"};

}  // namespace

bool LexScanner::isKeyword(const std::string& token) const {
    for (std::string_view keyword : KEYWORDS) {
        if (token == keyword) {
            return true;
        }
    }
    return false;
}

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

bool LexScanner::isAssignmentOp(const std::string& token) const { return token == "="; }

bool LexScanner::isLogicalOp(const std::string& token) const { return token == "&&" || token == "||" || token == "!"; }

bool LexScanner::isNumericalOp(const std::string& token) const {
    return token == "+" || token == "-" || token == "*" || token == "/";
}

bool LexScanner::isRelationalOp(const std::string& token) const {
    return token == ">" || token == "==" || token == "<" || token == ">=" || token == "<=";
}

bool LexScanner::isNumericalLiteral(const std::string& token) const {
    if (token == ".") {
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

bool LexScanner::isStringLiteral(const std::string& token) const {
    return token.size() >= 2 && token.front() == '"' && token.back() == '"';
}

bool LexScanner::isColon(const std::string& token) const { return token == ":"; }
bool LexScanner::isSemicolon(const std::string& token) const { return token == ";"; }
bool LexScanner::isComma(const std::string& token) const { return token == ","; }
bool LexScanner::isPeriod(const std::string& token) const { return token == "."; }
bool LexScanner::isLeftParenthesis(const std::string& token) const { return token == "("; }
bool LexScanner::isRightParenthesis(const std::string& token) const { return token == ")"; }
bool LexScanner::isLeftCurlyBrace(const std::string& token) const { return token == "{"; }
bool LexScanner::isRightCurlyBrace(const std::string& token) const { return token == "}"; }
bool LexScanner::isComment(const std::string& token) const { return token == "//"; }

namespace {

TokenCategory categoryOf(const LexScanner& scanner, const std::string& token) {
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

void LexScanner::categorize(const TokenVector& tokens, CategoryVector& categories, std::ostream& out) const {
    categories.clear();
    categories.reserve(tokens.size());
    for (const std::string& token : tokens) {
        const TokenCategory category = categoryOf(*this, token);
        if (category == UNKNOWN) {
            endLine(out);
            out << "[" << token << "]";
            endLine(out);
        }
        categories.push_back(category);
    }
}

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
