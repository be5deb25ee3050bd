#include <algorithm>
#include <charconv>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>

#include "LoadFindings.h"
#include "tempora/instance/TemporalInstance.h"
#include "tempora/lexer/LexScanner.h"

namespace tempora {

namespace {

// Ids are 16-bit: 65536 names at most can hold one.
constexpr std::size_t MAX_NUM_OF_VARIABLE_NAMES = std::size_t{std::numeric_limits<VarId>::max()} + 1;

// The parse state of one load; nothing of it outlives the load.
class DescriptionParser {
public:
    DescriptionParser(VarNameToIdMap& mapVarNameToVarId, std::ostream& out, detail::LoadFindings& findings)
        : mapVarNameToVarId(mapVarNameToVarId), out(out), findings(findings) {}

    // The id of a name, given the next id on its first appearance. Once all ids are taken a
    // new name gets none and stands for an id that no state or condition set accepts.
    VarId idOfName(const std::string& name, detail::Place where) {
        auto entry = mapVarNameToVarId.lower_bound(name);
        if (entry != mapVarNameToVarId.end() && entry->first == name) {
            return entry->second;
        }
        if (mapVarNameToVarId.size() < MAX_NUM_OF_VARIABLE_NAMES) {
            const auto newId = static_cast<VarId>(mapVarNameToVarId.size());
            mapVarNameToVarId.emplace_hint(entry, name, newId);
            findings.nameGivenId(name, newId, where);
            return newId;
        }
        if (!namesRefused) {
            namesRefused = true;
            findings.add(where, Severity::error, "too-many-names",
                         "\"" + name + "\" gets no id: at most " + std::to_string(MAX_NUM_OF_VARIABLE_NAMES) +
                             " names can be given ids, and this and every later new name are left out");
            out << "Too many variable names! At most " << MAX_NUM_OF_VARIABLE_NAMES << " names can be given ids; "
                << name << " and later new names are left out";
            endLine(out);
        }
        return static_cast<VarId>(MAX_NUM_OF_VARIABLES);
    }

    // Plain and negated variable names from token `start` to the end of the line. "not" or
    // "Not" negates the next variable name however far it stands; other tokens are passed over.
    void readConditionList(std::size_t line, const TokenVector& tokens, const CategoryVector& categories,
                           std::size_t start, detail::IdList& positiveIds, detail::IdList& negativeIds) {
        bool negated = false;
        for (std::size_t i = start; i < tokens.size(); ++i) {
            const std::string& token = tokens[i];
            if (token == "not" || token == "Not") {
                negated = true;
            } else if (categories[i] == ID_NAME) {
                const detail::Place where = findings.place(line, i);
                const VarId id = idOfName(token, where);
                detail::IdList& list = negated ? negativeIds : positiveIds;
                list.ids.push_back(id);
                if (findings.collecting()) {
                    list.places.push_back(where);
                    findings.nameUsed(token, where, false);
                }
                negated = false;
            }
        }
    }

private:
    VarNameToIdMap& mapVarNameToVarId;
    std::ostream& out;
    detail::LoadFindings& findings;
    bool namesRefused = false;
};

// The value of a numerical literal: digits with at most one period. A value too large for a
// double is taken as the largest finite one, one too small as 0.
double decimalValue(const std::string& token) {
    double value = 0.0;
    const char* first = token.data();
    const char* last = first + token.size();
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::fixed);
    (void)end;
    if (error == std::errc::result_out_of_range) {
        const bool atLeastOne = std::any_of(first, std::find(first, last, '.'), [](char c) { return c != '0'; });
        return atLeastOne ? std::numeric_limits<double>::max() : 0.0;
    }
    if (error != std::errc()) {
        return 0.0;
    }
    return value;
}

// Index of the first numerical literal at or after `start`, or the token count.
std::size_t findNumber(const CategoryVector& categories, std::size_t start) {
    for (std::size_t i = start; i < categories.size(); ++i) {
        if (categories[i] == NUMERICAL_LITERAL) {
            return i;
        }
    }
    return categories.size();
}

}  // namespace

namespace detail {

// The one parse of every load. `lineNumbers` (the file line of every kept line) and
// `diagnostics` are given together by loads that collect findings, or both left out.
bool parseLines(TemporalInstance& instance, const std::vector<std::string>& linesOfDescription,
                const std::vector<int>* lineNumbers, std::ostream& out, std::vector<Diagnostic>* diagnostics) {
    instance.initialState.clear();
    instance.goal = ConditionSet();
    instance.mapVarNameToVarId.clear();
    instance.mapVarIdToVarName.clear();
    instance.vectOfEvents.clear();

    LexScanner scanner;
    std::vector<TokenVector> tokenVectors;
    std::vector<CategoryVector> categoryVectors;
    std::vector<ColumnVector> columnVectors;
    static const std::vector<int> noLineNumbers;
    if (diagnostics != nullptr) {
        scanner.scanLines(linesOfDescription, tokenVectors, categoryVectors, columnVectors, out);
    } else {
        scanner.scanLines(linesOfDescription, tokenVectors, categoryVectors, out);
    }
    LoadFindings findings(diagnostics, lineNumbers != nullptr ? *lineNumbers : noLineNumbers, columnVectors);

    DescriptionParser parser(instance.mapVarNameToVarId, out, findings);
    Event thisEvent;
    CausalRule thisRule;
    IdList positivePreIds;
    IdList negativePreIds;
    IdList positivePostIds;
    IdList negativePostIds;
    auto clearPendingConditions = [&] {
        positivePreIds.clear();
        negativePreIds.clear();
        positivePostIds.clear();
        negativePostIds.clear();
    };

    // Where the current event and the pending If line come from, for the findings.
    struct EventSource {
        bool fromLine = false;
        Place name;
        Place interval;
        Place firstRule;
    };
    EventSource thisSource;
    bool ifPending = false;
    Place pendingIf;
    std::size_t readLines = 0;
    std::size_t unreadLines = 0;
    bool sawVariablesLine = false;
    std::map<std::string, Place> eventNames;
    auto keepOrLeaveOut = [&](Event& event, const EventSource& source) {
        if (!event.vectOfCausalRules.empty()) {
            if (!source.fromLine) {
                findings.add(source.firstRule, Severity::warning, "rule-before-event",
                             "this rule comes before any Event line: it makes a nameless event in [0, 0]",
                             "start the event with an \"Event NAME happens between A and B\" line");
            } else if (!(event.earliestTimePoint < event.latestTimePoint)) {
                std::ostringstream text;
                text << "the interval of event " << event.name << " is [" << event.earliestTimePoint << ", "
                     << event.latestTimePoint << "], whose start is not before its end: the planner refuses it";
                findings.add(source.interval, Severity::error, "bad-interval", text.str());
            }
            instance.vectOfEvents.push_back(std::move(event));
        } else if (source.fromLine) {
            findings.add(source.name, Severity::warning, "event-without-rule",
                         "event " + event.name + " has no rule and is left out");
        }
    };
    auto noteIfWithoutThen = [&] {
        if (ifPending) {
            findings.add(pendingIf, Severity::warning, "if-without-then",
                         "no then line follows this If line: its pre-conditions make no rule");
        }
        ifPending = false;
    };

    const std::size_t numOfLines = std::min(tokenVectors.size(), categoryVectors.size());
    for (std::size_t line = 0; line < numOfLines; ++line) {
        const TokenVector& tokenVect = tokenVectors[line];
        const CategoryVector& categoryVect = categoryVectors[line];
        if (tokenVect.size() != categoryVect.size()) {
            out << "Error in the lexical module.";
            endLine(out);
            return false;
        }
        const std::size_t numOfTokens = tokenVect.size();
        if (numOfTokens < 2) {
            // a section word alone, or nothing: no kind of line
            if (findings.collecting() && numOfTokens == 1) {
                findings.unreadLine(line, tokenVect);
                ++unreadLines;
            }
            continue;
        }
        const std::string& first = tokenVect[0];

        if (first == "Variables" || first == "variables") {
            ++readLines;
            sawVariablesLine = true;
            for (std::size_t i = 1; i < numOfTokens; ++i) {
                if (categoryVect[i] == ID_NAME) {
                    const Place where = findings.place(line, i);
                    parser.idOfName(tokenVect[i], where);
                    if (findings.collecting()) {
                        findings.nameUsed(tokenVect[i], where, true);
                    }
                }
            }
            if (findings.collecting()) {
                findings.variablesWords(line, tokenVect, categoryVect);
            }
        } else if ((first == "Initial" || first == "initial") && numOfTokens >= 3 &&
                   (tokenVect[1] == "State" || tokenVect[1] == "state")) {
            ++readLines;
            IdList positiveIds;
            IdList negativeIds;
            parser.readConditionList(line, tokenVect, categoryVect, 2, positiveIds, negativeIds);
            if (findings.collecting()) {
                findings.conditionWords(line, tokenVect, categoryVect, 2, LineKind::initialState);
                if (findings.initialLine.line != 0) {
                    findings.add(findings.place(line, 0), Severity::warning, "replaced",
                                 "this Initial State line replaces the one on line " +
                                     std::to_string(findings.initialLine.line));
                }
                findings.initialLine = findings.place(line, 0);
                findings.initialNamed = !positiveIds.empty() || std::find(categoryVect.begin() + 2, categoryVect.end(),
                                                                          UNKNOWN) != categoryVect.end();
                for (std::size_t n = 0; n < negativeIds.ids.size(); ++n) {
                    const auto& ids = positiveIds.ids;
                    if (std::find(ids.begin(), ids.end(), negativeIds.ids[n]) != ids.end()) {
                        findings.add(
                            negativeIds.places[n], Severity::warning, "contradiction",
                            "\"" + findings.names[negativeIds.ids[n]] + "\" is listed and negated: it starts true");
                    }
                }
            }
            instance.initialState.clear();
            if (!instance.initialState.setVariablesTrue(positiveIds.ids, out)) {
                findings.refusedId({&positiveIds}, "the initial state");
            }
        } else if (first == "Goal" || first == "goal") {
            ++readLines;
            // Token 1 is the colon of "Goal:" and never read.
            IdList positiveIds;
            IdList negativeIds;
            parser.readConditionList(line, tokenVect, categoryVect, 2, positiveIds, negativeIds);
            if (findings.collecting()) {
                findings.conditionWords(line, tokenVect, categoryVect, 1, LineKind::goal);
                if (findings.goalLine.line != 0) {
                    findings.add(findings.place(line, 0), Severity::warning, "replaced",
                                 "this Goal line replaces the one on line " + std::to_string(findings.goalLine.line));
                }
                findings.goalLine = findings.place(line, 0);
                findings.goalNamed = false;
                for (std::size_t i = 1; i < numOfTokens; ++i) {
                    findings.goalNamed = findings.goalNamed || categoryVect[i] == ID_NAME || categoryVect[i] == UNKNOWN;
                }
                findings.goalPlaces.clear();
                for (const IdList* list : {&positiveIds, &negativeIds}) {
                    for (std::size_t n = 0; n < list->ids.size(); ++n) {
                        findings.goalPlaces.emplace(list->ids[n], list->places[n]);
                    }
                }
            }
            // A fresh goal, so that a rejected id never leaves an earlier Goal line's conditions.
            instance.goal = ConditionSet{};
            if (!instance.goal.setConditions(positiveIds.ids, negativeIds.ids, out)) {
                findings.refusedId({&positiveIds, &negativeIds}, "the goal");
            }
        } else if (first == "Event" || first == "event") {
            ++readLines;
            // A bound the line does not give keeps the value of the previous Event line.
            Event nextEvent;
            nextEvent.setTimeInterval(thisEvent.earliestTimePoint, thisEvent.latestTimePoint);
            const bool hadEventLine = thisSource.fromLine;
            keepOrLeaveOut(thisEvent, thisSource);
            thisEvent = std::move(nextEvent);
            thisEvent.name = tokenVect[1];
            thisSource = EventSource{true, findings.place(line, 1), findings.place(line, 1), {}};
            const std::size_t firstBound = findNumber(categoryVect, 1);
            if (firstBound == numOfTokens) {
                out << "Event " << tokenVect[1] << " missing the first time interval information!!";
                endLine(out);
            } else {
                thisEvent.earliestTimePoint = decimalValue(tokenVect[firstBound]);
                thisSource.interval = findings.place(line, firstBound);
            }
            const std::size_t secondBound =
                firstBound == numOfTokens ? numOfTokens : findNumber(categoryVect, firstBound + 1);
            if (secondBound == numOfTokens) {
                out << "Event " << tokenVect[1] << " missing the second time interval information!!";
                endLine(out);
            } else {
                thisEvent.latestTimePoint = decimalValue(tokenVect[secondBound]);
            }
            if (findings.collecting()) {
                const std::string& name = tokenVect[1];
                if (categoryVect[1] == KEYWORD) {
                    findings.add(thisSource.name, Severity::warning, "keyword-name",
                                 "\"" + name + "\" is a keyword, not a name: the event is named after it all the same");
                } else if (categoryVect[1] != ID_NAME) {
                    findings.add(thisSource.name, Severity::warning, "event-name",
                                 "\"" + name + "\" is not a name; the event is named after it all the same" +
                                     (firstBound == 1 ? std::string(", and it is also read as the first bound") : ""),
                                 "the event's name comes right after \"Event\"");
                }
                if (const auto [seen, isNew] = eventNames.emplace(name, thisSource.name); !isNew) {
                    findings.add(
                        thisSource.name, Severity::warning, "duplicate-event",
                        "event name " + name + " was used on line " + std::to_string(seen->second.line) + " already");
                }
                auto inherited = [&](const char* which, double value) {
                    std::ostringstream text;
                    text << "event " << name << " gives no " << which << " bound: it keeps " << value;
                    if (hadEventLine) {
                        text << " from the Event line before";
                    } else {
                        text << ", as no Event line comes before";
                    }
                    findings.add(secondBound == numOfTokens && firstBound != numOfTokens
                                     ? findings.place(line, firstBound)
                                     : thisSource.name,
                                 Severity::warning, "missing-bound", text.str(),
                                 "give both bounds: \"Event " + name + " happens between A and B\"");
                };
                if (firstBound == numOfTokens) {
                    inherited("first", thisEvent.earliestTimePoint);
                }
                if (secondBound == numOfTokens) {
                    inherited("second", thisEvent.latestTimePoint);
                }
                findings.eventWords(line, tokenVect, categoryVect, firstBound, secondBound);
            }
        } else if (first == "If" || first == "if") {
            ++readLines;
            noteIfWithoutThen();
            clearPendingConditions();
            parser.readConditionList(line, tokenVect, categoryVect, 1, positivePreIds, negativePreIds);
            ifPending = true;
            pendingIf = findings.place(line, 0);
            if (findings.collecting()) {
                findings.conditionWords(line, tokenVect, categoryVect, 1, LineKind::ifLine);
            }
        } else if (first == "then" || first == "Then") {
            ++readLines;
            parser.readConditionList(line, tokenVect, categoryVect, 1, positivePostIds, negativePostIds);
            const Place thenPlace = findings.place(line, 0);
            if (findings.collecting()) {
                findings.conditionWords(line, tokenVect, categoryVect, 1, LineKind::thenLine);
            }
            if (!positivePreIds.empty() || !negativePreIds.empty() || !positivePostIds.empty() ||
                !negativePostIds.empty()) {
                // A fresh rule, so that a rejected id never leaves the previous rule's conditions.
                thisRule = CausalRule{};
                if (!thisRule.setRule(positivePreIds.ids, negativePreIds.ids, positivePostIds.ids, negativePostIds.ids,
                                      out)) {
                    findings.refusedId({&positivePreIds, &negativePreIds, &positivePostIds, &negativePostIds},
                                       "this rule");
                }
                thisEvent.addCausalRule(thisRule);
                if (thisEvent.vectOfCausalRules.size() == 1) {
                    thisSource.firstRule = thenPlace;
                }
                if (findings.collecting()) {
                    if (!ifPending) {
                        findings.add(thenPlace, Severity::warning, "then-without-if",
                                     "no If line comes before this then line: its rule applies in every state");
                    }
                    findings.ruleChecks(thisRule, ifPending ? pendingIf : thenPlace, thenPlace);
                }
            } else {
                findings.add(thenPlace, Severity::warning, "no-effect",
                             "this then line and its If line name no variable: they make no rule");
            }
            ifPending = false;
            clearPendingConditions();
        } else if (findings.collecting()) {
            findings.unreadLine(line, tokenVect);
            ++unreadLines;
        }
    }
    if (tokenVectors.size() != categoryVectors.size()) {
        out << "Error in the lexical module.";
        endLine(out);
        return false;
    }

    noteIfWithoutThen();
    keepOrLeaveOut(thisEvent, thisSource);
    // Events that start together keep the order of the file.
    std::stable_sort(instance.vectOfEvents.begin(), instance.vectOfEvents.end(), EventOrder());
    for (const auto& [varName, varId] : instance.mapVarNameToVarId) {
        instance.mapVarIdToVarName[varId] = varName;
    }
    if (findings.collecting()) {
        findings.finish(instance, readLines, unreadLines, sawVariablesLine);
    }
    return true;
}

}  // namespace detail

bool TemporalInstance::readInstance(const char* instanceFileName, std::ostream& out) {
    std::vector<std::string> linesOfDescription;
    if (!readDescriptionFile(instanceFileName, linesOfDescription, out)) {
        return false;
    }
    return parseDescription(linesOfDescription, out);
}

bool TemporalInstance::readInstance(const std::filesystem::path& instanceFileName, const LoadStreams& streams) {
    std::vector<std::string> linesOfDescription;
    if (!readDescriptionFile(instanceFileName, linesOfDescription, streams)) {
        return false;
    }
    return parseDescription(linesOfDescription, streams.diagnostics);
}

bool TemporalInstance::readInstanceFromStream(std::istream& in, const LoadStreams& streams) {
    std::vector<std::string> linesOfDescription;
    readDescriptionStream(in, linesOfDescription, streams.echo);
    return parseDescription(linesOfDescription, streams.diagnostics);
}

bool TemporalInstance::readInstanceFromString(std::string_view description, const LoadStreams& streams) {
    std::istringstream in{std::string(description)};
    return readInstanceFromStream(in, streams);
}

bool TemporalInstance::parseDescription(const std::vector<std::string>& linesOfDescription, std::ostream& out) {
    return detail::parseLines(*this, linesOfDescription, nullptr, out, nullptr);
}

}  // namespace tempora
