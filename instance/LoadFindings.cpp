#include "LoadFindings.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>
#include <utility>

namespace tempora::detail {

namespace {

std::string lowerCase(std::string_view word) {
    std::string lower(word);
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return lower;
}

// Edits (insert, delete, replace, swap of neighbours) that turn one word into the other.
std::size_t editDistance(std::string_view a, std::string_view b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) {
        d[i][0] = i;
    }
    for (std::size_t j = 0; j <= b.size(); ++j) {
        d[0][j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

// Close enough to be a slip of the keyboard: one edit for short words, two for longer ones;
// words of two letters or fewer only when they differ in case.
bool isSlipOf(const std::string& word, std::string_view meant) {
    const std::string a = lowerCase(word);
    const std::string b = lowerCase(meant);
    if (a == b) {
        return true;
    }
    if (a.size() <= 2 || b.size() <= 2) {
        return false;
    }
    return editDistance(a, b) <= (b.size() >= 5 ? 2U : 1U);
}

bool isLineWord(const std::string& word) {
    static constexpr std::array<std::string_view, 12> WORDS = {
        "Variables", "variables", "Initial", "initial", "Goal", "goal", "Event", "event", "If", "if", "then", "Then"};
    return std::find(WORDS.begin(), WORDS.end(), word) != WORDS.end();
}

std::string inQuotes(std::string_view word) {
    std::string text;
    text.reserve(word.size() + 2);
    text.push_back('"');
    text.append(word);
    text.push_back('"');
    return text;
}

const char* lineName(LineKind kind) {
    switch (kind) {
        case LineKind::variables:
            return "a Variables line";
        case LineKind::initialState:
            return "an Initial State line";
        case LineKind::goal:
            return "a Goal line";
        case LineKind::event:
            return "an Event line";
        case LineKind::ifLine:
            return "an If line";
        case LineKind::thenLine:
            return "a then line";
    }
    return "this line";
}

std::string namesOf(const VarBitset& bits, const std::map<VarId, std::string>& names) {
    std::string text;
    for (std::size_t id = 0; id < bits.size(); ++id) {
        if (bits.test(id)) {
            const auto name = names.find(static_cast<VarId>(id));
            text += (text.empty() ? "" : ", ") + (name == names.end() ? std::to_string(id) : name->second);
        }
    }
    return text;
}

}  // namespace

std::string meantLineWord(const std::string& word) {
    static constexpr std::array<std::string_view, 6> MEANT = {"Variables", "Initial State", "Goal", "Event",
                                                              "If",        "then"};
    for (std::string_view meant : MEANT) {
        const std::string_view firstWord = meant.substr(0, meant.find(' '));
        if (isSlipOf(word, firstWord)) {
            return std::string(meant);
        }
    }
    return {};
}

LoadFindings::LoadFindings(std::vector<Diagnostic>* records, const std::vector<int>& lineNumbers,
                           const std::vector<ColumnVector>& columns)
    : records(records), lineNumbers(lineNumbers), columns(columns), firstRecord(records ? records->size() : 0) {}

Place LoadFindings::place(std::size_t line, std::size_t token) const {
    if (records == nullptr) {
        return {};
    }
    Place where;
    where.line = line < lineNumbers.size() ? lineNumbers[line] : static_cast<int>(line + 1);
    where.column = line < columns.size() && token < columns[line].size() ? static_cast<int>(columns[line][token]) : 1;
    return where;
}

void LoadFindings::add(Place where, Severity severity, const char* code, std::string message, std::string note) {
    if (records == nullptr) {
        return;
    }
    records->push_back(
        Diagnostic{std::string(), where.line, where.column, severity, code, std::move(message), std::move(note)});
}

void LoadFindings::unknownToken(std::size_t line, std::size_t token, const std::string& word) {
    static const LexScanner scanner;
    if (word.size() > 1 && word.back() == '.' && scanner.isIdName(word.substr(0, word.size() - 1))) {
        add(place(line, token), Severity::warning, "trailing-period",
            inQuotes(word) + " ends in a period, so it is not a name: it is left out",
            "did you mean " + inQuotes(word.substr(0, word.size() - 1)) + "?");
    } else {
        add(place(line, token), Severity::warning, "unknown-token",
            inQuotes(word) + " is no word, number or sign the reader knows: it is left out");
    }
}

void LoadFindings::commentAfterWord(std::size_t line, std::size_t token) {
    add(place(line, token), Severity::warning, "comment-after-word",
        "\"//\" starts a comment only as the first word of a line: the words after it are read as well",
        "put the comment on a line of its own");
}

void LoadFindings::passedOver(std::size_t line, std::size_t token, const std::string& word, TokenCategory category,
                              LineKind kind, bool& commentSeen, const char* note) {
    if (word == "//") {
        if (!commentSeen) {
            commentAfterWord(line, token);
        }
        commentSeen = true;
    } else if (category == UNKNOWN) {
        unknownToken(line, token, word);
    } else {
        add(place(line, token), Severity::warning, "ignored-word",
            inQuotes(word) + " is not read in " + lineName(kind) + " and is passed over", note);
    }
}

void LoadFindings::unreadLine(std::size_t line, const TokenVector& tokens) {
    const std::string& first = tokens[0];
    if (first == "//") {
        return;
    }
    if ((first == "Initial" || first == "initial") && tokens.size() >= 2 && tokens[1] != "State" &&
        tokens[1] != "state") {
        add(place(line, 1), Severity::warning, "misspelt-keyword",
            inQuotes(first) + " starts a line only when \"State\" follows: the line is ignored",
            "did you mean \"Initial State\"?");
        return;
    }
    if (isLineWord(first) || (tokens.size() == 2 && (first == "Initial" || first == "initial"))) {
        add(place(line, 0), Severity::warning, "lone-word",
            "nothing follows " + inQuotes(tokens.size() == 2 ? first + " " + tokens[1] : first) +
                ": a line of one line word is not read");
        return;
    }
    const std::string meant = meantLineWord(first);
    if (!meant.empty()) {
        add(place(line, 0), Severity::warning, "misspelt-keyword",
            inQuotes(first) + " is not a word a line can start with (case matters): the line is ignored",
            "did you mean " + inQuotes(meant) + "?");
        return;
    }
    add(place(line, 0), Severity::warning, "unknown-line", "the line starts with no known word: it is ignored",
        first[0] == '#' ? "comments start with \"//\"" : "");
}

void LoadFindings::conditionWords(std::size_t line, const TokenVector& tokens, const CategoryVector& categories,
                                  std::size_t start, LineKind kind) {
    if (kind == LineKind::goal && start < tokens.size()) {
        // The reader skips the word after "Goal" unread, whatever it is.
        if (tokens[start] != ":") {
            add(place(line, start), Severity::warning, "goal-colon",
                "the word after \"Goal\" is skipped: " + inQuotes(tokens[start]) + " is not read",
                categories[start] == ID_NAME ? "did you mean \"Goal: " + tokens[start] + "\"?"
                                             : std::string("did you mean \"Goal:\"?"));
        }
        ++start;
    }
    std::size_t pendingNot = tokens.size();
    bool commentSeen = false;
    for (std::size_t i = start; i < tokens.size(); ++i) {
        const std::string& token = tokens[i];
        if (token == "not" || token == "Not") {
            if (pendingNot != tokens.size()) {
                add(place(line, pendingNot), Severity::warning, "ignored-word",
                    "\"not\" negates nothing: another \"not\" follows it before any name");
            }
            pendingNot = i;
        } else if (categories[i] == ID_NAME) {
            pendingNot = tokens.size();
        } else if (token == "and" || token == "And" || token == "the" || token == "The" || token == "," ||
                   token == ":" || token == "&&") {
            // filler words: passed over, as they mean nothing more
        } else if (token == "or" || token == "Or" || token == "||") {
            add(place(line, i), Severity::warning, "or-as-and",
                inQuotes(token) + " is read as \"and\": every name of the line is needed",
                kind == LineKind::ifLine ? "write one rule for each alternative" : "");
        } else if ((token == "then" || token == "Then") && kind == LineKind::ifLine) {
            add(place(line, i), Severity::warning, "if-then-one-line",
                "\"then\" on an If line is passed over: the names after it are pre-conditions too",
                "put \"then ...\" on a line of its own");
        } else {
            passedOver(line, i, token, categories[i], kind, commentSeen, token == "!" ? "did you mean \"not\"?" : "");
        }
    }
    if (pendingNot != tokens.size()) {
        add(place(line, pendingNot), Severity::warning, "ignored-word",
            "\"not\" negates nothing: no name follows it on the line");
    }
}

void LoadFindings::variablesWords(std::size_t line, const TokenVector& tokens, const CategoryVector& categories) {
    bool commentSeen = false;
    for (std::size_t i = 1; i < tokens.size(); ++i) {
        const std::string& token = tokens[i];
        if (categories[i] == ID_NAME || token == "," || token == ":" || token == "and" || token == "And") {
            continue;
        }
        if (categories[i] == KEYWORD) {
            add(place(line, i), Severity::warning, "keyword-name",
                inQuotes(token) + " is a keyword and can't be a variable name: it is not declared");
        } else {
            passedOver(line, i, token, categories[i], LineKind::variables, commentSeen, "");
        }
    }
}

void LoadFindings::eventWords(std::size_t line, const TokenVector& tokens, const CategoryVector& categories,
                              std::size_t firstBound, std::size_t secondBound) {
    bool commentSeen = false;
    for (std::size_t i = 2; i < tokens.size(); ++i) {
        const std::string& token = tokens[i];
        const bool isBound = i == firstBound || i == secondBound;
        if (isBound || token == "happens" || token == "happen" || token == "occurs" || token == "occur" ||
            token == "between" || token == "and" || token == "And" || token == "," || token == ":") {
            continue;
        }
        if (token == "-" && i + 1 < tokens.size() && (i + 1 == firstBound || i + 1 == secondBound)) {
            add(place(line, i), Severity::warning, "sign-ignored",
                "there are no signs: \"-" + tokens[i + 1] + "\" is read as " + tokens[i + 1]);
        } else {
            passedOver(line, i, token, categories[i], LineKind::event, commentSeen,
                       categories[i] == NUMERICAL_LITERAL ? "an Event line reads its first two numbers only" : "");
        }
    }
}

void LoadFindings::nameUsed(const std::string& name, Place where, bool isDeclaration) {
    if (isDeclaration) {
        declared.insert(name);
    } else {
        firstUse.emplace(name, where);
    }
}

void LoadFindings::nameGivenId(const std::string& name, VarId id, Place where) {
    if (records == nullptr) {
        return;
    }
    names[id] = name;
    if (id >= MAX_NUM_OF_VARIABLES) {
        add(where, Severity::warning, "too-many-variables",
            inQuotes(name) + " is variable number " + std::to_string(id + 1) + ": at most " +
                std::to_string(MAX_NUM_OF_VARIABLES) + " take part in states, and it is refused wherever one names it");
    }
}

void LoadFindings::refusedId(const std::vector<const IdList*>& lists, const std::string& what) {
    if (records == nullptr) {
        return;
    }
    for (const IdList* list : lists) {
        for (std::size_t n = 0; n < list->ids.size() && n < list->places.size(); ++n) {
            if (list->ids[n] >= MAX_NUM_OF_VARIABLES) {
                const auto name = names.find(list->ids[n]);
                add(list->places[n], Severity::error, "too-many-variables",
                    inQuotes(name == names.end() ? std::string("?") : name->second) + " is refused: at most " +
                        std::to_string(MAX_NUM_OF_VARIABLES) + " variables take part in states, so " + what +
                        " is left without it and what follows it");
                return;
            }
        }
    }
}

void LoadFindings::ruleChecks(const CausalRule& rule, Place ifLine, Place thenLine) {
    const ConditionSet& pre = rule.preConditions;
    const ConditionSet& post = rule.postConditions;
    const VarBitset preBoth = pre.positiveVarBitset & pre.negativeVarBitset;
    if (preBoth.any()) {
        add(ifLine, Severity::warning, "contradiction",
            "the pre-conditions need " + namesOf(preBoth, names) + " both true and false: this rule never applies");
        return;
    }
    const VarBitset postBoth = post.positiveVarBitset & post.negativeVarBitset;
    if (postBoth.any()) {
        add(thenLine, Severity::warning, "contradiction",
            "the post-conditions make " + namesOf(postBoth, names) + " true and then false: it ends false");
    }
    // Where the rule applies, what it makes false is already false and what it makes true
    // (and not false again) is already true.
    const VarBitset madeFalse = post.negativeVarBitset;
    const VarBitset madeTrue = post.positiveVarBitset & ~post.negativeVarBitset;
    if ((madeFalse & ~pre.negativeVarBitset).none() && (madeTrue & ~pre.positiveVarBitset).none()) {
        add(thenLine, Severity::warning, "no-effect",
            "this rule changes nothing: in every state where it applies its post-conditions hold already");
    }
}

void LoadFindings::finish(const TemporalInstance& instance, std::size_t readLines, std::size_t unreadLines,
                          bool sawVariablesLine) {
    if (records == nullptr) {
        return;
    }
    const Place top{lineNumbers.empty() ? 1 : lineNumbers.front(), 1};
    if (readLines == 0 || (!sawVariablesLine && unreadLines > readLines)) {
        // What a file that is no description gives line by line says nothing more.
        records->erase(records->begin() + static_cast<std::ptrdiff_t>(firstRecord), records->end());
        add(top, Severity::error, "not-a-description",
            readLines == 0 ? std::string("this is not a description: no line of it is one the reader takes")
                           : "this is not a description: " + std::to_string(unreadLines) + " of its " +
                                 std::to_string(readLines + unreadLines) +
                                 " lines start with no known word, and no Variables line declares a variable",
            "a description's lines start with Variables, Initial State, Goal, Event, If or then");
        return;
    }

    for (const auto& [name, where] : firstUse) {
        if (declared.count(name) != 0) {
            continue;
        }
        std::string note;
        for (const std::string& known : declared) {
            if (isSlipOf(name, known)) {
                note = "did you mean " + inQuotes(known) + "?";
                break;
            }
        }
        add(where, Severity::warning, "undeclared", inQuotes(name) + " is not declared on a Variables line",
            std::move(note));
    }

    if (initialLine.line != 0 && initialNamed && instance.initialState.stateBitset.none()) {
        add(initialLine, Severity::warning, "empty-initial-state",
            "the initial state ends up empty although its line names variables: every variable starts false");
    }

    const ConditionSet& goal = instance.goal;
    if (goal.positiveVarBitset.none() && goal.negativeVarBitset.none()) {
        if (goalLine.line == 0) {
            add(top, Severity::error, "empty-goal",
                "there is no Goal line: the goal is empty, so every state reaches it");
        } else {
            add(goalLine, Severity::error, "empty-goal",
                goalNamed ? "the goal ends up empty although its line names variables: every state reaches it"
                          : "the goal is empty: every state reaches it");
        }
        return;
    }
    auto goalPlace = [&](std::size_t id) {
        const auto where = goalPlaces.find(static_cast<VarId>(id));
        return where == goalPlaces.end() ? goalLine : where->second;
    };
    const VarBitset both = goal.positiveVarBitset & goal.negativeVarBitset;
    for (std::size_t id = 0; id < both.size(); ++id) {
        if (both.test(id)) {
            add(goalPlace(id), Severity::error, "contradiction",
                "the goal needs " + names[static_cast<VarId>(id)] + " both true and false: it never holds");
        }
    }
    VarBitset canMakeTrue;
    VarBitset canMakeFalse;
    for (const Event& event : instance.vectOfEvents) {
        for (const CausalRule& rule : event.vectOfCausalRules) {
            canMakeTrue |= rule.postConditions.positiveVarBitset & ~rule.postConditions.negativeVarBitset;
            canMakeFalse |= rule.postConditions.negativeVarBitset;
        }
    }
    const VarBitset start = instance.initialState.stateBitset;
    const VarBitset neverTrue = goal.positiveVarBitset & ~both & ~start & ~canMakeTrue;
    const VarBitset neverFalse = goal.negativeVarBitset & ~both & start & ~canMakeFalse;
    for (std::size_t id = 0; id < MAX_NUM_OF_VARIABLES; ++id) {
        if (neverTrue.test(id) || neverFalse.test(id)) {
            const bool needTrue = neverTrue.test(id);
            add(goalPlace(id), Severity::error, "unreachable-goal",
                "the goal needs " + names[static_cast<VarId>(id)] + (needTrue ? " true" : " false") + ": it starts " +
                    (needTrue ? "false" : "true") + " and no rule of any event makes it " +
                    (needTrue ? "true" : "false"));
        }
    }
}

}  // namespace tempora::detail
