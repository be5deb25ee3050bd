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

}  // namespace

void LexScanner::tokenize(const char* line, TokenVector& tokens) const {
    tokens.clear();
    if (line == nullptr) {
        return;
    }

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
    std::string tokenBuffer;
    tokenBuffer.reserve(200);
    const std::size_t size = statement.size();
    auto at = [&](std::size_t i) -> unsigned char {
        return i < size ? static_cast<unsigned char>(statement[i]) : '\0';
    };
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned char c = at(i);
        const unsigned char n = at(i + 1);
        auto emit = [&]() {
            tokenBuffer.push_back(static_cast<char>(c));
            if (n != ' ') {
                tokenBuffer.push_back(' ');
            }
        };
        if (c == '"') {
            // A string literal runs to the next double quote, or is closed at the end of the line.
            tokenBuffer.push_back('"');
            const std::size_t close = statement.find('"', i + 1);
            const std::size_t end = close == std::string::npos ? size : close;
            tokenBuffer.append(statement, i + 1, end - (i + 1));
            tokenBuffer.push_back('"');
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
            tokenBuffer.push_back(static_cast<char>(c));
        } else if (n != ' ') {
            tokenBuffer.push_back(' ');
        }
    }

    // Pass 3: split at blanks; a token that starts with a double quote runs to the next one.
    // The tokens are counted first so that the vector is allocated once, also for very long lines.
    tokens.reserve(splitTokens(tokenBuffer, [](std::size_t, std::size_t) {}));
    splitTokens(tokenBuffer,
                [&](std::size_t begin, std::size_t end) { tokens.emplace_back(tokenBuffer, begin, end - begin); });
}

void LexScanner::tokenize(const std::string& line, TokenVector& tokens) const { tokenize(line.c_str(), tokens); }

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
