// The forgiving parser: reads every kept line by its first word and fills the instance,
// passing over whatever a line kind does not read. Its findings go to the load's collector,
// which words them; the parser itself only builds the instance and writes its messages.

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "BoundValue.h"
#include "LoadFindings.h"
#include "Loading.h"
#include "NameTable.h"
#include "tempora/lexer/LexScanner.h"

namespace tempora::detail {

// A word is compared with "..."sv: the lengths first, where a C string is measured and compared
// byte by byte.
using namespace std::string_view_literals;

namespace {

// The conditions read for the next rule: the pending If line's, then the then line's.
struct PendingConditions {
    IdList positivePre;
    IdList negativePre;
    IdList positivePost;
    IdList negativePost;

    bool empty() const {
        return positivePre.empty() && negativePre.empty() && positivePost.empty() && negativePost.empty();
    }
    void clear() {
        positivePre.clear();
        negativePre.clear();
        positivePost.clear();
        negativePost.clear();
    }
};

// What the parse of one load carries from line to line; nothing of it outlives the load.
struct ParseState {
    TemporalInstance& instance;
    std::ostream& out;
    LoadFindings& findings;
    // Whether a name has been refused an id already (said once).
    bool namesRefused = false;
    // The event whose lines are being read; its rules join it as they are read.
    Event event;
    PendingConditions conditions;
    // Every name given an id, by its id: the instance's map orders the names for the reports,
    // this finds them in the many lookups of a long description. `used` tells, by id, whether
    // the findings have been told of a use of the name yet.
    NameTable known;
    std::vector<bool> used;
};

// Index of the first numerical literal at or after `start`, or the token count.
std::size_t findNumber(const CategoryVector& categories, std::size_t start) {
    for (std::size_t i = start; i < categories.size(); ++i) {
        if (categories[i] == NUMERICAL_LITERAL) {
            return i;
        }
    }
    return categories.size();
}

// The id of a name, given the next id on its first appearance. Once all ids are taken a new
// name gets none and stands for an id that no state or condition set accepts.
VarId idOfName(ParseState& state, const std::string& name, Place where) {
    if (const std::optional<std::size_t> known = state.known.find(name)) {
        return static_cast<VarId>(*known);
    }
    VarNameToIdMap& ids = state.instance.mapVarNameToVarId;
    if (ids.size() < MAX_NUM_OF_VARIABLE_NAMES) {
        const auto newId = static_cast<VarId>(ids.size());
        ids.emplace(name, newId);
        state.known.insert(name);
        state.used.push_back(false);
        state.findings.nameGivenId(name, newId, where);
        return newId;
    }
    if (!state.namesRefused) {
        state.namesRefused = true;
        state.findings.namesRefused(name, where);
        state.out << "Too many variable names! At most " << MAX_NUM_OF_VARIABLE_NAMES << " names can be given ids; "
                  << name << " and later new names are left out";
        endLine(state.out);
    }
    return static_cast<VarId>(MAX_NUM_OF_VARIABLES);
}

// The id of a name read from a state or condition list (see idOfName), the findings told of
// its use: once for a name that has an id (the first use is all they keep), every time for
// one refused an id.
VarId useName(ParseState& state, const std::string& name, Place where) {
    if (const std::optional<std::size_t> known = state.known.find(name)) {
        if (!state.used[*known]) {
            state.used[*known] = true;
            state.findings.nameUsed(name, where);
        }
        return static_cast<VarId>(*known);
    }
    const std::size_t namesBefore = state.known.size();
    const VarId id = idOfName(state, name, where);
    if (state.known.size() > namesBefore) {
        state.used[id] = true;
    }
    state.findings.nameUsed(name, where);
    return id;
}

// Plain and negated variable names from token `start` to the end of the line. "not" or "Not"
// negates the next variable name however far it stands; other tokens are passed over.
void readConditionList(ParseState& state, const ScannedLine& line, std::size_t start, IdList& positive,
                       IdList& negative) {
    bool negated = false;
    for (std::size_t i = start; i < line.tokens.size(); ++i) {
        const std::string& token = line.tokens[i];
        if (token == "not"sv || token == "Not"sv) {
            negated = true;
        } else if (line.categories[i] == ID_NAME) {
            const Place where = state.findings.place(line, i);
            IdList& list = negated ? negative : positive;
            list.ids.push_back(useName(state, token, where));
            list.places.push_back(where);
            negated = false;
        }
    }
}

void readVariablesLine(ParseState& state, const ScannedLine& line) {
    for (std::size_t i = 1; i < line.tokens.size(); ++i) {
        if (line.categories[i] == ID_NAME) {
            idOfName(state, line.tokens[i], state.findings.place(line, i));
            state.findings.nameDeclared(line.tokens[i]);
        }
    }
    state.findings.variablesLine(line);
}

void readInitialStateLine(ParseState& state, const ScannedLine& line) {
    IdList positive;
    IdList negative;
    readConditionList(state, line, 2, positive, negative);
    state.findings.initialStateLine(line, positive, negative);
    state.instance.initialState.clear();
    if (!state.instance.initialState.setVariablesTrue(positive.ids, state.out)) {
        state.findings.refusedId({&positive}, "the initial state");
    }
}

void readGoalLine(ParseState& state, const ScannedLine& line) {
    // Token 1 is the colon of "Goal:" and never read.
    IdList positive;
    IdList negative;
    readConditionList(state, line, 2, positive, negative);
    state.findings.goalLine(line, positive, negative);
    // A fresh goal, so that a rejected id never leaves an earlier Goal line's conditions.
    state.instance.goal = ConditionSet{};
    if (!state.instance.goal.setConditions(positive.ids, negative.ids, state.out)) {
        state.findings.refusedId({&positive, &negative}, "the goal");
    }
}

// Ends the current event: kept when it has a rule, left out otherwise.
void closeEvent(ParseState& state) {
    state.findings.eventClosed(state.event);
    if (!state.event.vectOfCausalRules.empty()) {
        state.instance.vectOfEvents.push_back(std::move(state.event));
    }
}

// The bound at token `index` of an Event line into `value`, or the message that the line
// gives none (`value` then keeps what it had).
void readBound(ParseState& state, const ScannedLine& line, std::size_t index, const char* which, double& value) {
    if (index == line.tokens.size()) {
        state.out << "Event " << line.tokens[1] << " missing the " << which << " time interval information!!";
        endLine(state.out);
    } else {
        const BoundValue bound = decimalValue(line.tokens[index]);
        value = bound.value;
        if (bound.fit != BoundFit::exact) {
            state.findings.unrepresentableBound(line, index, bound);
        }
    }
}

void readEventLine(ParseState& state, const ScannedLine& line) {
    // A bound the line does not give keeps the value of the previous Event line.
    Event next;
    next.setTimeInterval(state.event.earliestTimePoint, state.event.latestTimePoint);
    closeEvent(state);
    next.name = line.tokens[1];
    const std::size_t none = line.tokens.size();
    EventBounds bounds{findNumber(line.categories, 1), none};
    readBound(state, line, bounds.first, "first", next.earliestTimePoint);
    if (bounds.first != none) {
        bounds.second = findNumber(line.categories, bounds.first + 1);
    }
    readBound(state, line, bounds.second, "second", next.latestTimePoint);
    state.event = std::move(next);
    state.findings.eventLine(line, bounds, state.event);
}

void readIfLine(ParseState& state, const ScannedLine& line) {
    PendingConditions& conditions = state.conditions;
    conditions.clear();
    readConditionList(state, line, 1, conditions.positivePre, conditions.negativePre);
    state.findings.ifLine(line);
}

// The rule of a then line and the pending If line, added to the current event.
void makeRule(ParseState& state, const ScannedLine& line) {
    PendingConditions& conditions = state.conditions;
    // A fresh rule, so that a rejected id never leaves the previous rule's conditions.
    CausalRule rule;
    if (!rule.setRule(conditions.positivePre.ids, conditions.negativePre.ids, conditions.positivePost.ids,
                      conditions.negativePost.ids, state.out)) {
        state.findings.refusedId(
            {&conditions.positivePre, &conditions.negativePre, &conditions.positivePost, &conditions.negativePost},
            "this rule");
    }
    state.event.addCausalRule(rule);
    state.findings.thenLine(line, &rule);
}

// A then line makes a rule with the pending If line, unless neither names a variable.
void readThenLine(ParseState& state, const ScannedLine& line) {
    PendingConditions& conditions = state.conditions;
    readConditionList(state, line, 1, conditions.positivePost, conditions.negativePost);
    if (conditions.empty()) {
        state.findings.thenLine(line, nullptr);
    } else {
        makeRule(state, line);
    }
    conditions.clear();
}

void readLine(ParseState& state, const ScannedLine& line) {
    const std::optional<LineKind> kind = kindOfLine(line.tokens);
    if (!kind) {
        if (!line.tokens.empty()) {
            state.findings.unreadLine(line);
        }
        return;
    }
    state.findings.lineRead(*kind);
    using LineReader = void (*)(ParseState&, const ScannedLine&);
    // In the order of LineKind.
    static constexpr LineReader READERS[] = {readVariablesLine, readInitialStateLine, readGoalLine,
                                             readEventLine,     readIfLine,           readThenLine};
    static_assert(std::size(READERS) == LINE_KINDS.size());
    READERS[static_cast<std::size_t>(*kind)](state, line);
}

// The events in order of their start (EventOrder), those that start together in the order of
// the file. The order is found on (start, index) pairs and each event moved once, where a
// sort of the events themselves would move each of them many times.
void sortByStart(std::vector<Event>& events) {
    if (std::is_sorted(events.begin(), events.end(), EventOrder())) {
        return;
    }
    struct Key {
        double start;
        std::size_t index;
    };
    std::vector<Key> keys(events.size());
    for (std::size_t k = 0; k < events.size(); ++k) {
        keys[k] = Key{events[k].earliestTimePoint, k};
    }
    // The index breaks ties, so that the order is the stable one; a start is a bound's value
    // or 0, never NaN.
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        return a.start < b.start || (a.start == b.start && a.index < b.index);
    });
    // Position k takes the event at keys[k].index: each cycle of the permutation is walked
    // once, its first event held aside, and every place walked is marked done.
    const std::size_t done = events.size();
    for (std::size_t first = 0; first < events.size(); ++first) {
        if (keys[first].index == first || keys[first].index == done) {
            continue;
        }
        Event held = std::move(events[first]);
        for (std::size_t at = first;;) {
            const std::size_t from = keys[at].index;
            keys[at].index = done;
            if (from == first) {
                events[at] = std::move(held);
                break;
            }
            events[at] = std::move(events[from]);
            at = from;
        }
    }
}

// The last event, the events in order of their start, and the names of the ids.
void finishInstance(ParseState& state) {
    closeEvent(state);
    TemporalInstance& instance = state.instance;
    sortByStart(instance.vectOfEvents);
    for (const auto& [varName, varId] : instance.mapVarNameToVarId) {
        instance.mapVarIdToVarName[varId] = varName;
    }
    state.findings.finish(instance);
}

}  // namespace

void parseDescription(TemporalInstance& instance, std::string_view text, std::ostream& out, LoadResult* findings) {
    instance.initialState.clear();
    instance.goal = ConditionSet();
    instance.mapVarNameToVarId.clear();
    instance.mapVarIdToVarName.clear();
    instance.vectOfEvents.clear();

    const LexScanner scanner;
    ScannedTokens scan;
    KeptLine line;
    // The scanner's messages about every line come before the parser's, so they take a pass of
    // their own; a stream that keeps nothing needs none.
    if (!keepsNothing(out)) {
        for (KeptLines lines(text); lines.next(line);) {
            scanner.scanLine(line.text, scan, false, out);
        }
    }
    KeptLines first(text);
    LoadFindings collector(findings, first.next(line) ? line.number : 1);
    const EventLines eventLines = countEventLines(text);
    // Each kept event has an Event line (or is the nameless one) and a then line.
    instance.vectOfEvents.reserve(std::min(eventLines.event + 1, eventLines.then));
    collector.expectEvents(eventLines.event);
    ParseState state{instance, out, collector, false, Event(), PendingConditions(), {}, {}};
    // Only findings need the columns of the tokens.
    const bool withColumns = findings != nullptr;
    for (KeptLines lines(text); lines.next(line);) {
        scanner.scanLine(line.text, scan, withColumns, discardStream());
        readLine(state, ScannedLine{line.number, scan.tokens, scan.categories, scan.columns});
    }
    finishInstance(state);
}

}  // namespace tempora::detail
