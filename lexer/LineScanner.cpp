#include "tempora/lexer/LexScanner.h"

#include <cstdint>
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

// How pass 2 rewrites a byte: a sign that stands alone, one that pairs with a following '='
// (==, >=, <=) or with itself (//, &&, ||), a blank, the quote that opens a literal, a byte of
// a word, or any other byte, which is kept as it is.
enum class ByteRole : std::uint8_t { alone, pairs_with_equals, pairs_with_itself, blank, quote, word, other };

constexpr ByteRole roleOf(unsigned char c) {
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
            return ByteRole::alone;
        case '=':
        case '>':
        case '<':
            return ByteRole::pairs_with_equals;
        case '/':
        case '&':
        case '|':
            return ByteRole::pairs_with_itself;
        case ' ':
            return ByteRole::blank;
        case '"':
            return ByteRole::quote;
        default:
            return isWordChar(c) ? ByteRole::word : ByteRole::other;
    }
}

// A string literal that opens at line[i]: it runs to the next double quote, or is closed at
// the end of the line, each white-space character in it read as a blank. Returns where the
// rewrite goes on after it.
template <typename Out>
[[gnu::always_inline]] inline std::size_t rewriteLiteral(std::string_view line, std::size_t i, Out& out) {
    const std::size_t size = line.size();
    out.put('"', i);
    const std::size_t close = line.find('"', i + 1);
    const std::size_t end = close == std::string_view::npos ? size : close;
    for (std::size_t k = i + 1; k < end; ++k) {
        const auto c = static_cast<unsigned char>(line[k]);
        out.put(isAsciiSpace(c) ? ' ' : static_cast<char>(c), k);
    }
    // A closing quote the line lacks stands at its last byte, so that a token made of it
    // alone still has a place in the line.
    out.put('"', close == std::string_view::npos ? size - 1 : end);
    return close == std::string_view::npos ? size : close;
}

// Passes 1 and 2 of the scanner: the line (which holds no NUL) rewritten with its tokens
// separated by blanks, every white-space character read as a blank, into `out`, which takes
// every byte of the rewritten line with the 0-based byte position in `line` it comes from:
// put(c, at) a byte, blank(at) a blank the rewrite gives (at the position of the byte before
// which it stands), run(first, last) the bytes line[first, last) as they are.
template <typename Out>
void rewriteLine(std::string_view line, Out& out) {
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
            out.put(static_cast<char>(c), i);
            if (n != ' ') {
                out.blank(i + 1);
            }
        };
        // A sign that stands alone unless `pair` follows it (as in ==, //, >=, &&, ||).
        auto emitUnless = [&](unsigned char pair) {
            if (n != pair) {
                emit();
            } else {
                out.put(static_cast<char>(c), i);
            }
        };
        switch (roleOf(c)) {
            case ByteRole::alone:
                emit();
                break;
            case ByteRole::pairs_with_equals:
                emitUnless('=');
                break;
            case ByteRole::pairs_with_itself:
                emitUnless(c);
                break;
            case ByteRole::blank:
                // Of a run of blanks only the last gives a blank.
                if (n != ' ') {
                    out.blank(i);
                }
                break;
            case ByteRole::quote:
                i = rewriteLiteral(line, i, out);
                break;
            case ByteRole::other:
                out.put(static_cast<char>(c), i);
                break;
            case ByteRole::word: {
                // The commonest bytes, a run at a time: every byte of a run of word bytes but
                // its last is followed by a word byte and copied; the last is emitted.
                std::size_t last = i;
                while (last + 1 < size && isWordChar(static_cast<unsigned char>(line[last + 1]))) {
                    ++last;
                }
                out.run(i, last);
                i = last;
                out.put(line[last], last);
                if (at(last + 1) != ' ') {
                    out.blank(last + 1);
                }
                break;
            }
        }
    }
}

// The rewritten line in a buffer, and (in the first entries of `origins`, when given) the
// position in the line each of its bytes comes from, so that each token can be traced back.
class RewrittenLine {
public:
    RewrittenLine(std::string_view line, std::string& buffer, std::vector<std::size_t>* origins)
        : line(line), buffer(buffer) {
        // A byte gives at most itself and a blank, and a literal the line leaves open one
        // closing quote more: the buffers are sized once and cut to what was written.
        const std::size_t room = 2 * line.size() + 1;
        buffer.resize(room);
        if (origins != nullptr) {
            // Only grown, so that a line is not paid for twice: what lies past the written
            // bytes is left over and never read.
            if (origins->size() < room) {
                origins->resize(room);
            }
            from = origins->data();
        }
    }
    // Cuts the buffer to what was written.
    void finish() { buffer.resize(written); }

    void put(char c, std::size_t at) {
        if (from != nullptr) {
            from[written] = at;
        }
        buffer[written++] = c;
    }
    void blank(std::size_t at) { put(' ', at); }
    void run(std::size_t first, std::size_t last) {
        line.copy(buffer.data() + written, last - first, first);
        if (from != nullptr) {
            for (std::size_t k = first; k < last; ++k) {
                from[written + k - first] = k;
            }
        }
        written += last - first;
    }

private:
    std::string_view line;
    std::string& buffer;
    std::size_t* from = nullptr;
    std::size_t written = 0;
};

void rewriteLine(std::string_view line, std::string& tokenBuffer, std::vector<std::size_t>* origins) {
    RewrittenLine out(line, tokenBuffer, origins);
    rewriteLine(line, out);
    out.finish();
}

// The tokens of a line without a double quote, straight from the rewrite: there every token
// is a run of the line's own bytes between two blanks of the rewrite (white space always gives
// a blank), so it is taken from the line where it stands, with its column when `columns` is
// given. A line with a double quote has tokens that run over blanks, which the split of the
// rewritten buffer alone tells.
class TokensOfPlainLine {
public:
    TokensOfPlainLine(std::string_view line, TokenVector& tokens, ColumnVector* columns)
        : line(line), tokens(tokens), columns(columns) {}
    // Takes the last token and drops what earlier lines left in `tokens`.
    void finish() {
        close();
        tokens.resize(count);
    }

    void put(char, std::size_t at) { extend(at, at + 1); }
    void blank(std::size_t) { close(); }
    void run(std::size_t first, std::size_t last) { extend(first, last); }

private:
    void extend(std::size_t first, std::size_t last) {
        if (!open) {
            open = true;
            begin = first;
        }
        end = last;
    }
    void close() {
        if (!open) {
            return;
        }
        open = false;
        const std::string_view token = line.substr(begin, end - begin);
        if (count < tokens.size()) {
            tokens[count].assign(token);
        } else {
            tokens.emplace_back(token);
        }
        ++count;
        if (columns != nullptr) {
            columns->push_back(begin + 1);
        }
    }

    std::string_view line;
    TokenVector& tokens;
    ColumnVector* columns;
    std::size_t count = 0;
    bool open = false;
    std::size_t begin = 0;
    std::size_t end = 0;
};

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
    const std::string_view kept = upToNul(line);
    scan.columns.clear();
    if (kept.find('"') == std::string_view::npos) {
        TokensOfPlainLine tokens(kept, scan.tokens, withColumns ? &scan.columns : nullptr);
        rewriteLine(kept, tokens);
        tokens.finish();
    } else {
        rewriteLine(kept, scan.rewritten, withColumns ? &scan.origins : nullptr);
        splitInto(scan.rewritten, scan.tokens);
        if (withColumns) {
            scan.columns.reserve(scan.tokens.size());
            splitTokens(scan.rewritten,
                        [&](std::size_t begin, std::size_t) { scan.columns.push_back(scan.origins[begin] + 1); });
        }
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
