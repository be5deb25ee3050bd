#pragma once

// What the forgiving reader passed over, defaulted, dropped or re-read while it loaded a
// description, as Diagnostic records. The parser tells the collector what it read and what it
// decided, line by line; the collector words the findings and keeps what it needs for the
// checks of the whole instance. Nothing here reads the description a second time, and
// nothing here changes what the parser builds or writes. A collector made without a record
// list does nothing at all, so that a plain load makes the same calls at next to no cost.

#include <cstddef>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "BoundValue.h"
#include "LineKinds.h"
#include "NameTable.h"
#include "tempora/instance/TemporalInstance.h"
#include "tempora/lexer/LexScanner.h"
#include "tempora/util/Diagnostic.h"

namespace tempora::detail {

// Ids are 16-bit: 65536 names at most can hold one.
inline constexpr std::size_t MAX_NUM_OF_VARIABLE_NAMES = std::size_t{std::numeric_limits<VarId>::max()} + 1;

// A place in the file: its line number (blank lines counted) and 1-based byte column.
struct Place {
    int line = 0;
    int column = 0;
};

// Ids the parser read from a condition list, with the place of the name behind each id.
struct IdList {
    std::vector<VarId> ids;
    std::vector<Place> places;

    void clear() {
        ids.clear();
        places.clear();
    }
    bool empty() const { return ids.empty(); }
};

// One kept line as the scanner split it; `number` is its line in the file. `columns` holds
// the token columns when findings are collected.
struct ScannedLine {
    int number;
    const TokenVector& tokens;
    const CategoryVector& categories;
    const ColumnVector& columns;
};

// The tokens of an Event line that gave its two bounds; the token count for a bound the line
// does not give.
struct EventBounds {
    std::size_t first;
    std::size_t second;
};

// Close enough to `meant` to be a slip of the keyboard: the same but for case, or one edit
// apart (two when `meant` has five letters or more); words of two letters or fewer only when
// they differ in case alone.
bool isSlipOf(const std::string& word, std::string_view meant);

std::string inQuotes(std::string_view word);

class LoadFindings {
public:
    // `firstLineNumber` is the file line of the first kept line (1 when there is none).
    // `result`, when given, receives the records, every bad-interval finding as data as well,
    // and the lines of the goal.
    LoadFindings(LoadResult* result, int firstLineNumber);

    // The place of a token of the line (its first column when the line has no such token).
    Place place(const ScannedLine& line, std::size_t token) const;

    // About `count` Event lines follow (for the room of their names).
    void expectEvents(std::size_t count);

    // A line of a kind the parser reads, before it is read.
    void lineRead(LineKind kind);
    // A line the parser reads no kind from: free text, a misspelt or miscased line word, a
    // line word alone.
    void unreadLine(const ScannedLine& line);

    // A name the parser gave the id `id` at its first appearance.
    void nameGivenId(const std::string& name, VarId id, Place where);
    // The first name that got no id, all ids being taken.
    void namesRefused(const std::string& name, Place where);
    // A name declared on a Variables line, and a name read from a state or condition list.
    void nameDeclared(const std::string& name);
    void nameUsed(const std::string& name, Place where);

    // The lines, once the parser has read their names: what each passes over, and what it
    // replaces or contradicts.
    void variablesLine(const ScannedLine& line);
    void initialStateLine(const ScannedLine& line, const IdList& positive, const IdList& negative);
    void goalLine(const ScannedLine& line, const IdList& positive, const IdList& negative);
    // `event` is the new event with the bounds it has after the line.
    void eventLine(const ScannedLine& line, EventBounds bounds, const Event& event);
    // The literal at `token` of an Event line is no exact bound (`bound` says why).
    void unrepresentableBound(const ScannedLine& line, std::size_t token, BoundValue bound);
    void ifLine(const ScannedLine& line);
    // `rule` is the rule the then line made, or null when it and its If line name no
    // variable and make none.
    void thenLine(const ScannedLine& line, const CausalRule* rule);

    // A state or condition set refused an id: the first id of `lists` (in the order the
    // parser sets them) that no state takes; `what` names what is left without it.
    void refusedId(const std::vector<const IdList*>& lists, const std::string& what);
    // The current event ends, at the next Event line or the last line: kept when it has a
    // rule, left out otherwise.
    void eventClosed(const Event& event);
    // Checks of the whole instance once the last line is read.
    void finish(const TemporalInstance& instance);

private:
    // Where the current event and its parts come from.
    struct EventSource {
        bool fromLine = false;
        bool hasRule = false;
        Place name;
        Place interval;
        Place firstRule;
    };

    bool collecting() const { return records != nullptr; }
    void add(Place where, DiagnosticCode code, std::string message, std::string note = {});
    void add(Place where, DiagnosticCode code, Severity severity, std::string message, std::string note = {});

    // The words of a line that its kind does not read (PassedOverWords.cpp).
    void conditionWords(const ScannedLine& line, std::size_t start, LineKind kind);
    void skippedGoalWord(const ScannedLine& line, std::size_t token);
    // A word of a condition list that is neither a name nor "not".
    void conditionWord(const ScannedLine& line, std::size_t token, LineKind kind, bool& commentSeen);
    void variablesWords(const ScannedLine& line);
    void eventWords(const ScannedLine& line, EventBounds bounds);
    // A word passed over once a line kind's own words are told apart: a comment sign after
    // words, an unknown token, or any other word (with `note`). `commentSeen` says whether
    // the line had a comment sign before this word.
    void passedOver(const ScannedLine& line, std::size_t token, LineKind kind, bool& commentSeen, const char* note);
    void unknownToken(const ScannedLine& line, std::size_t token, const std::string& word, LineKind kind);
    // A line read as a Goal line, or meant as one.
    void markGoalLine(int number);

    // The parts of the line findings.
    void replaces(Place& lastLine, Place here, const char* lineWords);
    void eventName(const ScannedLine& line, EventBounds bounds);
    void missingBounds(const ScannedLine& line, EventBounds bounds, const Event& event, bool hadEventLine);
    void closePendingIf();
    // A rule whose pre-conditions never hold, or whose post-conditions contradict each other
    // or change nothing.
    void ruleChecks(const CausalRule& rule, Place ifLine, Place thenLine);
    // The parts of finish.
    bool notADescription();
    void undeclaredNames();
    void goalChecks(const TemporalInstance& instance);
    void unreachableGoal(const TemporalInstance& instance, const VarBitset& both);

    Place firstLine() const;
    Place goalPlace(std::size_t id) const;
    std::string nameOf(std::size_t id) const;
    std::string namesOf(const VarBitset& bits) const;

    std::vector<Diagnostic>* records;
    int firstLineNumber;
    std::vector<IntervalFinding>* badIntervals;
    std::vector<int>* goalLines;
    std::size_t firstRecord;

    std::size_t readLines = 0;
    std::size_t unreadLines = 0;
    bool sawVariablesLine = false;
    // The name of every id given (a name refused an id adds none).
    std::map<VarId, std::string> names;
    std::map<std::string, Place> firstUse;
    std::set<std::string> declared;
    // Every event name, and the line of its first Event line.
    NameTable eventNames;
    std::vector<int> eventNameLines;
    EventSource source;
    bool ifPending = false;
    Place pendingIf;
    // The last Goal and Initial State lines, whether they named any variable, and where the
    // goal names each of its variables (first place).
    Place goalLineAt;
    bool goalNamed = false;
    std::map<VarId, Place> goalPlaces;
    Place initialLineAt;
    bool initialNamed = false;
};

}  // namespace tempora::detail
