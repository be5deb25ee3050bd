/*
 * Parses the text form of a solution back into a plan for a given instance. The lines are loaded
 * first and then walked with one shared cursor: heading, initial state, then steps up to the
 * closing line. A helper that fails records a diagnostic and returns false, and the reading stops
 * there with what was gathered. Event names and rule conditions are matched against the instance,
 * so steps carry ids and not just text. A name or rule that matches nothing does not stop the
 * reading: the step is kept with a marker value.
 */
#include "tempora/plan/PlanReader.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <optional>
#include <string_view>

#include "ReadError.h"
#include "tempora/simulation/Step.h"
#include "tempora/util/CharClass.h"
#include "tempora/util/FileText.h"

namespace tempora {

namespace {

// The first four texts are spelled out again in writeSolutionText, and read compares whole lines
// with them, so a change on one side alone stops written files from being read back.
const std::string_view GOAL_REACHED = "Goal is reached. Solution found:";
const std::string_view NOT_FOUND = "Goal is not accomplishable. No solution found:";
const std::string_view STARTING = "Starting from the initial state";
const std::string_view GOAL_ACHIEVED = "************* The goal achieved **************";
const std::string_view OCCURS = " occurs at the time point ";
const std::string_view WITH_RULE = "with the following causal rule applied:";
const std::string_view IF_LINE = "If before the event we have";
const std::string_view THEN_LINE = "then after the event we might have";
const std::string_view NEW_STATE = "New state reached:";

bool isSpace(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// The test for an empty line is needed because all_of accepts an empty range. The closing line has
// words between its stars and is no star row, which keeps skipDecoration from passing over it.
bool isStarRow(std::string_view line) {
    return !line.empty() && std::all_of(line.begin(), line.end(), [](char c) { return c == '*'; });
}

// A condition set shown as "a, not b, ..." over one or more lines; false when it names a
// variable that no state of the instance holds.
bool readConditions(const TemporalInstance& instance, const std::string& text, ConditionSet& conditions) {
    bool known = true;
    std::size_t start = 0;
    // For "a, not b" the items are cut at 0 to 1 and 2 to 8, then start becomes 9, past the size
    // of 8, and the loop ends. After a trailing comma start equals the size, where substr is still
    // valid and gives an empty item.
    while (start <= text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string_view item = trimmed(std::string_view(text).substr(start, end - start));
        start = end + 1;
        if (item.empty()) {
            continue;
        }
        bool negated = false;
        // The item is already trimmed, so a lone "not" fails this test and is looked up as a name.
        if (item.size() > 4 && item.substr(0, 4) == "not ") {
            negated = true;
            item = trimmed(item.substr(4));
        }
        std::optional<std::size_t> id;
        // A name wins over a number: digits are taken as an id only when no variable has them as
        // its name.
        auto entry = instance.mapVarNameToVarId.find(std::string(item));
        if (entry != instance.mapVarNameToVarId.end()) {
            id = entry->second;
        } else if (std::all_of(item.begin(), item.end(),
                               [](char c) { return isAsciiDigit(static_cast<unsigned char>(c)); })) {
            std::size_t number = 0;
            const auto [end2, error] = std::from_chars(item.data(), item.data() + item.size(), number);
            if (error == std::errc() && end2 == item.data() + item.size()) {
                id = number;
            }
        }
        // The bound must be tested before set, which throws for a position outside the bitset. The
        // remaining items are still read after an unknown one.
        if (!id || *id >= MAX_NUM_OF_VARIABLES) {
            known = false;
            continue;
        }
        (negated ? conditions.negativeVarBitset : conditions.positiveVarBitset).set(*id);
    }
    return known;
}

// Serves a single reading: the cursor, the used flags and the result are not reset, so each text
// needs its own Reader. The instance and the file name are held by reference and must outlive it.
class Reader {
public:
    Reader(const TemporalInstance& instance, std::istream& in, const std::string& fileName)
        : instance(instance), fileName(fileName) {
        std::string line;
        while (std::getline(in, line)) {
            // getline leaves the carriage return of a CRLF ending in place, and the exact
            // comparisons in read would then fail.
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            lines.push_back(line);
        }
        used.assign(instance.vectOfEvents.size(), false);
    }

    // isPlan is set to true only once the closing line is found. Text after that line, such as the
    // goal conditions the report prints there, is not looked at. A plan can still come with a
    // state_mismatch diagnostic, because a differing variable name does not end the reading.
    PlanReading read() {
        reading.plan.file = fileName;
        // Makes the validation allow for time points that were rounded when written as text.
        reading.plan.roundedTimes = true;
        skipDecoration();
        // Text made of blank lines and star rows alone ends here too. Returning now also keeps
        // number from being called with no lines, where its size minus one would wrap around.
        if (at == lines.size()) {
            return notAPlan(0, "the file is empty");
        }
        if (lines[at] == NOT_FOUND) {
            return fail(number(at), DiagnosticCode::no_plan, "the file says that no solution was found");
        }
        if (lines[at] != GOAL_REACHED) {
            return notAPlan(number(at),
                            "this is no solution text: it does not begin with \"" + std::string(GOAL_REACHED) + "\"");
        }
        ++at;
        skipDecoration();
        if (at == lines.size() || lines[at] != STARTING) {
            return notAPlan(number(at), "\"" + std::string(STARTING) + "\" should follow");
        }
        ++at;
        // No decoration is skipped here: the first variable must stand directly below the heading.
        reading.plan.initialStateLine = number(at);
        SystemState initial;
        if (!readState(initial)) {
            return reading;
        }
        reading.plan.shownInitialState = initial;

        while (true) {
            skipDecoration();
            if (at == lines.size()) {
                return notAPlan(number(at), "the text ends before \"" + std::string(GOAL_ACHIEVED) + "\"");
            }
            if (lines[at] == GOAL_ACHIEVED) {
                break;
            }
            if (!readStep()) {
                return reading;
            }
        }
        reading.isPlan = true;
        return reading;
    }

private:
    // Turns an index into a line number counted from 1. With the cursor past the end the last line
    // is given: for 10 lines, index 10 gives 10, as index 9 does.
    int number(std::size_t index) const { return static_cast<int>(std::min(index, lines.size() - 1) + 1); }

    void skipDecoration() {
        while (at < lines.size() && (trimmed(lines[at]).empty() || isStarRow(lines[at]))) {
            ++at;
        }
    }

    // The result is both stored and returned: read passes it on directly, while the helpers drop
    // it, return false and leave read to return the stored one.
    PlanReading fail(int line, DiagnosticCode code, const std::string& message) {
        reading.isPlan = false;
        reading.diagnostics.push_back(plan_detail::readingError(fileName, line, code, message));
        return reading;
    }

    PlanReading notAPlan(int line, const std::string& message) {
        return fail(line, DiagnosticCode::not_a_plan, message);
    }

    // Sixteen lines "\tNAME\t= BIT", the variables in id order.
    bool readState(SystemState& state) {
        // The cursor moves together with the id, so it stays on the offending line on failure and
        // stands just behind the state on success.
        for (std::size_t id = 0; id < MAX_NUM_OF_VARIABLES; ++id, ++at) {
            if (at == lines.size()) {
                notAPlan(number(at), "the text ends inside a state (16 lines, one per variable)");
                return false;
            }
            const std::string& line = lines[at];
            // A tab, "x", a tab and "= 1" make 6 characters with the separator at 2; 2 + 4 equals
            // 6, so exactly one digit follows it, and the name is the 1 character from position 1.
            const std::size_t equals = line.rfind("\t= ");
            if (line.empty() || line[0] != '\t' || equals == std::string::npos || equals + 4 != line.size() ||
                (line.back() != '0' && line.back() != '1')) {
                notAPlan(number(at), "expected line " + std::to_string(id + 1) +
                                         " of a state, a tab, a name, a tab, \"= \" and 0 or 1");
                return false;
            }
            state.stateBitset[id] = line.back() == '1';
            const std::string shownName = line.substr(1, equals - 1);
            auto entry = instance.mapVarIdToVarName.find(static_cast<VarId>(id));
            const std::string expected =
                entry != instance.mapVarIdToVarName.end() ? entry->second : "Unused variable #" + std::to_string(id);
            // Bits are assigned by position, so a differing name does not stop the reading. It is
            // reported once per text, since a plan of another instance would otherwise repeat it
            // in every state.
            if (shownName != expected && !nameReported) {
                nameReported = true;
                std::string message = "the state shows variable " + std::to_string(id) + " as ";
                message += shownName;
                message += ", the instance calls it ";
                message += expected;
                Diagnostic diagnostic =
                    plan_detail::readingError(fileName, number(at), DiagnosticCode::state_mismatch, std::move(message));
                diagnostic.note = "is the plan one of another instance?";
                reading.diagnostics.push_back(std::move(diagnostic));
            }
        }
        return true;
    }

    // Lines up to the one that trims to `end`, joined; false when the text ends first.
    bool collectUntil(std::string_view end, std::string& text, bool starRowEnds) {
        // The cursor is left on the ending line for the caller to consume. The blank added after
        // each line keeps words of neighbouring lines apart.
        while (at < lines.size()) {
            const std::string& line = lines[at];
            if (trimmed(line) == end || (starRowEnds && isStarRow(line))) {
                return true;
            }
            text += line;
            text += ' ';
            ++at;
        }
        return false;
    }

    // Moves on only when the line matches, so a failure is reported at the line that differs.
    // Outer blanks are ignored here, unlike in the comparisons read makes.
    bool expect(std::string_view what) {
        if (at < lines.size() && trimmed(lines[at]) == what) {
            ++at;
            return true;
        }
        notAPlan(number(at), "expected \"" + std::string(what) + "\"");
        return false;
    }

    bool readStep() {
        const std::size_t eventLine = at;
        const std::string& line = lines[at];
        const std::size_t occurs = line.rfind(OCCURS);
        // In "Event a occurs at the time point 2.5" the separator starts at 7, so the name is the
        // 1 character from position 6. A position below 6 would overlap the "Event " prefix.
        // Searching from the right lets a name contain the separator text itself.
        if (line.rfind("Event ", 0) != 0 || occurs == std::string::npos || occurs < 6) {
            notAPlan(number(at), "expected a step (\"Event NAME" + std::string(OCCURS) + "TIME\") or \"" +
                                     std::string(GOAL_ACHIEVED) + "\"");
            return false;
        }
        PlanStep step;
        step.line = number(eventLine);
        step.name = line.substr(6, occurs - 6);
        const std::string_view timeText = trimmed(std::string_view(line).substr(occurs + OCCURS.size()));
        // from_chars stops at the first character that does not fit, so the end is compared too:
        // "3x" is rejected and not read as 3.
        const auto [end, error] = std::from_chars(timeText.data(), timeText.data() + timeText.size(), step.time);
        if (timeText.empty() || error != std::errc() || end != timeText.data() + timeText.size()) {
            notAPlan(step.line, "the time point '" + std::string(timeText) + "' is no number");
            return false;
        }
        ++at;
        // A step that applies no rule says so in place of the rule.
        const bool noRule = at < lines.size() && trimmed(lines[at]) == NO_RULE_APPLIED_LINE;
        CausalRule shown;
        bool known = true;
        if (noRule) {
            ++at;
        } else if (!readRule(shown, known)) {
            return false;
        }
        skipDecoration();
        if (!expect(NEW_STATE)) {
            return false;
        }
        SystemState after;
        if (!readState(after)) {
            return false;
        }
        step.shownState = after;
        // A step without a rule has no conditions to tell events of the same name apart, so it is
        // resolved as unknown. Its rule is set afterwards because resolve writes NO_RULE in that
        // case.
        resolve(step, shown, known && !noRule);
        if (noRule) {
            step.rule = NO_RULE_APPLIED;
        }
        reading.plan.steps.push_back(std::move(step));
        return true;
    }

    // The rule a step shows, its pre-conditions and post-conditions; `known` false when it
    // names a variable no state of the instance holds. False when the text holds no rule there.
    bool readRule(CausalRule& shown, bool& known) {
        std::string preText;
        std::string postText;
        if (!expect(WITH_RULE) || !expect(IF_LINE)) {
            return false;
        }
        // When collectUntil succeeds the cursor is on the awaited line and expect cannot fail, so
        // a failure is reported just once.
        if (!collectUntil(THEN_LINE, preText, false) || !expect(THEN_LINE)) {
            notAPlan(number(at), "expected \"" + std::string(THEN_LINE) + "\"");
            return false;
        }
        // The blank line or star row is what ends the post-conditions; without one the new state's
        // heading would be collected as part of them.
        if (!collectUntil("", postText, true)) {
            notAPlan(number(at), "the text ends inside a rule");
            return false;
        }
        // The post-conditions are not read once the pre-conditions hold an unknown name. The rule
        // is then incomplete, and a false known keeps it from being compared.
        known = readConditions(instance, preText, shown.preConditions) &&
                readConditions(instance, postText, shown.postConditions);
        return true;
    }

    static bool isEmptyRule(const CausalRule& rule) {
        return rule.preConditions.positiveVarBitset.none() && rule.preConditions.negativeVarBitset.none() &&
               rule.postConditions.positiveVarBitset.none() && rule.postConditions.negativeVarBitset.none();
    }

    // The last rule of the event with exactly the conditions shown.
    static std::size_t matchingRule(const Event& event, const CausalRule& shown) {
        for (std::size_t k = event.vectOfCausalRules.size(); k-- > 0;) {
            const CausalRule& rule = event.vectOfCausalRules[k];
            if (rule.preConditions.positiveVarBitset == shown.preConditions.positiveVarBitset &&
                rule.preConditions.negativeVarBitset == shown.preConditions.negativeVarBitset &&
                rule.postConditions.positiveVarBitset == shown.postConditions.positiveVarBitset &&
                rule.postConditions.negativeVarBitset == shown.postConditions.negativeVarBitset) {
                return k;
            }
        }
        return NO_RULE;
    }

    // Picks the event for a name that several events may share: first an unused one that has the
    // shown rule, then the first unused one, then the first of that name even if used. With "a" at
    // ids 0 and 3 and a rule found only in 3, the step takes 3 and a later "a" takes 0; a third
    // "a" gets 0 again, which validation reports as a repeated event.
    void resolve(PlanStep& step, const CausalRule& shown, bool known) {
        std::optional<std::size_t> firstNamed;
        std::optional<std::size_t> firstUnused;
        std::optional<std::size_t> chosen;
        for (std::size_t i = 0; i < instance.vectOfEvents.size() && !chosen; ++i) {
            const Event& event = instance.vectOfEvents[i];
            if (event.name != step.name) {
                continue;
            }
            firstNamed = firstNamed.value_or(i);
            if (!used[i]) {
                firstUnused = firstUnused.value_or(i);
                if (known && matchingRule(event, shown) != NO_RULE) {
                    chosen = i;
                }
            }
        }
        if (!chosen) {
            chosen = firstUnused ? firstUnused : firstNamed;
        }
        if (!chosen) {
            // One past the last index, so it names no event of the instance; the step keeps its
            // name for messages.
            step.event = EventId{static_cast<std::uint32_t>(instance.vectOfEvents.size())};
            step.rule = NO_RULE;
            return;
        }
        used[*chosen] = true;
        step.event = EventId{static_cast<std::uint32_t>(*chosen)};
        step.rule = known ? matchingRule(instance.vectOfEvents[*chosen], shown) : NO_RULE;
        // An empty rule that is none of the event's is how a step that applied no rule is
        // shown (as in a run's report).
        if (step.rule == NO_RULE && known && isEmptyRule(shown)) {
            step.rule = NO_RULE_APPLIED;
        }
    }

    const TemporalInstance& instance;
    const std::string& fileName;
    std::vector<std::string> lines;
    // One flag per event of the instance, set when a step has been resolved to it.
    std::vector<bool> used;
    // Index of the next unread line; equal to the number of lines once the text is used up.
    std::size_t at = 0;
    bool nameReported = false;
    PlanReading reading;
};

}  // namespace

PlanReading readSolutionText(const TemporalInstance& instance, std::istream& in, const std::string& fileName) {
    return Reader(instance, in, fileName).read();
}

PlanReading readSolutionFile(const TemporalInstance& instance, const std::filesystem::path& fileName) {
    std::ifstream in;
    // A true result means that the file could not be opened.
    if (openForReading(fileName, in)) {
        return plan_detail::unreadablePlan(fileName);
    }
    // The temporary string lives until this call has finished, which covers the reference the
    // Reader keeps to it.
    return readSolutionText(instance, in, fileName.string());
}

}  // namespace tempora
