#pragma once

// What the forgiving reader passed over, defaulted, dropped or re-read while it loaded a
// description, as Diagnostic records. The parser calls it at the places where it makes those
// decisions; nothing here reads the description a second time. A collector made without a
// record list does nothing, so that a plain load costs nothing extra.

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tempora/instance/TemporalInstance.h"
#include "tempora/lexer/LexScanner.h"
#include "tempora/util/Diagnostic.h"

namespace tempora::detail {

// A place in the file: its line number (blank lines counted) and 1-based byte column.
struct Place {
    int line = 0;
    int column = 0;
};

// Ids the parser read from a condition list, with the place of the name behind each id
// (places are kept only while findings are collected).
struct IdList {
    std::vector<VarId> ids;
    std::vector<Place> places;

    void clear() {
        ids.clear();
        places.clear();
    }
    bool empty() const { return ids.empty(); }
};

// The kinds of line the parser reads, by their first word.
enum class LineKind { variables, initialState, goal, event, ifLine, thenLine };

class LoadFindings {
public:
    // `lineNumbers` holds the file line of every kept line, `columns` the token columns of
    // every kept line; both may be empty when `records` is null.
    LoadFindings(std::vector<Diagnostic>* records, const std::vector<int>& lineNumbers,
                 const std::vector<ColumnVector>& columns);

    bool collecting() const { return records != nullptr; }
    Place place(std::size_t line, std::size_t token) const;
    void add(Place where, Severity severity, const char* code, std::string message, std::string note = {});

    // A line the parser reads no kind from: free text, a misspelt or miscased line word, a
    // line word alone.
    void unreadLine(std::size_t line, const TokenVector& tokens);
    // Every token of a condition list from `start` that the parser passes over.
    void conditionWords(std::size_t line, const TokenVector& tokens, const CategoryVector& categories,
                        std::size_t start, LineKind kind);
    // Every token of a Variables line that declares nothing.
    void variablesWords(std::size_t line, const TokenVector& tokens, const CategoryVector& categories);
    // Every token of an Event line after the name that is neither a bound nor a filler word.
    void eventWords(std::size_t line, const TokenVector& tokens, const CategoryVector& categories,
                    std::size_t firstBound, std::size_t secondBound);

    // A name read from a condition or state; `declared` when read on a Variables line.
    void nameUsed(const std::string& name, Place where, bool isDeclaration);
    // A name the parser gave an id, `id` being that id.
    void nameGivenId(const std::string& name, VarId id, Place where);
    // The first id of `lists` (in the order the reader sets them) that no state takes.
    void refusedId(const std::vector<const IdList*>& lists, const std::string& what);

    // A rule the parser made: pre-conditions that never hold, post-conditions that change
    // nothing.
    void ruleChecks(const CausalRule& rule, Place ifLine, Place thenLine);

    // Checks of the whole instance once the last line is read.
    void finish(const TemporalInstance& instance, std::size_t readLines, std::size_t unreadLines,
                bool sawVariablesLine);

    // The name of a variable id (empty when it has none yet).
    std::map<VarId, std::string> names;
    // Where the goal names each of its variables (first place).
    std::map<VarId, Place> goalPlaces;
    // The last Goal and Initial State lines and whether they named any variable.
    Place goalLine;
    bool goalNamed = false;
    Place initialLine;
    bool initialNamed = false;

private:
    void unknownToken(std::size_t line, std::size_t token, const std::string& word);
    void commentAfterWord(std::size_t line, std::size_t token);
    // A word that a line kind does not read, once its own words are passed: a comment sign
    // after words, an unknown token, or any other word, which is passed over (with `note`).
    // `commentSeen` says whether the line had a comment sign before this word.
    void passedOver(std::size_t line, std::size_t token, const std::string& word, TokenCategory category, LineKind kind,
                    bool& commentSeen, const char* note);

    std::vector<Diagnostic>* records;
    const std::vector<int>& lineNumbers;
    const std::vector<ColumnVector>& columns;
    std::size_t firstRecord;
    std::map<std::string, Place> firstUse;
    std::set<std::string> declared;
};

// The word of the reader meant by a first word it does not take (`Evnet`, `GOAL`), or empty.
std::string meantLineWord(const std::string& word);

}  // namespace tempora::detail
