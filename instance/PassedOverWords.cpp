// The findings about single words: lines read as no kind, and the words of a line that its
// kind does not read.

#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

#include "LoadFindings.h"

namespace tempora::detail {

// A word is compared with "..."sv: the lengths first, where a C string is measured and compared
// byte by byte.
using namespace std::string_view_literals;

namespace {

// Compares whole words in exact case, which is why callers list both "and" and "And".
bool isOneOf(const std::string& word, std::initializer_list<std::string_view> words) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

// The kind of line meant by a first word the reader does not take (`Evnet`, `GOAL`), or none.
const LineKindInfo* meantLineKind(const std::string& word) {
    for (const LineKindInfo& info : LINE_KINDS) {
        if (isSlipOf(word, info.word)) {
            return &info;
        }
    }
    return nullptr;
}

// A line the reader leaves unread decides results when it was meant as a line that states
// or changes what is true; a Variables line only declares names, which their use declares
// as well.
Severity unreadLineSeverity(LineKind meant) {
    return meant == LineKind::variables ? Severity::warning : Severity::error;
}

// A line word alone leaves out a structure of the file when it starts an event or a rule; a
// Goal, Initial State or Variables line of no names says what the file says without it.
Severity loneWordSeverity(const std::string& word) {
    for (LineKind kind : {LineKind::event, LineKind::if_line, LineKind::then_line}) {
        if (lineKindInfo(kind).isWord(word)) {
            return Severity::error;
        }
    }
    return Severity::warning;
}

const char* lineName(LineKind kind) { return lineKindInfo(kind).name; }

}  // namespace

void LoadFindings::unreadLine(const ScannedLine& line) {
    if (!collecting()) {
        return;
    }
    const TokenVector& tokens = line.tokens;
    const std::string& first = tokens[0];
    // A comment is a line the format has, not one the reader passed over.
    if (first == "//"sv) {
        return;
    }
    ++unreadLines;
    const LineKindInfo& initialState = lineKindInfo(LineKind::initial_state);
    const bool initial = initialState.isWord(first);
    if (initial && tokens.size() >= 2 && !initialState.isSecond(tokens[1])) {
        add(place(line, 1), DiagnosticCode::misspelt_keyword, unreadLineSeverity(LineKind::initial_state),
            inQuotes(first) + " starts a line only when \"State\" follows: the line is ignored",
            "did you mean \"Initial State\"?");
    } else if (isLineWord(first) || (tokens.size() == 2 && initial)) {
        add(place(line, 0), DiagnosticCode::lone_word, loneWordSeverity(first),
            "nothing follows " + inQuotes(tokens.size() == 2 ? first + " " + tokens[1] : first) +
                ": a line of one line word is not read");
        if (lineKindInfo(LineKind::goal).isWord(first)) {
            markGoalLine(line.number);
        }
    } else if (const LineKindInfo* meant = meantLineKind(first); meant != nullptr) {
        add(place(line, 0), DiagnosticCode::misspelt_keyword, unreadLineSeverity(meant->kind),
            inQuotes(first) + " is not a word a line can start with (case matters): the line is ignored",
            "did you mean " + inQuotes(meant->written()) + "?");
        if (meant->kind == LineKind::goal) {
            markGoalLine(line.number);
        }
    } else {
        add(place(line, 0), DiagnosticCode::unknown_line, "the line starts with no known word: it is ignored",
            first[0] == '#' ? "comments start with \"//\"" : "");
    }
}

void LoadFindings::unknownToken(const ScannedLine& line, std::size_t token, const std::string& word, LineKind kind) {
    static const LexScanner scanner;
    if (word.size() > 1 && word.back() == '.' && scanner.isIdName(word.substr(0, word.size() - 1))) {
        add(place(line, token), DiagnosticCode::trailing_period,
            inQuotes(word) + " ends in a period, so it is not a name: it is left out",
            "did you mean " + inQuotes(word.substr(0, word.size() - 1)) + "?");
    } else {
        // In a state or condition list the token may be a name the file means, left out of it.
        const bool listed = kind != LineKind::variables && kind != LineKind::event;
        add(place(line, token), DiagnosticCode::unknown_token, listed ? Severity::error : Severity::warning,
            inQuotes(word) + " is no word, number or sign the reader knows: it is left out");
    }
}

void LoadFindings::passedOver(const ScannedLine& line, std::size_t token, LineKind kind, bool& commentSeen,
                              const char* note) {
    const std::string& word = line.tokens[token];
    if (word == "//"sv) {
        if (!commentSeen) {
            add(place(line, token), DiagnosticCode::comment_after_word,
                "\"//\" starts a comment only as the first word of a line: the words after it are read as well",
                "put the comment on a line of its own");
        }
        commentSeen = true;
    } else if (line.categories[token] == UNKNOWN) {
        unknownToken(line, token, word, kind);
    } else {
        add(place(line, token), DiagnosticCode::ignored_word,
            inQuotes(word) + " is not read in " + lineName(kind) + " and is passed over", note);
    }
}

// A colon here is the expected form and gives nothing. In `Goal light` the word `light` is the one
// lost, and the hint is "Goal: light"; a word that can't be a name gets the bare "Goal:".
void LoadFindings::skippedGoalWord(const ScannedLine& line, std::size_t token) {
    const std::string& word = line.tokens[token];
    if (word != ":"sv) {
        add(place(line, token), DiagnosticCode::goal_colon,
            "the word after \"Goal\" is skipped: " + inQuotes(word) + " is not read",
            line.categories[token] == ID_NAME ? "did you mean \"Goal: " + word + "\"?"
                                              : std::string("did you mean \"Goal:\"?"));
    }
}

// Handles the words of a condition that are neither names nor "not"; conditionWords takes those
// out first.
void LoadFindings::conditionWord(const ScannedLine& line, std::size_t token, LineKind kind, bool& commentSeen) {
    const std::string& word = line.tokens[token];
    if (isOneOf(word, {"and", "And", "the", "The", ",", ":", "&&"})) {
        // filler words: passed over, as they mean nothing more
    } else if (isOneOf(word, {"or", "Or", "||"})) {
        add(place(line, token), DiagnosticCode::or_as_and,
            inQuotes(word) + " is read as \"and\": every name of the line is needed",
            kind == LineKind::if_line ? "write one rule for each alternative" : "");
    } else if ((word == "then"sv || word == "Then"sv) && kind == LineKind::if_line) {
        // Only on an If line: a "then" in a condition of another kind goes on to passedOver as an
        // ordinary ignored word.
        add(place(line, token), DiagnosticCode::if_then_one_line,
            "\"then\" on an If line is passed over: the names after it are pre-conditions too",
            "put \"then ...\" on a line of its own");
    } else {
        passedOver(line, token, kind, commentSeen, word == "!"sv ? "did you mean \"not\"?" : "");
    }
}

// Follows the "not" words of a line to see whether each meets a name, and hands the remaining
// words to conditionWord. `start` is the first token after the words that open the line.
void LoadFindings::conditionWords(const ScannedLine& line, std::size_t start, LineKind kind) {
    const TokenVector& tokens = line.tokens;
    if (kind == LineKind::goal && start < tokens.size()) {
        // The reader skips the word after "Goal" unread, whatever it is.
        skippedGoalWord(line, start);
        ++start;
    }
    // No token has this index, so it can stand for "no \"not\" is waiting".
    const std::size_t none = tokens.size();
    std::size_t pendingNot = none;
    bool commentSeen = false;
    for (std::size_t i = start; i < tokens.size(); ++i) {
        if (tokens[i] == "not"sv || tokens[i] == "Not"sv) {
            // In `not not x` the first "not" is reported and the second takes its place, to be
            // used up by `x`.
            if (pendingNot != none) {
                add(place(line, pendingNot), DiagnosticCode::ignored_word,
                    "\"not\" negates nothing: another \"not\" follows it before any name");
            }
            pendingNot = i;
        } else if (line.categories[i] == ID_NAME) {
            pendingNot = none;
        } else {
            // A word handled here leaves a waiting "not" in place, so in `not the x` it still
            // reaches `x`.
            conditionWord(line, i, kind, commentSeen);
        }
    }
    // Known only once the line is done, so this finding is added after those of the words behind
    // the "not".
    if (pendingNot != none) {
        add(place(line, pendingNot), DiagnosticCode::ignored_word,
            "\"not\" negates nothing: no name follows it on the line");
    }
}

// Starts behind the line word. Names and separators pass without a finding.
void LoadFindings::variablesWords(const ScannedLine& line) {
    bool commentSeen = false;
    for (std::size_t i = 1; i < line.tokens.size(); ++i) {
        const std::string& token = line.tokens[i];
        if (line.categories[i] == ID_NAME || isOneOf(token, {",", ":", "and", "And"})) {
            continue;
        }
        // Tested after the separators, so that "and" is let through whatever category the scanner
        // gave it.
        if (line.categories[i] == KEYWORD) {
            add(place(line, i), DiagnosticCode::keyword_name,
                inQuotes(token) + " is a keyword and can't be a variable name: it is not declared");
        } else {
            passedOver(line, i, LineKind::variables, commentSeen, "");
        }
    }
}

// `bounds` holds the token indices of the two numbers read as the interval. The loop starts at 2,
// past the line word and the event's name.
void LoadFindings::eventWords(const ScannedLine& line, EventBounds bounds) {
    const TokenVector& tokens = line.tokens;
    auto isBound = [&](std::size_t i) { return i == bounds.first || i == bounds.second; };
    bool commentSeen = false;
    for (std::size_t i = 2; i < tokens.size(); ++i) {
        const std::string& token = tokens[i];
        if (isBound(i) || isOneOf(token, {"happens", "happen", "occurs", "occur", "between", "and", "And", ",", ":"})) {
            continue;
        }
        // Only a "-" directly before a bound is a lost sign: with the tokens `-` and `3`, the
        // finding says that "-3" is read as 3. Any other "-" is passed over like a stray word.
        if (token == "-"sv && i + 1 < tokens.size() && isBound(i + 1)) {
            add(place(line, i), DiagnosticCode::sign_ignored,
                "there are no signs: \"-" + tokens[i + 1] + "\" is read as " + tokens[i + 1]);
        } else {
            // In `Event e between 1 and 5 7`, with 1 and 5 as bounds, the 7 gets the note about
            // the first two numbers.
            passedOver(line, i, LineKind::event, commentSeen,
                       line.categories[i] == NUMERICAL_LITERAL ? "an Event line reads its first two numbers only" : "");
        }
    }
}

}  // namespace tempora::detail
