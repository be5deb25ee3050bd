#include "tempora/lexer/LexScanner.h"

#include <string_view>
#include <utility>

#include "tempora/util/Output.h"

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
            // Tokens are short: a plain walk to the blank beats a search call.
            end = j + 1;
            while (end < bufferSize && tokenBuffer[end] != ' ') {
                ++end;
            }
        }
        visit(j, end);
        ++count;
        j = end;
        skipBlanks();
    }
    return count;
}

// The line up to its first NUL.
std::string_view upToNul(std::string_view line) { return line.substr(0, line.find('\0')); }

// Passes 1 and 2 of the scanner: the line (which holds no NUL) rewritten with its tokens
// separated by blanks, every white-space character read as a blank. When `origins` is given,
// its first entries receive for every byte of the buffer the 0-based byte position in `line`
// it was copied from (blanks the rewrite inserts get the position of the byte before which they stand), so
// that each token can be traced back.
void rewriteLine(std::string_view line, std::string& tokenBuffer, std::vector<std::size_t>* origins) {
    // A byte gives at most itself and a blank, and a literal the line leaves open one closing
    // quote more: the buffers are sized once and cut to what was written.
    const std::size_t room = 2 * line.size() + 1;
    tokenBuffer.resize(room);
    std::size_t* from = nullptr;
    if (origins != nullptr) {
        // Only grown, so that a line is not paid for twice: what lies past the written bytes
        // is left over and never read.
        if (origins->size() < room) {
            origins->resize(room);
        }
        from = origins->data();
    }
    std::size_t written = 0;
    auto put = [&](char c, std::size_t at) {
        if (from != nullptr) {
            from[written] = at;
        }
        tokenBuffer[written++] = c;
    };
    const std::size_t size = line.size();
    // Pass 1, read in place: every white-space character is one blank.
    auto at = [&](std::size_t i) -> unsigned char {
        if (i >= size) {
            return '\0';
        }
        const unsigned char c = static_cast<unsigned char>(line[i]);
        return isAsciiSpace(c) ? ' ' : c;
    };
    // Pass 2: rewrite the line with tokens separated by blanks.
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned char c = at(i);
        const unsigned char n = at(i + 1);
        auto emit = [&]() {
            put(static_cast<char>(c), i);
            if (n != ' ') {
                put(' ', i + 1);
            }
        };
        // A sign that stands alone unless `pair` follows it (as in ==, //, >=, &&, ||).
        auto emitUnless = [&](unsigned char pair) {
            if (n != pair) {
                emit();
            } else {
                put(static_cast<char>(c), i);
            }
        };
        switch (c) {
            case ',':
            case ':':
            case ';':
            case '+':
            case '-':
            case '*':
            case '!':
            case '(':
            case ')':
            case '{':
            case '}':
                emit();
                break;
            case '=':
            case '>':
            case '<':
                emitUnless('=');
                break;
            case '/':
            case '&':
            case '|':
                emitUnless(c);
                break;
            case ' ':
                // Of a run of blanks only the last gives a blank.
                if (n != ' ') {
                    put(' ', i);
                }
                break;
            case '"': {
                // A string literal runs to the next double quote, or is closed at the end of
                // the line.
                put('"', i);
                const std::size_t close = line.find('"', i + 1);
                const std::size_t end = close == std::string_view::npos ? size : close;
                for (std::size_t k = i + 1; k < end; ++k) {
                    put(static_cast<char>(at(k)), k);
                }
                // A closing quote the line lacks stands at its last byte, so that a token made
                // of it alone still has a place in the line.
                put('"', close == std::string_view::npos ? size - 1 : end);
                i = close == std::string_view::npos ? size : close;
                break;
            }
            default:
                if (!isWordChar(c)) {
                    put(static_cast<char>(c), i);
                    break;
                }
                // The commonest bytes, a run at a time: every byte of a run of word bytes but
                // its last is followed by a word byte and copied; the last is emitted.
                std::size_t last = i;
                while (last + 1 < size && isWordChar(static_cast<unsigned char>(line[last + 1]))) {
                    ++last;
                }
                line.copy(tokenBuffer.data() + written, last - i, i);
                if (from != nullptr) {
                    for (std::size_t k = i; k < last; ++k) {
                        from[written + k - i] = k;
                    }
                }
                written += last - i;
                i = last;
                put(line[last], last);
                if (at(last + 1) != ' ') {
                    put(' ', last + 1);
                }
                break;
        }
    }
    tokenBuffer.resize(written);
}

// Pass 3: the tokens of the rewritten line into `tokens`, each string keeping the room it had
// for the line before; a token that starts with a double quote runs to the next one.
void splitInto(const std::string& tokenBuffer, TokenVector& tokens) {
    std::size_t count = 0;
    splitTokens(tokenBuffer, [&](std::size_t begin, std::size_t end) {
        if (count < tokens.size()) {
            tokens[count].assign(tokenBuffer, begin, end - begin);
        } else {
            tokens.emplace_back(tokenBuffer, begin, end - begin);
        }
        ++count;
    });
    tokens.resize(count);
}

}  // namespace

void LexScanner::tokenize(const char* line, TokenVector& tokens) const {
    tokens.clear();
    if (line == nullptr) {
        return;
    }
    std::string tokenBuffer;
    rewriteLine(line, tokenBuffer, nullptr);
    splitInto(tokenBuffer, tokens);
}

void LexScanner::tokenize(const std::string& line, TokenVector& tokens, ColumnVector& columns) const {
    ScannedTokens scan;
    scanLine(line, scan, true, discardStream());
    tokens = std::move(scan.tokens);
    columns = std::move(scan.columns);
}

void LexScanner::tokenize(const std::string& line, TokenVector& tokens) const { tokenize(line.c_str(), tokens); }

void LexScanner::scanLine(std::string_view line, ScannedTokens& scan, bool withColumns, std::ostream& out) const {
    rewriteLine(upToNul(line), scan.rewritten, withColumns ? &scan.origins : nullptr);
    splitInto(scan.rewritten, scan.tokens);
    scan.columns.clear();
    if (withColumns) {
        scan.columns.reserve(scan.tokens.size());
        splitTokens(scan.rewritten,
                    [&](std::size_t begin, std::size_t) { scan.columns.push_back(scan.origins[begin] + 1); });
    }
    categorize(scan.tokens, scan.categories, out);
}

void LexScanner::scanLines(const std::vector<std::string>& linesOfDescription, std::vector<TokenVector>& tokenVectors,
                           std::vector<CategoryVector>& categoryVectors, std::vector<ColumnVector>& columnVectors,
                           std::ostream& out) const {
    tokenVectors.clear();
    categoryVectors.clear();
    columnVectors.clear();
    tokenVectors.reserve(linesOfDescription.size());
    categoryVectors.reserve(linesOfDescription.size());
    columnVectors.reserve(linesOfDescription.size());
    ScannedTokens scan;
    for (const std::string& line : linesOfDescription) {
        scanLine(line, scan, true, out);
        tokenVectors.push_back(scan.tokens);
        categoryVectors.push_back(scan.categories);
        columnVectors.push_back(scan.columns);
    }
}

void LexScanner::scanLines(const std::vector<std::string>& linesOfDescription, std::vector<TokenVector>& tokenVectors,
                           std::vector<CategoryVector>& categoryVectors, std::ostream& out) const {
    tokenVectors.clear();
    categoryVectors.clear();
    tokenVectors.reserve(linesOfDescription.size());
    categoryVectors.reserve(linesOfDescription.size());
    ScannedTokens scan;
    for (const std::string& line : linesOfDescription) {
        scanLine(line, scan, false, out);
        tokenVectors.push_back(scan.tokens);
        categoryVectors.push_back(scan.categories);
    }
}

}  // namespace tempora
