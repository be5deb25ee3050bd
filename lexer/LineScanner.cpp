#include "tempora/lexer/LexScanner.h"

#include <cstring>

namespace tempora {

namespace {

bool isWordChar(unsigned char c) { return isAsciiAlnum(c) || c == '.'; }

// Walks the tokens of a blank-separated buffer, handing each one's [begin, end) to visit;
// returns the number of tokens.
template <typename Visit>
std::size_t splitTokens(const std::string& tokenBuffer, Visit visit) {
    const std::size_t bufferSize = tokenBuffer.size();
    std::size_t count = 0;
    std::size_t j = 0;
    auto skipBlanks = [&]() {
        while (j < bufferSize && tokenBuffer[j] == ' ') {
            ++j;
        }
    };
    skipBlanks();
    while (j < bufferSize) {
        std::size_t end;
        if (tokenBuffer[j] == '"') {
            const std::size_t close = tokenBuffer.find('"', j + 1);
            end = close == std::string::npos ? bufferSize : close + 1;
        } else {
            const std::size_t blank = tokenBuffer.find(' ', j);
            end = blank == std::string::npos ? bufferSize : blank;
        }
        visit(j, end);
        ++count;
        j = end;
        skipBlanks();
    }
    return count;
}

// Passes 1 and 2 of the scanner: the line up to its first NUL, rewritten with its tokens
// separated by blanks. When `origins` is given, it receives for every byte of the buffer the
// 0-based byte position in `line` it was copied from (blanks the rewrite inserts get the
// position of the byte before which they stand), so that each token can be traced back.
void rewriteLine(const char* line, std::string& tokenBuffer, std::vector<std::size_t>* origins) {
    // Pass 1: every white-space character becomes one blank.
    const std::size_t length = std::strlen(line);
    std::string statement(length, ' ');
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (!isAsciiSpace(c)) {
            statement[i] = line[i];
        }
    }

    // Pass 2: rewrite the line with tokens separated by blanks.
    tokenBuffer.clear();
    tokenBuffer.reserve(200);
    auto put = [&](char c, std::size_t from) {
        tokenBuffer.push_back(c);
        if (origins != nullptr) {
            origins->push_back(from);
        }
    };
    const std::size_t size = statement.size();
    auto at = [&](std::size_t i) -> unsigned char {
        return i < size ? static_cast<unsigned char>(statement[i]) : '\0';
    };
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned char c = at(i);
        const unsigned char n = at(i + 1);
        auto emit = [&]() {
            put(static_cast<char>(c), i);
            if (n != ' ') {
                put(' ', i + 1);
            }
        };
        if (c == '"') {
            // A string literal runs to the next double quote, or is closed at the end of the line.
            put('"', i);
            const std::size_t close = statement.find('"', i + 1);
            const std::size_t end = close == std::string::npos ? size : close;
            for (std::size_t k = i + 1; k < end; ++k) {
                put(statement[k], k);
            }
            // A closing quote the line lacks stands at its last byte, so that a token made of
            // it alone still has a place in the line.
            put('"', close == std::string::npos ? size - 1 : end);
            if (close == std::string::npos) {
                break;
            }
            i = close;
        } else if (isWordChar(c) && !isWordChar(n)) {
            emit();
        } else if (c == '=' && n != '=') {
            emit();
        } else if (c == ',' || c == ':' || c == ';' || c == '+' || c == '-' || c == '*') {
            emit();
        } else if (c == '/' && n != '/') {
            emit();
        } else if ((c == '>' || c == '<') && n != '=') {
            emit();
        } else if (c == '&' && n != '&') {
            emit();
        } else if (c == '|' && n != '|') {
            emit();
        } else if (c == '!' || c == '(' || c == ')' || c == '{' || c == '}') {
            emit();
        } else if (c != ' ') {
            put(static_cast<char>(c), i);
        } else if (n != ' ') {
            put(' ', i);
        }
    }
}

}  // namespace

void LexScanner::tokenize(const char* line, TokenVector& tokens) const {
    tokens.clear();
    if (line == nullptr) {
        return;
    }
    std::string tokenBuffer;
    rewriteLine(line, tokenBuffer, nullptr);

    // Pass 3: split at blanks; a token that starts with a double quote runs to the next one.
    // The tokens are counted first so that the vector is allocated once, also for very long lines.
    tokens.reserve(splitTokens(tokenBuffer, [](std::size_t, std::size_t) {}));
    splitTokens(tokenBuffer,
                [&](std::size_t begin, std::size_t end) { tokens.emplace_back(tokenBuffer, begin, end - begin); });
}

void LexScanner::tokenize(const std::string& line, TokenVector& tokens, ColumnVector& columns) const {
    tokens.clear();
    columns.clear();
    std::string tokenBuffer;
    std::vector<std::size_t> origins;
    rewriteLine(line.c_str(), tokenBuffer, &origins);
    const std::size_t count = splitTokens(tokenBuffer, [](std::size_t, std::size_t) {});
    tokens.reserve(count);
    columns.reserve(count);
    splitTokens(tokenBuffer, [&](std::size_t begin, std::size_t end) {
        tokens.emplace_back(tokenBuffer, begin, end - begin);
        columns.push_back(origins[begin] + 1);
    });
}

void LexScanner::tokenize(const std::string& line, TokenVector& tokens) const { tokenize(line.c_str(), tokens); }

void LexScanner::scanLines(const std::vector<std::string>& linesOfDescription, std::vector<TokenVector>& tokenVectors,
                           std::vector<CategoryVector>& categoryVectors, std::vector<ColumnVector>& columnVectors,
                           std::ostream& out) const {
    scanLines(linesOfDescription, tokenVectors, categoryVectors, out);
    columnVectors.clear();
    columnVectors.reserve(linesOfDescription.size());
    TokenVector tokens;
    ColumnVector columns;
    for (const std::string& line : linesOfDescription) {
        tokenize(line, tokens, columns);
        columnVectors.push_back(columns);
    }
}

void LexScanner::scanLines(const std::vector<std::string>& linesOfDescription, std::vector<TokenVector>& tokenVectors,
                           std::vector<CategoryVector>& categoryVectors, std::ostream& out) const {
    tokenVectors.clear();
    categoryVectors.clear();
    tokenVectors.reserve(linesOfDescription.size());
    categoryVectors.reserve(linesOfDescription.size());
    TokenVector tempTokenVect;
    CategoryVector tempCategoryVect;
    for (const std::string& line : linesOfDescription) {
        tempTokenVect.clear();
        tempCategoryVect.clear();
        tokenize(line.c_str(), tempTokenVect);
        tokenVectors.push_back(tempTokenVect);
        categorize(tempTokenVect, tempCategoryVect, out);
        categoryVectors.push_back(tempCategoryVect);
    }
}

}  // namespace tempora
