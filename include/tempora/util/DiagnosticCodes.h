#pragma once

// Every kind of finding the system reports, in one table: the description loader's (what
// tempora-cli check prints), a file that cannot be read, what reading a plan back and
// validating it finds, and what reading a condition apart from a description finds. A finding names its kind by the
// enum, so that a code cannot be misspelt; the text is what the output shows in brackets and JSON. docs/cli.md lists
// the same codes with their severities (tests/util/test_diagnostic_codes.cpp compares the two).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "tempora/util/Severity.h"

namespace tempora {

// The one list of codes: X(enumerator, text, severity, also as, meaning) for each, the
// enumerator of DiagnosticCode and its row of DIAGNOSTIC_CODES (see DiagnosticCodeInfo; "none"
// where a code has one severity alone). A new code is a new line here. A loader's finding is an
// error when the loaded model differs from what the file says in a way that decides results
// (every command that computes refuses the description for it), a warning when it cannot
// change a result or states a consequence of a model read as written, a note when it tells of
// a documented reading.
// clang-format off
#define TEMPORA_DIAGNOSTIC_CODES(X) \
    /* The description loader. */ \
    X(unknown_line, "unknown-line", warning, none, \
      "a line starts with no word the reader knows and is ignored") \
    X(misspelt_keyword, "misspelt-keyword", error, warning, \
      "a line starts with a misspelt or miscased line word and is ignored") \
    X(lone_word, "lone-word", error, warning, \
      "a line word stands alone on its line, which is not read") \
    X(ignored_word, "ignored-word", warning, none, \
      "a word the line kind does not read is passed over") \
    X(unknown_token, "unknown-token", error, warning, \
      "a token of no category the scanner knows is left out") \
    X(or_as_and, "or-as-and", error, none, \
      "\"or\" is read as \"and\"") \
    X(goal_colon, "goal-colon", error, none, \
      "the word after \"Goal\" is skipped although it is not the colon") \
    X(comment_after_word, "comment-after-word", error, none, \
      "\"//\" after the first word starts no comment: the words after it are read") \
    X(if_then_one_line, "if-then-one-line", error, none, \
      "\"then\" on an If line is passed over: the names after it are pre-conditions") \
    X(if_without_then, "if-without-then", warning, none, \
      "an If line that no then line follows makes no rule") \
    X(then_without_if, "then-without-if", note, none, \
      "a then line without an If line makes a rule that applies in every state") \
    X(rule_before_event, "rule-before-event", warning, none, \
      "a rule before any Event line makes a nameless event in [0, 0]") \
    X(missing_bound, "missing-bound", error, none, \
      "an Event line gives fewer than two bounds: the missing one is kept from the event before") \
    X(bad_interval, "bad-interval", warning, none, \
      "an event's interval does not begin before it ends, so the planner refuses the instance") \
    X(event_without_rule, "event-without-rule", warning, none, \
      "an event without a rule is left out") \
    X(event_name, "event-name", warning, none, \
      "the word after \"Event\" is not a name, yet names the event") \
    X(duplicate_event, "duplicate-event", warning, none, \
      "a second event has a name already used") \
    X(undeclared, "undeclared", warning, error, \
      "a name is used that no Variables line declares") \
    X(too_many_variables, "too-many-variables", warning, error, \
      "a variable beyond the 16 that take part in states, refused wherever it is put in one") \
    X(too_many_names, "too-many-names", error, none, \
      "a name beyond the 65536 that can be given ids gets none") \
    X(contradiction, "contradiction", warning, none, \
      "a variable is both needed or made true and false (in the goal, which then never holds)") \
    X(no_effect, "no-effect", warning, none, \
      "a rule changes nothing where it applies, or a then line makes no rule") \
    X(trailing_period, "trailing-period", error, none, \
      "a name ending in a period is no name and is left out") \
    X(keyword_name, "keyword-name", warning, none, \
      "a keyword stands where a name is wanted") \
    X(sign_ignored, "sign-ignored", error, none, \
      "a minus sign before a bound is passed over") \
    X(empty_goal, "empty-goal", error, none, \
      "the goal is empty, so every state reaches it") \
    X(empty_initial_state, "empty-initial-state", warning, none, \
      "the Initial State line names variables, yet the state ends up empty") \
    X(replaced, "replaced", warning, none, \
      "a second Goal or Initial State line replaces the first") \
    X(not_a_description, "not-a-description", error, none, \
      "the file is no description: no line the reader takes, or mostly unknown lines") \
    X(unreachable_goal, "unreachable-goal", warning, none, \
      "the goal needs a value that a variable does not start with and no rule gives it") \
    X(unrepresentable_bound, "unrepresentable-bound", error, none, \
      "a bound is beyond the largest finite number or has more digits than a number keeps") \
    X(goal_holds_initially, "goal-holds-initially", note, none, \
      "the initial state satisfies the goal: plan finds the empty plan, while a run reaches the goal only when it holds after one of its events") \
    /* Any file a command reads: a description or a plan. */ \
    X(unreadable, "unreadable", error, none, \
      "the file does not exist or cannot be read") \
    /* A plan read back and validated against its instance. */ \
    X(unknown_event, "unknown-event", error, none, \
      "the plan names an event the instance does not have") \
    X(unknown_rule, "unknown-rule", error, none, \
      "the plan applies a rule its event does not have") \
    X(repeated_event, "repeated-event", error, none, \
      "the plan lets an event occur a second time") \
    X(chain_order, "chain-order", error, none, \
      "the plan lets an event occur out of the order of its chain") \
    X(chain_blocked, "chain-blocked", error, none, \
      "the plan lets an event occur before another chain's next event that must precede it") \
    X(time_order, "time-order", error, none, \
      "a time point of the plan is not after the previous step's") \
    X(outside_interval, "outside-interval", error, none, \
      "a time point of the plan lies outside its event's interval") \
    X(missing_event, "missing-event", error, warning, \
      "the plan leaves out an event whose interval closes before one of its time points (read as a run: at or before; read with any rule a warning)") \
    X(state_mismatch, "state-mismatch", error, none, \
      "a state the plan shows differs from the replay's, or names variables the instance lacks") \
    X(goal_not_reached, "goal-not-reached", error, none, \
      "the plan ends in a state that does not satisfy the goal") \
    X(rule_not_applicable, "rule-not-applicable", warning, none, \
      "read with any rule, the plan applies a rule whose pre-conditions do not hold, or none where one holds: the event has no effect") \
    X(time_rounded, "time-rounded", warning, none, \
      "two time points of the solution text read the same, so their order cannot be told") \
    X(not_random_rule, "not-random-rule", note, none, \
      "read with any rule, the plan applies a rule other than the one a random run would apply") \
    X(not_run_rule, "not-run-rule", error, none, \
      "read as a run, the plan applies a rule (or none) other than the one a run applies there") \
    X(no_plan, "no-plan", error, none, \
      "the plan file says that no plan was found") \
    X(not_a_plan, "not-a-plan", error, none, \
      "the plan file holds no plan the reader can read") \
    /* A condition read apart from a description (a goal or an avoided condition). */ \
    X(unknown_variable, "unknown-variable", error, none, \
      "a condition names a variable the description does not have") \
    X(or_in_condition, "or-in-condition", error, none, \
      "\"or\" in a condition, which holds all of its names: each alternative is a condition of its own") \
    X(contradictory_condition, "contradictory-condition", error, none, \
      "a condition needs a variable both true and false, so it never holds") \
    X(empty_condition, "empty-condition", error, none, \
      "a condition names no variable") \
    X(condition_syntax, "condition-syntax", error, none, \
      "a condition is not names, each optionally after \"not\", separated by commas or \"and\"") \
    /* A plan validated against a property (after the conditions, whose codes came first). */ \
    X(avoided_state, "avoided-state", error, none, \
      "a state of the plan (initial or after a step) meets an avoided condition")
// clang-format on

enum class DiagnosticCode : std::uint8_t {
#define TEMPORA_DIAGNOSTIC_ENUMERATOR(name, text, severity, alsoAs, meaning) name,
    TEMPORA_DIAGNOSTIC_CODES(TEMPORA_DIAGNOSTIC_ENUMERATOR)
#undef TEMPORA_DIAGNOSTIC_ENUMERATOR
};

// Rows are filled by position, so the order of the members is part of the table's format. Since
// text and meaning have the same type, swapping them in a row would still compile. The views refer
// to string literals, which live as long as the program, so a row owns nothing and copies cheaply.
struct DiagnosticCodeInfo {
    DiagnosticCode code;
    // What the output shows: "[unknown-line]", "code": "unknown-line".
    std::string_view text;
    // The severity a finding of this kind has unless its place says otherwise.
    Severity severity;
    // The one other severity some places give it (a refused id is an error where the same
    // code is a warning at the name's first appearance), or none.
    std::optional<Severity> alsoAs;
    // Describes the kind in general. The message of a Diagnostic speaks of the particular place,
    // and that message is what printDiagnostic writes, not this sentence.
    std::string_view meaning;
};

// The "also as" of a row of TEMPORA_DIAGNOSTIC_CODES.
namespace detail::also_as {

inline constexpr std::optional<Severity> none = std::nullopt;
inline constexpr std::optional<Severity> warning = Severity::warning;
inline constexpr std::optional<Severity> error = Severity::error;

}  // namespace detail::also_as

inline constexpr std::array DIAGNOSTIC_CODES = {
#define TEMPORA_DIAGNOSTIC_ROW(name, text, severity, alsoAs, meaning) \
    DiagnosticCodeInfo{DiagnosticCode::name, text, Severity::severity, detail::also_as::alsoAs, meaning},
    TEMPORA_DIAGNOSTIC_CODES(TEMPORA_DIAGNOSTIC_ROW)
#undef TEMPORA_DIAGNOSTIC_ROW
};

// Indexes without a bounds check, so the code must be one of the enumerators and not a number cast
// to the enum. The reference points into the constant table and stays valid for the whole run.
constexpr const DiagnosticCodeInfo& codeInfo(DiagnosticCode code) {
    return DIAGNOSTIC_CODES[static_cast<std::size_t>(code)];
}

// The view points at a literal, so callers may keep it without copying.
constexpr std::string_view codeText(DiagnosticCode code) { return codeInfo(code).text; }

// A Diagnostic does not take this over by itself: its severity field starts as warning whatever
// its code, so one for unreadable has to be given error explicitly.
constexpr Severity defaultSeverity(DiagnosticCode code) { return codeInfo(code).severity; }

// Whether a finding of this kind may have this severity.
constexpr bool allowsSeverity(DiagnosticCode code, Severity severity) {
    // For bad_interval, error matches the default and warning matches alsoAs, while note matches
    // neither and is refused.
    const DiagnosticCodeInfo& info = codeInfo(code);
    // An empty optional compares unequal to any severity, so a code without a second severity
    // needs no separate test.
    return severity == info.severity || info.alsoAs == severity;
}

// The code whose text this is, or none.
constexpr std::optional<DiagnosticCode> codeOfText(std::string_view text) {
    // The comparison is exact, so "Unknown-Line" or a text still in its brackets finds nothing. A
    // linear scan is enough for 49 rows.
    for (const DiagnosticCodeInfo& info : DIAGNOSTIC_CODES) {
        if (info.text == text) {
            return info.code;
        }
    }
    // An unknown text has to come back as no code at all, because the value 0 is a real one,
    // unknown_line. Callers must test the result before using it.
    return std::nullopt;
}

}  // namespace tempora
