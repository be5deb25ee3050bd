#pragma once

// Every kind of finding the system reports, in one table: the description loader's (what
// tempora-cli check prints), a file that cannot be read, and what reading a plan back and
// validating it finds. A finding names its kind by the enum, so that a code cannot be
// misspelt; the text is what the output shows in brackets and JSON. docs/cli.md lists the same
// codes with their severities (tests/util/test_diagnostic_codes.cpp compares the two).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "tempora/util/Severity.h"

namespace tempora {

// In the order of DIAGNOSTIC_CODES; a new code goes into both at the same position.
enum class DiagnosticCode : std::uint8_t {
    // The description loader.
    unknown_line,
    misspelt_keyword,
    lone_word,
    ignored_word,
    unknown_token,
    or_as_and,
    goal_colon,
    comment_after_word,
    if_then_one_line,
    if_without_then,
    then_without_if,
    rule_before_event,
    missing_bound,
    bad_interval,
    event_without_rule,
    event_name,
    duplicate_event,
    undeclared,
    too_many_variables,
    too_many_names,
    contradiction,
    no_effect,
    trailing_period,
    keyword_name,
    sign_ignored,
    empty_goal,
    empty_initial_state,
    replaced,
    not_a_description,
    unreachable_goal,
    unrepresentable_bound,
    goal_holds_initially,
    // Any file a command reads: a description or a plan.
    unreadable,
    // A plan read back and validated against its instance.
    unknown_event,
    unknown_rule,
    repeated_event,
    chain_order,
    chain_blocked,
    time_order,
    outside_interval,
    missing_event,
    state_mismatch,
    goal_not_reached,
    rule_not_applicable,
    time_rounded,
    not_random_rule,
    not_run_rule,
    no_plan,
    not_a_plan,
};

struct DiagnosticCodeInfo {
    DiagnosticCode code;
    // What the output shows: "[unknown-line]", "code": "unknown-line".
    std::string_view text;
    // The severity a finding of this kind has unless its place says otherwise.
    Severity severity;
    // The one other severity some places give it (a refused id is an error where the same
    // code is a warning at the name's first appearance), or none.
    std::optional<Severity> alsoAs;
    std::string_view meaning;
};

inline constexpr std::array DIAGNOSTIC_CODES = {
    // clang-format off
    DiagnosticCodeInfo{DiagnosticCode::unknown_line, "unknown-line", Severity::warning, std::nullopt,
        "a line starts with no word the reader knows and is ignored"},
    DiagnosticCodeInfo{DiagnosticCode::misspelt_keyword, "misspelt-keyword", Severity::warning, std::nullopt,
        "a line starts with a misspelt or miscased line word and is ignored"},
    DiagnosticCodeInfo{DiagnosticCode::lone_word, "lone-word", Severity::warning, std::nullopt,
        "a line word stands alone on its line, which is not read"},
    DiagnosticCodeInfo{DiagnosticCode::ignored_word, "ignored-word", Severity::warning, std::nullopt,
        "a word the line kind does not read is passed over"},
    DiagnosticCodeInfo{DiagnosticCode::unknown_token, "unknown-token", Severity::warning, std::nullopt,
        "a token of no category the scanner knows is left out"},
    DiagnosticCodeInfo{DiagnosticCode::or_as_and, "or-as-and", Severity::warning, std::nullopt,
        "\"or\" is read as \"and\""},
    DiagnosticCodeInfo{DiagnosticCode::goal_colon, "goal-colon", Severity::warning, std::nullopt,
        "the word after \"Goal\" is skipped although it is not the colon"},
    DiagnosticCodeInfo{DiagnosticCode::comment_after_word, "comment-after-word", Severity::warning, std::nullopt,
        "\"//\" after the first word starts no comment: the words after it are read"},
    DiagnosticCodeInfo{DiagnosticCode::if_then_one_line, "if-then-one-line", Severity::warning, std::nullopt,
        "\"then\" on an If line is passed over: the names after it are pre-conditions"},
    DiagnosticCodeInfo{DiagnosticCode::if_without_then, "if-without-then", Severity::warning, std::nullopt,
        "an If line that no then line follows makes no rule"},
    DiagnosticCodeInfo{DiagnosticCode::then_without_if, "then-without-if", Severity::warning, std::nullopt,
        "a then line without an If line makes a rule that applies in every state"},
    DiagnosticCodeInfo{DiagnosticCode::rule_before_event, "rule-before-event", Severity::warning, std::nullopt,
        "a rule before any Event line makes a nameless event in [0, 0]"},
    DiagnosticCodeInfo{DiagnosticCode::missing_bound, "missing-bound", Severity::warning, std::nullopt,
        "an Event line gives fewer than two bounds: the missing one is kept from the event before"},
    DiagnosticCodeInfo{DiagnosticCode::bad_interval, "bad-interval", Severity::error, Severity::warning,
        "an event's interval does not begin before it ends, so the planner refuses the instance (a warning, for a reversed interval, from the commands that take it)"},
    DiagnosticCodeInfo{DiagnosticCode::event_without_rule, "event-without-rule", Severity::warning, std::nullopt,
        "an event without a rule is left out"},
    DiagnosticCodeInfo{DiagnosticCode::event_name, "event-name", Severity::warning, std::nullopt,
        "the word after \"Event\" is not a name, yet names the event"},
    DiagnosticCodeInfo{DiagnosticCode::duplicate_event, "duplicate-event", Severity::warning, std::nullopt,
        "a second event has a name already used"},
    DiagnosticCodeInfo{DiagnosticCode::undeclared, "undeclared", Severity::warning, std::nullopt,
        "a name is used that no Variables line declares"},
    DiagnosticCodeInfo{DiagnosticCode::too_many_variables, "too-many-variables", Severity::warning, Severity::error,
        "a variable beyond the 16 that take part in states, refused wherever it is put in one"},
    DiagnosticCodeInfo{DiagnosticCode::too_many_names, "too-many-names", Severity::error, std::nullopt,
        "a name beyond the 65536 that can be given ids gets none"},
    DiagnosticCodeInfo{DiagnosticCode::contradiction, "contradiction", Severity::warning, Severity::error,
        "a variable is both needed or made true and false (an error in the goal, which never holds)"},
    DiagnosticCodeInfo{DiagnosticCode::no_effect, "no-effect", Severity::warning, std::nullopt,
        "a rule changes nothing where it applies, or a then line makes no rule"},
    DiagnosticCodeInfo{DiagnosticCode::trailing_period, "trailing-period", Severity::warning, std::nullopt,
        "a name ending in a period is no name and is left out"},
    DiagnosticCodeInfo{DiagnosticCode::keyword_name, "keyword-name", Severity::warning, std::nullopt,
        "a keyword stands where a name is wanted"},
    DiagnosticCodeInfo{DiagnosticCode::sign_ignored, "sign-ignored", Severity::warning, std::nullopt,
        "a minus sign before a bound is passed over"},
    DiagnosticCodeInfo{DiagnosticCode::empty_goal, "empty-goal", Severity::error, std::nullopt,
        "the goal is empty, so every state reaches it"},
    DiagnosticCodeInfo{DiagnosticCode::empty_initial_state, "empty-initial-state", Severity::warning, std::nullopt,
        "the Initial State line names variables, yet the state ends up empty"},
    DiagnosticCodeInfo{DiagnosticCode::replaced, "replaced", Severity::warning, std::nullopt,
        "a second Goal or Initial State line replaces the first"},
    DiagnosticCodeInfo{DiagnosticCode::not_a_description, "not-a-description", Severity::error, std::nullopt,
        "the file is no description: no line the reader takes, or mostly unknown lines"},
    DiagnosticCodeInfo{DiagnosticCode::unreachable_goal, "unreachable-goal", Severity::error, std::nullopt,
        "the goal needs a value that a variable does not start with and no rule gives it"},
    DiagnosticCodeInfo{DiagnosticCode::unrepresentable_bound, "unrepresentable-bound", Severity::error, std::nullopt,
        "a bound is beyond the largest finite number or has more digits than a number keeps; every command refuses the description"},
    DiagnosticCodeInfo{DiagnosticCode::goal_holds_initially, "goal-holds-initially", Severity::note, std::nullopt,
        "the initial state satisfies the goal: plan finds the empty plan, while a run reaches the goal only when it holds after one of its events"},
    DiagnosticCodeInfo{DiagnosticCode::unreadable, "unreadable", Severity::error, std::nullopt,
        "the file does not exist or cannot be read"},
    DiagnosticCodeInfo{DiagnosticCode::unknown_event, "unknown-event", Severity::error, std::nullopt,
        "the plan names an event the instance does not have"},
    DiagnosticCodeInfo{DiagnosticCode::unknown_rule, "unknown-rule", Severity::error, std::nullopt,
        "the plan applies a rule its event does not have"},
    DiagnosticCodeInfo{DiagnosticCode::repeated_event, "repeated-event", Severity::error, std::nullopt,
        "the plan lets an event occur a second time"},
    DiagnosticCodeInfo{DiagnosticCode::chain_order, "chain-order", Severity::error, std::nullopt,
        "the plan lets an event occur out of the order of its chain"},
    DiagnosticCodeInfo{DiagnosticCode::chain_blocked, "chain-blocked", Severity::error, std::nullopt,
        "the plan lets an event occur before another chain's next event that must precede it"},
    DiagnosticCodeInfo{DiagnosticCode::time_order, "time-order", Severity::error, std::nullopt,
        "a time point of the plan is not after the previous step's"},
    DiagnosticCodeInfo{DiagnosticCode::outside_interval, "outside-interval", Severity::error, std::nullopt,
        "a time point of the plan lies outside its event's interval"},
    DiagnosticCodeInfo{DiagnosticCode::missing_event, "missing-event", Severity::error, std::nullopt,
        "the plan leaves out an event whose interval closes before one of its time points (read as a run: at or before)"},
    DiagnosticCodeInfo{DiagnosticCode::state_mismatch, "state-mismatch", Severity::error, std::nullopt,
        "a state the plan shows differs from the replay's, or names variables the instance lacks"},
    DiagnosticCodeInfo{DiagnosticCode::goal_not_reached, "goal-not-reached", Severity::error, std::nullopt,
        "the plan ends in a state that does not satisfy the goal"},
    DiagnosticCodeInfo{DiagnosticCode::rule_not_applicable, "rule-not-applicable", Severity::warning, std::nullopt,
        "read with any rule, the plan applies a rule whose pre-conditions do not hold, or none where one holds: the event has no effect"},
    DiagnosticCodeInfo{DiagnosticCode::time_rounded, "time-rounded", Severity::warning, std::nullopt,
        "two time points of the solution text read the same, so their order cannot be told"},
    DiagnosticCodeInfo{DiagnosticCode::not_random_rule, "not-random-rule", Severity::note, std::nullopt,
        "read with any rule, the plan applies a rule other than the one a random run would apply"},
    DiagnosticCodeInfo{DiagnosticCode::not_run_rule, "not-run-rule", Severity::error, std::nullopt,
        "read as a run, the plan applies a rule (or none) other than the one a run applies there"},
    DiagnosticCodeInfo{DiagnosticCode::no_plan, "no-plan", Severity::error, std::nullopt,
        "the plan file says that no plan was found"},
    DiagnosticCodeInfo{DiagnosticCode::not_a_plan, "not-a-plan", Severity::error, std::nullopt,
        "the plan file holds no plan the reader can read"},
    // clang-format on
};

namespace detail {

constexpr bool codesInEnumOrder() {
    for (std::size_t i = 0; i < DIAGNOSTIC_CODES.size(); ++i) {
        if (static_cast<std::size_t>(DIAGNOSTIC_CODES[i].code) != i) {
            return false;
        }
    }
    return true;
}

}  // namespace detail

static_assert(detail::codesInEnumOrder(), "DIAGNOSTIC_CODES lists the codes in the order of DiagnosticCode");
static_assert(static_cast<std::size_t>(DiagnosticCode::not_a_plan) + 1 == DIAGNOSTIC_CODES.size(),
              "every DiagnosticCode has its row in DIAGNOSTIC_CODES");

constexpr const DiagnosticCodeInfo& codeInfo(DiagnosticCode code) {
    return DIAGNOSTIC_CODES[static_cast<std::size_t>(code)];
}

constexpr std::string_view codeText(DiagnosticCode code) { return codeInfo(code).text; }

constexpr Severity defaultSeverity(DiagnosticCode code) { return codeInfo(code).severity; }

// Whether a finding of this kind may have this severity.
constexpr bool allowsSeverity(DiagnosticCode code, Severity severity) {
    const DiagnosticCodeInfo& info = codeInfo(code);
    return severity == info.severity || info.alsoAs == severity;
}

// The code whose text this is, or none.
constexpr std::optional<DiagnosticCode> codeOfText(std::string_view text) {
    for (const DiagnosticCodeInfo& info : DIAGNOSTIC_CODES) {
        if (info.text == text) {
            return info.code;
        }
    }
    return std::nullopt;
}

}  // namespace tempora
