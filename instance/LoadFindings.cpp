// The collector of a load's findings: names, lines, events and rules as the parser reports
// them, and the checks of the whole instance at the end.

#include "LoadFindings.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <sstream>
#include <utility>

#include "tempora/util/EditDistance.h"

namespace tempora::detail {

namespace {

// Gathers what the parser reports about a description into records with a line and a column, and
// judges the instance as a whole at the end. Line reports leave state for later ones: an If line
// waits for its then line, an Event line sets the source that its rules and its closing refer to,
// and names are kept with their first use. An event must therefore be closed before the next Event
// line is reported, and finish comes last, once the instance is complete. When nothing is
// collected, the reporting calls return without making a record.
std::string lowerCase(std::string_view word) {
    std::string lower(word);
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return lower;
}

}  // namespace

// Tells whether word is probably a misspelling of meant; a difference in case alone is enough.
// Words of one or two letters must otherwise match, since "x1" and "x2" are one edit apart and yet
// different names.
bool isSlipOf(const std::string& word, std::string_view meant) {
    const std::string a = lowerCase(word);
    const std::string b = lowerCase(meant);
    if (a == b) {
        return true;
    }
    if (a.size() <= 2 || b.size() <= 2) {
        return false;
    }
    // The allowance depends on the length of the meant word: "Evnt" is one edit from "Event",
    // which allows two, while "goal" allows only one.
    return editDistance(a, b) <= (b.size() >= 5 ? 2U : 1U);
}

std::string inQuotes(std::string_view word) {
    std::string text;
    text.reserve(word.size() + 2);
    text.push_back('"');
    text.append(word);
    text.push_back('"');
    return text;
}

// A null result turns off every list at once. firstRecord notes how many records were there
// before, so that notADescription can later remove only those added since.
LoadFindings::LoadFindings(LoadResult* result, int firstLineNumber)
    : records(result ? &result->diagnostics : nullptr),
      firstLineNumber(firstLineNumber),
      badIntervals(result ? &result->badIntervals : nullptr),
      goalLines(result ? &result->goalLines : nullptr),
      firstRecord(records ? records->size() : 0) {}

// Comparing with the last entry is enough to drop repeats as long as lines are reported in order.
// The list must exist, which goalLine makes sure of by its check for collecting.
void LoadFindings::markGoalLine(int number) {
    if (goalLines->empty() || goalLines->back() != number) {
        goalLines->push_back(number);
    }
}

Place LoadFindings::place(const ScannedLine& line, std::size_t token) const {
    if (!collecting()) {
        return {};
    }
    // A token without a known column is placed at column 1 of its line.
    return Place{line.number, token < line.columns.size() ? static_cast<int>(line.columns[token]) : 1};
}

Place LoadFindings::firstLine() const { return Place{firstLineNumber, 1}; }

// An id that was never reported with a name is shown as its number, so a message can be built in
// any case.
std::string LoadFindings::nameOf(std::size_t id) const {
    const auto name = names.find(static_cast<VarId>(id));
    return name == names.end() ? std::to_string(id) : name->second;
}

// Names come in order of id, not in the order in which the line gives them.
std::string LoadFindings::namesOf(const VarBitset& bits) const {
    std::string text;
    for (std::size_t id = 0; id < bits.size(); ++id) {
        if (bits.test(id)) {
            text += (text.empty() ? "" : ", ") + nameOf(id);
        }
    }
    return text;
}

void LoadFindings::add(Place where, DiagnosticCode code, std::string message, std::string note) {
    add(where, code, defaultSeverity(code), std::move(message), std::move(note));
}

void LoadFindings::add(Place where, DiagnosticCode code, Severity severity, std::string message, std::string note) {
    if (!collecting()) {
        return;
    }
    // The file name stays empty here; loadText fills it in for all records after the parse.
    records->push_back(
        Diagnostic{std::string(), where.line, where.column, severity, code, std::move(message), std::move(note)});
}

void LoadFindings::expectEvents(std::size_t count) {
    if (collecting()) {
        eventNames.reserve(count);
        eventNameLines.reserve(count);
    }
}

// Both values feed notADescription, which weighs lines read against lines not understood.
void LoadFindings::lineRead(LineKind kind) {
    ++readLines;
    sawVariablesLine = sawVariablesLine || kind == LineKind::variables;
}

void LoadFindings::nameGivenId(const std::string& name, VarId id, Place where) {
    if (!collecting()) {
        return;
    }
    // The name is stored even when the id is too large, because refusedId needs it for its
    // message. Ids start at 0, so the first refused id equals the limit and is shown as that
    // number plus one.
    names[id] = name;
    if (id >= MAX_NUM_OF_VARIABLES) {
        add(where, DiagnosticCode::too_many_variables,
            inQuotes(name) + " is variable number " + std::to_string(id + 1) + ": at most " +
                std::to_string(MAX_NUM_OF_VARIABLES) + " take part in states, and it is refused wherever one names it");
    }
}

void LoadFindings::namesRefused(const std::string& name, Place where) {
    if (!collecting()) {
        return;
    }
    add(where, DiagnosticCode::too_many_names,
        inQuotes(name) + " gets no id: at most " + std::to_string(MAX_NUM_OF_VARIABLE_NAMES) +
            " names can be given ids, and this and every later new name are left out");
}

void LoadFindings::nameDeclared(const std::string& name) {
    if (collecting()) {
        declared.insert(name);
    }
}

void LoadFindings::nameUsed(const std::string& name, Place where) {
    if (collecting()) {
        // try_emplace keeps the first place, so a name used ten times gives one finding. Whether
        // it is declared is asked only in finish, so a Variables line may also come after the use.
        firstUse.try_emplace(name, where);
    }
}

void LoadFindings::variablesLine(const ScannedLine& line) {
    if (collecting()) {
        variablesWords(line);
    }
}

// A line of 0 in lastLine means that none has been seen. With Goal lines on 4 and 9, the finding
// stands on 9 and names 4, and lastLine moves to 9 for a possible third.
void LoadFindings::replaces(Place& lastLine, Place here, const char* lineWords) {
    if (lastLine.line != 0) {
        add(here, DiagnosticCode::replaced,
            std::string("this ") + lineWords + " line replaces the one on line " + std::to_string(lastLine.line));
    }
    lastLine = here;
}

// The line must hold both opening words, as the search for names starts at the third token;
// kindOfLine grants this kind only with three tokens or more.
void LoadFindings::initialStateLine(const ScannedLine& line, const IdList& positive, const IdList& negative) {
    if (!collecting()) {
        return;
    }
    conditionWords(line, 2, LineKind::initial_state);
    replaces(initialLineAt, place(line, 0), "Initial State");
    const auto& categories = line.categories;
    // Unknown words count as names too, so that finish can report an initial state that was meant
    // to hold something but ended up empty.
    initialNamed =
        !positive.empty() || std::find(categories.begin() + 2, categories.end(), UNKNOWN) != categories.end();
    for (std::size_t n = 0; n < negative.ids.size(); ++n) {
        // ids and places run in parallel: entry n of one belongs to entry n of the other. The
        // finding points at the negated mention.
        if (std::find(positive.ids.begin(), positive.ids.end(), negative.ids[n]) != positive.ids.end()) {
            add(negative.places[n], DiagnosticCode::contradiction,
                inQuotes(nameOf(negative.ids[n])) + " is listed and negated: it starts true");
        }
    }
}

void LoadFindings::goalLine(const ScannedLine& line, const IdList& positive, const IdList& negative) {
    if (!collecting()) {
        return;
    }
    markGoalLine(line.number);
    conditionWords(line, 1, LineKind::goal);
    replaces(goalLineAt, place(line, 0), "Goal");
    const auto& categories = line.categories;
    goalNamed = std::any_of(categories.begin() + 1, categories.end(),
                            [](TokenCategory category) { return category == ID_NAME || category == UNKNOWN; });
    // The new line replaces an earlier goal, so the places of that one must go, or later goal
    // findings could point at the wrong line.
    goalPlaces.clear();
    // The positive list goes first and emplace keeps an existing entry, so a variable both listed
    // and negated is placed at its positive mention.
    for (const IdList* list : {&positive, &negative}) {
        for (std::size_t n = 0; n < list->ids.size(); ++n) {
            goalPlaces.emplace(list->ids[n], list->places[n]);
        }
    }
}

void LoadFindings::eventLine(const ScannedLine& line, EventBounds bounds, const Event& event) {
    if (!collecting()) {
        return;
    }
    const bool hadEventLine = source.fromLine;
    // This has to be read before source is overwritten below; it decides whether a missing bound
    // is said to come from an earlier Event line.
    const Place name = place(line, 1);
    // A bound index equal to the token count means that the bound is missing; the interval is then
    // placed at the event's name. The new source also starts with no rule seen.
    source = EventSource{true, false, name, bounds.first == line.tokens.size() ? name : place(line, bounds.first), {}};
    eventName(line, bounds);
    missingBounds(line, bounds, event, hadEventLine);
    eventWords(line, bounds);
}

void LoadFindings::eventName(const ScannedLine& line, EventBounds bounds) {
    const std::string& name = line.tokens[1];
    if (line.categories[1] == KEYWORD) {
        add(source.name, DiagnosticCode::keyword_name,
            inQuotes(name) + " is a keyword, not a name: the event is named after it all the same");
    } else if (line.categories[1] != ID_NAME) {
        add(source.name, DiagnosticCode::event_name,
            inQuotes(name) + " is not a name; the event is named after it all the same" +
                (bounds.first == 1 ? std::string(", and it is also read as the first bound") : ""),
            "the event's name comes right after \"Event\"");
    }
    if (const auto [index, isNew] = eventNames.insert(name); isNew) {
        eventNameLines.push_back(source.name.line);
    } else {
        add(source.name, DiagnosticCode::duplicate_event,
            "event name " + name + " was used on line " + std::to_string(eventNameLines[index]) + " already");
    }
}

// The event must already carry the bounds that stand, inherited ones included, because the
// messages quote them. With both bounds missing there are two findings, both at the name.
void LoadFindings::missingBounds(const ScannedLine& line, EventBounds bounds, const Event& event, bool hadEventLine) {
    const std::size_t none = line.tokens.size();
    // A missing bound is reported at the first bound when only the second is missing, else at
    // the event's name.
    const Place where = bounds.second == none && bounds.first != none ? place(line, bounds.first) : source.name;
    auto inherited = [&](const char* which, double value) {
        std::ostringstream text;
        text << "event " << event.name << " gives no " << which << " bound: it keeps " << value
             << (hadEventLine ? " from the Event line before" : ", as no Event line comes before");
        add(where, DiagnosticCode::missing_bound, text.str(),
            "give both bounds: \"Event " + event.name + " happens between A and B\"");
    };
    if (bounds.first == none) {
        inherited("first", event.earliestTimePoint);
    }
    if (bounds.second == none) {
        inherited("second", event.latestTimePoint);
    }
}

void LoadFindings::unrepresentableBound(const ScannedLine& line, std::size_t token, BoundValue bound) {
    if (!collecting()) {
        return;
    }
    const std::string& literal = line.tokens[token];
    // A literal of hundreds of digits is shown by its first ones and its length.
    constexpr std::size_t SHOWN = 24;
    // A literal of 300 digits appears as its first 24 characters followed by "... (300
    // characters)".
    const std::string shown =
        literal.size() <= SHOWN ? literal
                                : literal.substr(0, SHOWN) + "... (" + std::to_string(literal.size()) + " characters)";
    std::ostringstream text;
    if (bound.fit == BoundFit::tooLarge) {
        text << "the bound " << shown
             << " is beyond the largest finite number (about 1.8e308): the description is refused";
    } else {
        char value[40] = {};
        // This form writes the shortest digits that read back as the same value, which shows what
        // would be lost. Such a text fits well within 40 characters, so the result's error code is
        // not looked at.
        const auto written = std::to_chars(value, value + sizeof value, bound.value);
        text << "the bound " << shown << " has digits that no number keeps, it would be read as "
             << std::string_view(value, static_cast<std::size_t>(written.ptr - value))
             << ": the description is refused";
    }
    add(place(line, token), DiagnosticCode::unrepresentable_bound, text.str(),
        "write a bound of at most 17 significant digits below 1.8e308");
}

void LoadFindings::closePendingIf() {
    if (ifPending) {
        add(pendingIf, DiagnosticCode::if_without_then,
            "no then line follows this If line: its pre-conditions make no rule");
    }
    ifPending = false;
}

void LoadFindings::ifLine(const ScannedLine& line) {
    if (!collecting()) {
        return;
    }
    // The earlier If line must be settled first, since its place is overwritten two lines further
    // down.
    closePendingIf();
    ifPending = true;
    pendingIf = place(line, 0);
    conditionWords(line, 1, LineKind::if_line);
}

// A null rule means that neither the If line nor this line gave a variable. The If line counts as
// used up in either case, so a second then line directly after this one is reported as having
// none.
void LoadFindings::thenLine(const ScannedLine& line, const CausalRule* rule) {
    if (!collecting()) {
        return;
    }
    conditionWords(line, 1, LineKind::then_line);
    const Place here = place(line, 0);
    if (rule == nullptr) {
        add(here, DiagnosticCode::no_effect, "this then line and its If line name no variable: they make no rule");
    } else {
        // Only the event's first rule is remembered; eventClosed points there when the rules have
        // no Event line above them.
        if (!source.hasRule) {
            source.hasRule = true;
            source.firstRule = here;
        }
        if (!ifPending) {
            add(here, DiagnosticCode::then_without_if,
                "no If line comes before this then line: its rule applies in every state");
        }
        // Findings about pre-conditions belong to the If line; without one they fall on the then
        // line.
        ruleChecks(*rule, ifPending ? pendingIf : here, here);
    }
    ifPending = false;
}

void LoadFindings::ruleChecks(const CausalRule& rule, Place ifLine, Place thenLine) {
    const ConditionSet& pre = rule.preConditions;
    const ConditionSet& post = rule.postConditions;
    const VarBitset preBoth = pre.positiveVarBitset & pre.negativeVarBitset;
    if (preBoth.any()) {
        add(ifLine, DiagnosticCode::contradiction,
            "the pre-conditions need " + namesOf(preBoth) + " both true and false: this rule never applies");
        // A rule that never applies has no effect worth judging, so the checks of its
        // post-conditions are left out.
        return;
    }
    const VarBitset postBoth = post.positiveVarBitset & post.negativeVarBitset;
    if (postBoth.any()) {
        add(thenLine, DiagnosticCode::contradiction,
            "the post-conditions make " + namesOf(postBoth) + " true and then false: it ends false");
    }
    // Where the rule applies, what it makes false is already false and what it makes true
    // (and not false again) is already true.
    const VarBitset madeFalse = post.negativeVarBitset;
    const VarBitset madeTrue = post.positiveVarBitset & ~post.negativeVarBitset;
    // With pre-conditions "a, not b" and the same post-conditions, both differences are empty and
    // the rule is reported. A rule that makes a true and then false counts only as making it
    // false, so it is reported too if it needs a to be false.
    if ((madeFalse & ~pre.negativeVarBitset).none() && (madeTrue & ~pre.positiveVarBitset).none()) {
        add(thenLine, DiagnosticCode::no_effect,
            "this rule changes nothing: in every state where it applies its post-conditions hold already");
    }
}

// Reports only the first id beyond the limit, because whatever follows it is dropped as well; the
// lists must therefore come in the order in which they are applied. The severity is always error
// here, whatever the code's default is.
void LoadFindings::refusedId(const std::vector<const IdList*>& lists, const std::string& what) {
    if (!collecting()) {
        return;
    }
    for (const IdList* list : lists) {
        for (std::size_t n = 0; n < list->ids.size() && n < list->places.size(); ++n) {
            if (list->ids[n] >= MAX_NUM_OF_VARIABLES) {
                add(list->places[n], DiagnosticCode::too_many_variables, Severity::error,
                    inQuotes(nameOf(list->ids[n])) + " is refused: at most " + std::to_string(MAX_NUM_OF_VARIABLES) +
                        " variables take part in states, so " + what + " is left without it and what follows it");
                return;
            }
        }
    }
}

// Judges an event once its rules are known, using the source set by its Event line. An event with
// no rule and no Event line is passed over in silence, as nothing in the text stands for it.
void LoadFindings::eventClosed(const Event& event) {
    if (!collecting()) {
        return;
    }
    if (event.vectOfCausalRules.empty()) {
        if (source.fromLine) {
            add(source.name, DiagnosticCode::event_without_rule,
                "event " + event.name + " has no rule and is left out");
        }
    } else if (!source.fromLine) {
        add(source.firstRule, DiagnosticCode::rule_before_event,
            "this rule comes before any Event line: it makes a nameless event in [0, 0]",
            "start the event with an \"Event NAME happens between A and B\" line");
    } else if (!(event.earliestTimePoint < event.latestTimePoint)) {
        std::ostringstream text;
        text << "the interval of event " << event.name << " is [" << event.earliestTimePoint << ", "
             << event.latestTimePoint << "], whose start is not before its end: "
             << (event.latestTimePoint < event.earliestTimePoint
                     ? "the planner refuses it"
                     : "plan --any-rule refuses it (plan and the runs take it as a fixed time)");
        add(source.interval, DiagnosticCode::bad_interval, text.str());
        if (badIntervals != nullptr) {
            // The bounds are also handed on as numbers, so that a caller need not read them out of
            // the message.
            badIntervals->push_back(IntervalFinding{event.name, event.earliestTimePoint, event.latestTimePoint,
                                                    source.interval.line, source.interval.column});
        }
    }
}

void LoadFindings::finish(const TemporalInstance& instance) {
    if (!collecting()) {
        return;
    }
    // Settling the last If line before the next check lets that check remove its finding along
    // with the others.
    closePendingIf();
    if (notADescription()) {
        return;
    }
    undeclaredNames();
    // Reached when the names on the line left no variable true, for instance because all were
    // unknown or refused; a line that names nothing is not reported.
    if (initialLineAt.line != 0 && initialNamed && instance.initialState.stateBitset.none()) {
        add(initialLineAt, DiagnosticCode::empty_initial_state,
            "the initial state ends up empty although its line names variables: every variable starts false");
    }
    goalChecks(instance);
}

bool LoadFindings::notADescription() {
    // With no Variables line, 3 lines read and 5 not understood make the file no description,
    // while 4 and 4 still pass. If no line was read at all, as in an empty file, it is never one.
    if (readLines != 0 && (sawVariablesLine || unreadLines <= readLines)) {
        return false;
    }
    // What a file that is no description gives line by line says nothing more.
    records->erase(records->begin() + static_cast<std::ptrdiff_t>(firstRecord), records->end());
    badIntervals->clear();
    add(firstLine(), DiagnosticCode::not_a_description,
        readLines == 0 ? std::string("this is not a description: no line of it is one the reader takes")
                       : "this is not a description: " + std::to_string(unreadLines) + " of its " +
                             std::to_string(readLines + unreadLines) +
                             " lines start with no known word, and no Variables line declares a variable",
        "a description's lines start with Variables, Initial State, Goal, Event, If or then");
    return true;
}

// Goes over each used name once, after all declarations are known. The hint is the first declared
// name that is close enough, not necessarily the closest.
void LoadFindings::undeclaredNames() {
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
        // A slip of a declared name makes a variable of its own where the file means that one.
        add(where, DiagnosticCode::undeclared, note.empty() ? Severity::warning : Severity::error,
            inQuotes(name) + " is not declared on a Variables line", std::move(note));
    }
}

// Falls back to the start of the Goal line when no place is known for the variable.
Place LoadFindings::goalPlace(std::size_t id) const {
    const auto where = goalPlaces.find(static_cast<VarId>(id));
    return where == goalPlaces.end() ? goalLineAt : where->second;
}

void LoadFindings::goalChecks(const TemporalInstance& instance) {
    const ConditionSet& goal = instance.goal;
    if (goal.positiveVarBitset.none() && goal.negativeVarBitset.none()) {
        if (goalLineAt.line == 0) {
            add(firstLine(), DiagnosticCode::empty_goal,
                "there is no Goal line: the goal is empty, so every state reaches it");
        } else {
            add(goalLineAt, DiagnosticCode::empty_goal,
                goalNamed ? "the goal ends up empty although its line names variables: every state reaches it"
                          : "the goal is empty: every state reaches it");
        }
        // An empty goal is met by every state, so the checks below would have nothing to add.
        return;
    }
    const VarBitset both = goal.positiveVarBitset & goal.negativeVarBitset;
    for (std::size_t id = 0; id < both.size(); ++id) {
        if (both.test(id)) {
            add(goalPlace(id), DiagnosticCode::contradiction,
                "the goal needs " + nameOf(id) + " both true and false: it never holds");
        }
    }
    // A goal that contradicts itself cannot hold at the start, so it is kept out of this check.
    if (both.none() && goal.isSatisfiedBy(instance.initialState)) {
        add(goalLineAt, DiagnosticCode::goal_holds_initially,
            "the goal already holds in the initial state: plan gives the empty plan, while a run reaches the goal "
            "only when it holds after one of its events, so simulate, timeline and probability count a run only then");
    }
    unreachableGoal(instance, both);
}

// Looks for goal variables that start wrong and that no rule sets right. Pre-conditions and times
// are ignored, so a finding is certain, but the lack of one does not show that the goal can be
// reached.
void LoadFindings::unreachableGoal(const TemporalInstance& instance, const VarBitset& both) {
    VarBitset canMakeTrue;
    VarBitset canMakeFalse;
    for (const Event& event : instance.vectOfEvents) {
        for (const CausalRule& rule : event.vectOfCausalRules) {
            // A rule that makes a variable true and then false leaves it false, so it does not
            // count as a way to make it true.
            canMakeTrue |= rule.postConditions.positiveVarBitset & ~rule.postConditions.negativeVarBitset;
            canMakeFalse |= rule.postConditions.negativeVarBitset;
        }
    }
    const ConditionSet& goal = instance.goal;
    const VarBitset start = instance.initialState.stateBitset;
    // Variables needed both true and false are masked out, since goalChecks has reported them
    // already. If the goal needs a, a starts false and the only rule that sets it also clears it,
    // a stays in this set.
    const VarBitset neverTrue = goal.positiveVarBitset & ~both & ~start & ~canMakeTrue;
    const VarBitset neverFalse = goal.negativeVarBitset & ~both & start & ~canMakeFalse;
    for (std::size_t id = 0; id < MAX_NUM_OF_VARIABLES; ++id) {
        if (neverTrue.test(id) || neverFalse.test(id)) {
            // The two sets cannot share a variable, as one needs it to start false and the other
            // true, so this one test settles all the wording.
            const bool needTrue = neverTrue.test(id);
            add(goalPlace(id), DiagnosticCode::unreachable_goal,
                "the goal needs " + nameOf(id) + (needTrue ? " true" : " false") + ": it starts " +
                    (needTrue ? "false" : "true") + " and no rule of any event makes it " +
                    (needTrue ? "true" : "false"));
        }
    }
}

}  // namespace tempora::detail
