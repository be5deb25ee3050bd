// The strict reader of a condition given apart from a description. It scans the text as the
// description reader scans a line, then reads the words one by one: a name, or "not" before
// one, then a separator, and so on. Every word out of place is an error of its own, and reading
// goes on after it, so that one call names every fault of the text.

#include "tempora/instance/Condition.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "LoadFindings.h"
#include "tempora/lexer/LexScanner.h"
#include "tempora/util/Output.h"

namespace tempora {

using namespace std::string_view_literals;
using detail::inQuotes;
using detail::isSlipOf;

namespace {

bool isSeparator(std::string_view word) { return word == ","sv || word == "and"sv || word == "And"sv; }
bool isNegation(std::string_view word) { return word == "not"sv || word == "Not"sv; }
bool isOr(std::string_view word) { return word == "or"sv || word == "Or"sv; }

// What the reading of one condition carries from word to word.
struct ConditionReading {
    const TemporalInstance& instance;
    ConditionRead read;
    // Whether the next word should be a name (or "not" before one), and the column of a
    // "not" still waiting for its name (0 when none is).
    bool wantName = true;
    std::size_t pendingNot = 0;
    bool namedAny = false;
    // The column where each variable was first named, by id, for a contradiction's place.
    std::size_t named[MAX_NUM_OF_VARIABLES] = {};

    void error(DiagnosticCode code, std::size_t column, std::string message, std::string note = {}) {
        read.diagnostics.push_back(
            Diagnostic{"", 0, static_cast<int>(column), Severity::error, code, std::move(message), std::move(note)});
    }
};

// The instance's variable closest to a name it does not have, as the loader suggests a
// declared name for an undeclared one; empty when none is close.
std::string meantVariable(const TemporalInstance& instance, const std::string& name) {
    for (const auto& [known, id] : instance.mapVarNameToVarId) {
        if (id < MAX_NUM_OF_VARIABLES && isSlipOf(name, known)) {
            return known;
        }
    }
    return {};
}

void readName(ConditionReading& reading, const std::string& name, std::size_t column) {
    const bool negated = reading.pendingNot != 0;
    reading.pendingNot = 0;
    reading.wantName = false;
    reading.namedAny = true;
    const auto found = reading.instance.mapVarNameToVarId.find(name);
    if (found == reading.instance.mapVarNameToVarId.end()) {
        const std::string meant = meantVariable(reading.instance, name);
        reading.error(DiagnosticCode::unknown_variable, column,
                      inQuotes(name) + " is not a variable of the description",
                      meant.empty() ? std::string() : "did you mean " + inQuotes(meant) + "?");
        return;
    }
    const VarId id = found->second;
    if (id >= MAX_NUM_OF_VARIABLES) {
        reading.error(DiagnosticCode::too_many_variables, column,
                      inQuotes(name) + " is not one of the " + std::to_string(MAX_NUM_OF_VARIABLES) +
                          " variables that take part in states");
        return;
    }
    const auto bit = static_cast<std::uint16_t>(1U << id);
    ConditionMasks& masks = reading.read.masks;
    std::uint16_t& same = negated ? masks.negative : masks.positive;
    const std::uint16_t other = negated ? masks.positive : masks.negative;
    if ((other & bit) != 0) {
        reading.error(DiagnosticCode::contradictory_condition, column,
                      inQuotes(name) + " is required both true and false: the condition never holds",
                      "the name is first given at column " + std::to_string(reading.named[id]));
    }
    same = static_cast<std::uint16_t>(same | bit);
    if (reading.named[id] == 0) {
        reading.named[id] = column;
    }
}

void readWord(ConditionReading& reading, const std::string& word, TokenCategory category, std::size_t column) {
    if (isOr(word)) {
        reading.error(DiagnosticCode::or_in_condition, column,
                      inQuotes(word) + " in a condition: a condition holds when all of its names do",
                      "give each alternative as a condition of its own");
        reading.wantName = true;
    } else if (isSeparator(word)) {
        if (reading.wantName) {
            reading.error(DiagnosticCode::condition_syntax, column, inQuotes(word) + " stands where a name is wanted");
        }
        reading.wantName = true;
    } else if (!reading.wantName && (isNegation(word) || category == ID_NAME)) {
        reading.error(DiagnosticCode::condition_syntax, column,
                      "a comma or \"and\" is missing before " + inQuotes(word));
        reading.wantName = true;
        readWord(reading, word, category, column);
    } else if (isNegation(word)) {
        if (reading.pendingNot != 0) {
            reading.error(DiagnosticCode::condition_syntax, column, "\"not\" follows \"not\"");
        }
        reading.pendingNot = column;
    } else if (category == ID_NAME) {
        readName(reading, word, column);
    } else {
        // A stray word takes the place of a name, so that the word after it is read as after a
        // name; "!" is read as the "not" it stands for.
        const bool bang = word == "!"sv;
        reading.error(DiagnosticCode::condition_syntax, column, inQuotes(word) + " is not a variable's name",
                      bang ? "did you mean \"not\"?" : "");
        if (bang) {
            reading.pendingNot = column;
        } else {
            reading.wantName = false;
            reading.pendingNot = 0;
        }
    }
}

// The errors the end of the text shows: a "not" or a separator with no name after it, or no
// name at all.
void readEnd(ConditionReading& reading, std::size_t words) {
    if (reading.pendingNot != 0) {
        reading.error(DiagnosticCode::condition_syntax, reading.pendingNot, "\"not\" is followed by no name");
    } else if (reading.wantName && reading.namedAny) {
        reading.error(DiagnosticCode::condition_syntax, 0, "the condition ends where a name is wanted");
    }
    if (!reading.namedAny && words == 0) {
        reading.error(DiagnosticCode::empty_condition, 0, "the condition names no variable");
    }
}

}  // namespace

ConditionRead readCondition(std::string_view text, const TemporalInstance& instance) {
    ConditionReading reading{instance, {}};
    // The scanner ends a line at its first NUL byte, which no condition holds.
    const std::size_t nul = text.find('\0');
    if (nul != std::string_view::npos) {
        reading.error(DiagnosticCode::condition_syntax, nul + 1, "a condition holds no NUL byte");
        return std::move(reading.read);
    }
    ScannedTokens scan;
    LexScanner().scanLine(text, scan, true, discardStream());
    const std::size_t words = scan.tokens.size();
    std::size_t i = 0;
    // A condition copied with its line word: one fault, and the rest read as the condition.
    if (words >= 2 && scan.tokens[0] == "Goal"sv && scan.categories[1] == COLON) {
        reading.error(DiagnosticCode::condition_syntax, 1, "the condition starts with \"Goal:\"",
                      "write the condition without \"Goal:\"");
        i = 2;
    }
    for (; i < words; ++i) {
        readWord(reading, scan.tokens[i], scan.categories[i], scan.columns[i]);
    }
    readEnd(reading, words);
    return std::move(reading.read);
}

PropertyRead readProperty(const TemporalInstance& instance, const std::vector<std::string>& goals,
                          const std::vector<std::string>& avoided) {
    PropertyRead read;
    std::vector<ConditionMasks> masks[2];
    for (const bool isAvoided : {false, true}) {
        const std::vector<std::string>& texts = isAvoided ? avoided : goals;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            ConditionRead condition = readCondition(texts[i], instance);
            masks[isAvoided ? 1 : 0].push_back(condition.masks);
            for (Diagnostic& diagnostic : condition.diagnostics) {
                read.faults.push_back(ConditionFault{isAvoided, i, std::move(diagnostic)});
            }
        }
    }
    read.property = Property::of(instance, std::move(masks[0]), std::move(masks[1]));
    return read;
}

std::string conditionText(const ConditionMasks& masks, const TemporalInstance& instance) {
    std::string text;
    for (const bool negated : {false, true}) {
        for (const auto& [id, name] : instance.mapVarIdToVarName) {
            const std::uint16_t bits = negated ? masks.negative : masks.positive;
            if (id < MAX_NUM_OF_VARIABLES && (bits >> id & 1U) != 0) {
                text += text.empty() ? "" : ", ";
                text += negated ? "not " + name : name;
            }
        }
    }
    return text;
}

}  // namespace tempora
