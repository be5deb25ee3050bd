#pragma once

// The kinds of description line the parser reads, by their first word (and, for the Initial
// State line, its second), in one list: what names a kind, how findings name it, and the
// words a misspelt first word is measured against.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tempora/lexer/LexScanner.h"

namespace tempora::detail {

// X(enumerator, first word, its other case, second word, its other case, name in findings);
// the first spelling of a word is the one the format writes.
// clang-format off
#define TEMPORA_LINE_KINDS(X) \
    X(variables, "Variables", "variables", "", "", "a Variables line") \
    X(initial_state, "Initial", "initial", "State", "state", "an Initial State line") \
    X(goal, "Goal", "goal", "", "", "a Goal line") \
    X(event, "Event", "event", "", "", "an Event line") \
    X(if_line, "If", "if", "", "", "an If line") \
    X(then_line, "then", "Then", "", "", "a then line")
// clang-format on

enum class LineKind : std::uint8_t {
#define TEMPORA_LINE_KIND_ENUMERATOR(kind, word, otherCase, second, secondOtherCase, name) kind,
    TEMPORA_LINE_KINDS(TEMPORA_LINE_KIND_ENUMERATOR)
#undef TEMPORA_LINE_KIND_ENUMERATOR
};

struct LineKindInfo {
    LineKind kind;
    std::string_view word;
    std::string_view otherCase;
    std::string_view second;  // empty: the first word alone names the kind
    std::string_view secondOtherCase;
    const char* name;

    bool isWord(std::string_view token) const { return token == word || token == otherCase; }
    bool isSecond(std::string_view token) const { return token == second || token == secondOtherCase; }
    // The words as the format writes them: "Initial State".
    std::string written() const {
        return second.empty() ? std::string(word) : std::string(word) + ' ' + std::string(second);
    }
};

inline constexpr std::array LINE_KINDS = {
#define TEMPORA_LINE_KIND_ROW(kind, word, otherCase, second, secondOtherCase, name) \
    LineKindInfo{LineKind::kind, word, otherCase, second, secondOtherCase, name},
    TEMPORA_LINE_KINDS(TEMPORA_LINE_KIND_ROW)
#undef TEMPORA_LINE_KIND_ROW
};

constexpr const LineKindInfo& lineKindInfo(LineKind kind) { return LINE_KINDS[static_cast<std::size_t>(kind)]; }

// The kind of a line by its first words; none for a line of fewer than two tokens.
inline std::optional<LineKind> kindOfLine(const TokenVector& tokens) {
    if (tokens.size() < 2) {
        return std::nullopt;
    }
    for (const LineKindInfo& info : LINE_KINDS) {
        if (info.isWord(tokens[0]) && (info.second.empty() || (tokens.size() >= 3 && info.isSecond(tokens[1])))) {
            return info.kind;
        }
    }
    return std::nullopt;
}

// Whether the word is the first word of some kind of line.
inline bool isLineWord(std::string_view word) {
    for (const LineKindInfo& info : LINE_KINDS) {
        if (info.isWord(word)) {
            return true;
        }
    }
    return false;
}

}  // namespace tempora::detail
