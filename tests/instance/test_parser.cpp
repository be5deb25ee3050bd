/*
 * Runs descriptions, given as text, stream or file, through TemporalInstance and compares the
 * variables, state, goal, events and messages that come out with exact expected values. Many tests
 * go through load(), which reads one text into a fresh instance and hands back that instance with
 * its messages and its result. Variable ids follow the order in which names first appear in a
 * description, so the bit numbers expected here can be counted off the text. The later tests turn
 * to limits, such as ids past the bitset, more names than there are ids, huge lines and thousands
 * of events, and end with the descriptions shipped in the source tree.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "TestFolder.h"
#include "tempora/instance/TemporalInstance.h"

using namespace tempora;

namespace {

// The build must define this macro as a string; the tests append a slash and the file name to it.
const std::string dataDir = TEMPORA_TEST_DATA_DIR;

// Gives the whole report as one string, so that two states of an instance can be compared without
// going through their members.
std::string report(const TemporalInstance& instance) {
    std::ostringstream out;
    instance.printInstance(out);
    return out.str();
}

// Loads a description given as text; the echo is dropped, the other messages are kept.
struct Loaded {
    TemporalInstance instance;
    // What went to the diagnostics stream, in the order written; an empty string means the load
    // had nothing to say.
    std::string diagnostics;
    bool result = false;
};

// The echo needs a stream of its own: with a shared one, every check of the diagnostics would have
// to spell out the echoed lines as well.
Loaded load(const std::string& description) {
    Loaded loaded;
    std::ostringstream echo;
    std::ostringstream diagnostics;
    loaded.result =
        loaded.instance.load(LoadSource::text(description), {.streams = LoadStreams{echo, diagnostics}}).loaded;
    loaded.diagnostics = diagnostics.str();
    return loaded;
}

// Builds an expected set from its positions: bits({0, 2}) has positions 0 and 2 set, and bits({})
// has none.
VarBitset bits(std::initializer_list<std::size_t> ids) {
    VarBitset set;
    for (std::size_t id : ids)
        set.set(id);
    return set;
}

// Keeps the stored order, so comparing the result checks which events survived the load and also
// how they were sorted.
std::vector<std::string> eventNames(const TemporalInstance& instance) {
    std::vector<std::string> names;
    for (const Event& event : instance.vectOfEvents)
        names.push_back(event.name);
    return names;
}

// Holds the whole line with its line break, so two rejected ids are expected as two copies. The
// first copy is wrapped in std::string where it is used, because two char pointers cannot be
// added.
const char* const wrongId = "Wrong variable id! At most 16 variables can be used\n";

}  // namespace

// Echo and report go to one stream in this order, so the expected file holds the echoed lines
// first and the report after them.
TEST(LampExample, EchoAndInstanceReport) {
    TemporalInstance instance;
    std::ostringstream out;
    ASSERT_TRUE(instance.readInstance((dataDir + "/lamp.txt").c_str(), out));
    instance.printInstance(out);
    EXPECT_EQ(out.str(), tempora::testing::fileContent(dataDir + "/lamp_expected.txt"));
}

TEST(LampExample, LoadedValues) {
    TemporalInstance instance;
    std::ostringstream out;
    ASSERT_TRUE(instance.readInstance((dataDir + "/lamp.txt").c_str(), out));
    // power is named before lamp in the file, which gives it id 0; the bit numbers below rest on
    // this.
    EXPECT_EQ(instance.mapVarNameToVarId, (VarNameToIdMap{{"power", 0}, {"lamp", 1}}));
    EXPECT_EQ(instance.mapVarIdToVarName, (VarIdToNameMap{{0, "power"}, {1, "lamp"}}));
    EXPECT_EQ(instance.initialState.stateBitset, bits({0}));
    EXPECT_EQ(instance.goal.positiveVarBitset, bits({1}));
    EXPECT_EQ(instance.goal.negativeVarBitset, bits({}));
    ASSERT_EQ(eventNames(instance), (std::vector<std::string>{"switchOn", "powerCut"}));
    const Event& powerCut = instance.vectOfEvents[1];
    // Comparing doubles exactly is fine here: 3.5 and 8 have exact binary forms.
    EXPECT_EQ(powerCut.earliestTimePoint, 3.5);
    EXPECT_EQ(powerCut.latestTimePoint, 8);
    // ASSERT rather than EXPECT, since the next lines index into the rules and must not run on an
    // empty vector.
    ASSERT_EQ(powerCut.vectOfCausalRules.size(), 1u);
    EXPECT_EQ(powerCut.vectOfCausalRules[0].preConditions.positiveVarBitset, bits({0}));
    EXPECT_EQ(powerCut.vectOfCausalRules[0].postConditions.negativeVarBitset, bits({0, 1}));
}

// A load has to replace the content, not add to it: variables or events left from the first load
// would show up in the second report.
TEST(LampExample, SecondLoadGivesTheSameInstance) {
    TemporalInstance instance;
    std::ostringstream out;
    ASSERT_TRUE(instance.readInstance((dataDir + "/lamp.txt").c_str(), out));
    const std::string first = report(instance);
    ASSERT_TRUE(instance.readInstance((dataDir + "/lamp.txt").c_str(), out));
    EXPECT_EQ(report(instance), first);
}

TEST(LampExample, FailedLoadKeepsThePreviousContent) {
    TemporalInstance instance;
    std::ostringstream out;
    ASSERT_TRUE(instance.readInstance((dataDir + "/lamp.txt").c_str(), out));
    const std::string before = report(instance);
    // Two ways to fail: a path that does not exist, and a folder. On some platforms a folder can
    // be opened like a file and the failure shows up when reading from it, yet the message and the
    // untouched instance must be the same.
    for (const std::string& path : {dataDir + "/no such description.txt", dataDir}) {
        std::ostringstream echo;
        std::ostringstream diagnostics;
        EXPECT_FALSE(instance.load(LoadSource::file(path), {.streams = LoadStreams{echo, diagnostics}}).loaded) << path;
        EXPECT_EQ(diagnostics.str(), "\nCannot open this file!\n");
        EXPECT_EQ(report(instance), before) << path;
    }
}

// The unknown tokens of the whole text come before the first parse message. In "b#" the name ends
// before the #, so [#] is reported alone, while "#x" is reported as one token.
TEST(LoadOutput, EchoThenUnknownTokensThenParseMessages) {
    const std::string description = "Goal: a, b#\nEvent e1 #x\nthen a\n";
    TemporalInstance instance;
    std::ostringstream echo;
    std::ostringstream diagnostics;
    ASSERT_TRUE(instance.load(LoadSource::text(description), {.streams = LoadStreams{echo, diagnostics}}).loaded);
    EXPECT_EQ(echo.str(), "Line[0] read:\tGoal: a, b#\nLine[1] read:\tEvent e1 #x\nLine[2] read:\tthen a\n");
    EXPECT_EQ(diagnostics.str(),
              "\n[#]\n"
              "\n[#x]\n"
              "Event e1 missing the first time interval information!!\n"
              "Event e1 missing the second time interval information!!\n");

    // One stream: the same three blocks, one after the other.
    std::istringstream in(description);
    std::ostringstream out;
    ASSERT_TRUE(instance.load(LoadSource::stream(in), {.streams = LoadStreams{out, out}}).loaded);
    EXPECT_EQ(out.str(), echo.str() + diagnostics.str());
}

TEST(LineKinds, QuirksOfTheFormat) {
    {
        SCOPED_TRACE("'Goal lamp' reads nothing after the word it skips");
        // In the second line lamp stands where the colon would be and is skipped, so it gets no
        // id. The line still counts as a goal line and replaces the goal a with an empty one.
        Loaded l = load("Goal: a\nGoal lamp\n");
        EXPECT_EQ(l.instance.goal.positiveVarBitset, bits({}));
        EXPECT_EQ(l.instance.mapVarNameToVarId, (VarNameToIdMap{{"a", 0}}));
    }
    {
        SCOPED_TRACE("'If a then b' on one line gives pre-conditions only");
        // Without a then line no rule is completed, so e is dropped for having none. The names
        // were read all the same, and a and b keep ids 0 and 1.
        Loaded l = load("Event e between 1 and 2\nIf a then b\n");
        EXPECT_TRUE(l.instance.vectOfEvents.empty());
        EXPECT_EQ(l.instance.mapVarNameToVarId, (VarNameToIdMap{{"a", 0}, {"b", 1}}));
        // The then line completes the rule: a and b, ids 0 and 1, are both pre-conditions, and c,
        // id 2, is the post-condition.
        Loaded withThen = load("Event e between 1 and 2\nIf a then b\nthen c\n");
        ASSERT_EQ(withThen.instance.vectOfEvents.size(), 1u);
        const CausalRule& rule = withThen.instance.vectOfEvents[0].vectOfCausalRules.at(0);
        EXPECT_EQ(rule.preConditions.positiveVarBitset, bits({0, 1}));
        EXPECT_EQ(rule.postConditions.positiveVarBitset, bits({2}));
    }
    {
        SCOPED_TRACE("a comment only where // is the first token");
        // The first line gives x no id. In the second the // is passed over and the words after it
        // become goal variables 1, 2 and 3.
        Loaded l = load("// Goal: x\nGoal: lamp // must be on\n");
        EXPECT_EQ(l.instance.mapVarNameToVarId, (VarNameToIdMap{{"lamp", 0}, {"must", 1}, {"be", 2}, {"on", 3}}));
        EXPECT_EQ(l.instance.goal.positiveVarBitset, bits({0, 1, 2, 3}));
    }
    {
        SCOPED_TRACE("'Not' negates in a list and is a name in a Variables line");
        // In "not, c" the negation outlasts the comma and falls on c, so a, b and c, ids 1 to 3,
        // all end up negative.
        Loaded l = load("Variables: Not, a\nGoal: Not a, not b, not, c\n");
        EXPECT_EQ(l.instance.mapVarNameToVarId, (VarNameToIdMap{{"Not", 0}, {"a", 1}, {"b", 2}, {"c", 3}}));
        EXPECT_EQ(l.instance.goal.positiveVarBitset, bits({}));
        EXPECT_EQ(l.instance.goal.negativeVarBitset, bits({1, 2, 3}));
    }
    {
        SCOPED_TRACE("keywords and punctuation are passed over; 'is' is a name");
        // a, id 0, and is, id 1, are set; true is passed over without an id, and the negated b
        // leaves bit 2 clear.
        Loaded l = load("Initial State: a is true, not b\n");
        EXPECT_EQ(l.instance.mapVarNameToVarId, (VarNameToIdMap{{"a", 0}, {"is", 1}, {"b", 2}}));
        EXPECT_EQ(l.instance.initialState.stateBitset, bits({0, 1}));
    }
    {
        SCOPED_TRACE("lines of no kind");
        // None of these lines gives a name an id, and none draws a message, so a misspelt keyword
        // passes silently. Note that "initial state" in lower case does count, as the next block
        // shows, while GOAL and VARIABLES do not.
        Loaded l = load("Initial: a\nInitially a\nGOAL: a\nVARIABLES: a\nVariables\nInitial State\nGoal\n");
        EXPECT_TRUE(l.instance.mapVarNameToVarId.empty());
        EXPECT_EQ(l.diagnostics, "");
    }
    {
        SCOPED_TRACE("the last initial-state line decides the whole state");
        // Ids run a 0, b 1, c 2. The second line starts from a cleared state, so b is off although
        // that line does not mention it.
        Loaded l = load("Initial State: a, b\ninitial state: not a, c\n");
        EXPECT_EQ(l.instance.initialState.stateBitset, bits({2}));
    }
}

TEST(Rules, PendingConditionsAndRuleCollection) {
    {
        SCOPED_TRACE("rules before the first Event line form a nameless event at time 0");
        Loaded l = load("If a\nthen b\nEvent e between 1 and 2\nIf b\nthen a\n");
        // The nameless event stands first because its start, 0, sorts before the 1 of e.
        ASSERT_EQ(eventNames(l.instance), (std::vector<std::string>{"", "e"}));
        EXPECT_EQ(l.instance.vectOfEvents[0].earliestTimePoint, 0);
        EXPECT_EQ(l.instance.vectOfEvents[0].latestTimePoint, 0);
        EXPECT_EQ(l.instance.vectOfEvents[0].vectOfCausalRules.size(), 1u);
    }
    {
        SCOPED_TRACE("events without rules are dropped");
        // The If under e2 makes no rule by itself. The event current at the then line gets the
        // rule, which is e3, so e1 and e2 end without any.
        Loaded l = load("Event e1 between 1 and 2\nEvent e2 between 3 and 4\nIf a\nEvent e3 between 5 and 6\nthen a\n");
        EXPECT_EQ(eventNames(l.instance), (std::vector<std::string>{"e3"}));
    }
    {
        SCOPED_TRACE("a lone If keeps what is pending; then after then has no pre-conditions");
        // "If a" followed by a bare If leaves a pending, so "then b" makes rule 0, a to b. That
        // uses the condition up, and "then not a" makes rule 1 without one. "then the" adds no
        // third rule, as the is passed over and leaves no post-condition.
        Loaded l = load("Event e between 1 and 2\nIf a\nIf\nthen b\nthen not a\nthen the\n");
        ASSERT_EQ(l.instance.vectOfEvents.size(), 1u);
        const auto& rules = l.instance.vectOfEvents[0].vectOfCausalRules;
        ASSERT_EQ(rules.size(), 2u);
        EXPECT_EQ(rules[0].preConditions.positiveVarBitset, bits({0}));
        EXPECT_EQ(rules[0].postConditions.positiveVarBitset, bits({1}));
        EXPECT_EQ(rules[1].preConditions.positiveVarBitset, bits({}));
        EXPECT_EQ(rules[1].postConditions.negativeVarBitset, bits({0}));
    }
    {
        SCOPED_TRACE("same names are separate events; equal starts keep the file order");
        // The start alone decides the order: 1, 2, 2, 2, 9. The ends play no part: y ends at 4,
        // before the second x at 5, and still stays behind it.
        Loaded l = load(
            "Event late between 9 and 10\nthen a\nEvent x between 2 and 3\nthen a\n"
            "Event x between 2 and 5\nthen b\nEvent y between 2 and 4\nthen c\nEvent first between 1 and 9\nthen a\n");
        EXPECT_EQ(eventNames(l.instance), (std::vector<std::string>{"first", "x", "x", "y", "late"}));
    }
}

TEST(EventLines, NamesAndBounds) {
    struct Case {
        const char* what;
        std::string description;
        std::string name;
        double earliest, latest;
        std::string diagnostics;
    };
    // A 401-digit number is far beyond the range of a double and is held at this value instead of
    // becoming infinite; at the other end, a number too small for a double becomes 0.
    const double largest = std::numeric_limits<double>::max();
    // Each description ends in a then line, since an event without rules would be dropped and
    // leave nothing to look at. In "Event 3 between 5 and 7" the 3 is both name and first number,
    // so the interval is [3, 5] and the 7 is a third number. In the row with two events, d is
    // dropped for lack of a rule, yet e still inherits its end, 5.
    const Case cases[] = {
        {"decoration words", "Event e happens between 2 and 7.5\nthen a\n", "e", 2, 7.5, ""},
        {"periods at either end", "Event e between .5 and 5.\nthen a\n", "e", 0.5, 5, ""},
        {"a third number is ignored", "Event e 1 2 3\nthen a\n", "e", 1, 2, ""},
        {"no sign: -3 gives 3", "Event e between -3 and 4\nthen a\n", "e", 3, 4, ""},
        {"the name is token 1, even a colon", "Event: e1 between 1 and 2\nthen a\n", ":", 1, 2, ""},
        {"a number as name is its own first bound", "Event 3 between 5 and 7\nthen a\n", "3", 3, 5, ""},
        {"lower case word", "event e between 1 and 2\nthen a\n", "e", 1, 2, ""},
        {"first event without numbers", "Event e soon\nthen a\n", "e", 0, 0,
         "Event e missing the first time interval information!!\n"
         "Event e missing the second time interval information!!\n"},
        {"a missing bound keeps the previous value", "Event d between 1 and 5\nEvent e happens after 4\nthen a\n", "e",
         4, 5, "Event e missing the second time interval information!!\n"},
        {"beyond the largest double", "Event e between 1 and 1" + std::string(400, '0') + "\nthen a\n", "e", 1, largest,
         ""},
        {"below the smallest double", "Event e between 0." + std::string(400, '0') + "1 and 2\nthen a\n", "e", 0, 2,
         ""},
    };
    for (const Case& c : cases) {
        Loaded l = load(c.description);
        // A wrong count ends the test here, before the index below; the remaining rows are then
        // not run.
        ASSERT_EQ(l.instance.vectOfEvents.size(), 1u) << c.what;
        const Event& event = l.instance.vectOfEvents[0];
        EXPECT_EQ(event.name, c.name) << c.what;
        EXPECT_EQ(event.earliestTimePoint, c.earliest) << c.what;
        EXPECT_EQ(event.latestTimePoint, c.latest) << c.what;
        EXPECT_EQ(l.diagnostics, c.diagnostics) << c.what;
    }
}

TEST(VariableIds, BeyondSixteen) {
    std::string names;
    // Runs to 16 inclusive and so makes 17 names, v0 to v16. The last gets id 16, one past the
    // highest position, 15, that a set can hold.
    for (int i = 0; i <= 16; ++i)
        names += " v" + std::to_string(i);
    Loaded l = load("Variables:" + names + "\nGoal: v1, v16\nInitial State: v2, v16, v3\n");
    // A rejected id does not make the load fail, and v16 stays in both name maps.
    EXPECT_TRUE(l.result);
    EXPECT_EQ(l.instance.mapVarNameToVarId.size(), 17u);
    EXPECT_EQ(l.instance.mapVarNameToVarId.at("v16"), 16);
    EXPECT_EQ(l.instance.mapVarIdToVarName.at(16), "v16");
    EXPECT_EQ(l.instance.goal.positiveVarBitset, bits({1}));
    // Reading the list stops at the rejected id: v2 was taken before it, and v3 after it is not.
    EXPECT_EQ(l.instance.initialState.stateBitset, bits({2}));
    // One message for the goal line and one for the initial state. Naming v16 in the Variables
    // line draws none.
    EXPECT_EQ(l.diagnostics, std::string(wrongId) + wrongId);
}

TEST(VariableIds, RejectedIdLeavesNothingOfAnEarlierRuleOrGoal) {
    std::string names;
    for (int i = 0; i <= 16; ++i)
        names += " v" + std::to_string(i);
    Loaded l =
        load("Variables:" + names +
             "\nGoal: v1, not v2\nGoal: v16\nEvent e between 1 and 2\nIf v0\nthen v3, not v4\nIf v5, v16\nthen v6\n");
    ASSERT_EQ(l.instance.vectOfEvents.size(), 1u);
    const std::vector<CausalRule>& rules = l.instance.vectOfEvents[0].vectOfCausalRules;
    ASSERT_EQ(rules.size(), 2u);
    // The second rule is still added, with v5, which was read before v16 was rejected. Its
    // post-conditions stay empty: v6 is not taken, and neither v3 nor v4 of the first rule may
    // show through.
    EXPECT_EQ(rules[1].preConditions.positiveVarBitset, bits({5}));
    EXPECT_TRUE(rules[1].postConditions.positiveVarBitset.none());
    EXPECT_TRUE(rules[1].postConditions.negativeVarBitset.none());
    // The second goal line has nothing but the rejected v16, so the goal must be empty rather than
    // still hold v1 and not v2 from the line before.
    EXPECT_TRUE(l.instance.goal.positiveVarBitset.none());
    EXPECT_TRUE(l.instance.goal.negativeVarBitset.none());
    EXPECT_EQ(l.diagnostics, std::string(wrongId) + wrongId);
}

TEST(VariableIds, AtMost65536NamesGetIds) {
    std::string description;
    for (int line = 0; line < 70; ++line) {
        description += "Variables:";
        for (int i = 0; i < 1000; ++i)
            description += " n" + std::to_string(line * 1000 + i);
        description += "\n";
    }
    // n69999 was left without an id and is rejected, which also ends the list before n7. n65535
    // does have an id, but one beyond the 16 positions of a set, so it draws the second message.
    description += "Goal: n69999, n7\nEvent e between 1 and 2\nIf n65535\nthen n1\n";
    Loaded l = load(description);
    ASSERT_TRUE(l.result);
    // The message about too many names comes once, with the first name left out, although 4464
    // names are.
    EXPECT_EQ(
        l.diagnostics,
        "Too many variable names! At most 65536 names can be given ids; n65536 and later new names are left out\n" +
            std::string(wrongId) + wrongId);
    const auto& nameToId = l.instance.mapVarNameToVarId;
    const auto& idToName = l.instance.mapVarIdToVarName;
    ASSERT_EQ(nameToId.size(), 65536u);
    ASSERT_EQ(idToName.size(), 65536u);
    for (int i = 0; i < 65536; i += 4099)
        EXPECT_EQ(nameToId.at(std::string("n") + std::to_string(i)), i);
    EXPECT_EQ(nameToId.at("n65535"), 65535);
    EXPECT_EQ(nameToId.count("n65536"), 0u);
    // Together with the equal sizes above, this shows that the two maps are exact inverses of each
    // other.
    for (const auto& [name, id] : nameToId)
        ASSERT_EQ(idToName.at(id), name);
    EXPECT_EQ(l.instance.goal.positiveVarBitset, bits({}));
    EXPECT_NE(report(l.instance).find("List of all 65536 variables in order: \n"), std::string::npos);
}

TEST(BadInput, LoadsWithoutHarm) {
    // Has to become a std::string by length, as a plain conversion would stop at the first NUL.
    // The length is sizeof less one, which leaves out the NUL that ends the literal.
    static const char withNuls[] = "Goal: a\0b\n\0\0\0\nEvent e\0 1 2\nthen a\n";
    std::string junk;
    // As 37 is odd, 256 steps in a row give each byte value once, so 4096 steps hold each one 16
    // times, line ends and NULs included. The bytes are the same on each run.
    for (int i = 0; i < 4096; ++i)
        junk += static_cast<char>((i * 37 + 11) % 256);
    std::string manyLines;
    // The starts fall from 100000 for e0 to 1 for e99999, so the sort has to turn the file order
    // round completely.
    for (int i = 0; i < 100000; ++i)
        manyLines += "Event e" + std::to_string(i) + " between " + std::to_string(100000 - i) + " and 100001\nthen a\n";
    struct Case {
        const char* what;
        std::string description;
        std::size_t events;
    };
    // Only the result and the event count are compared. The row with the huge number also shows
    // that a load accepts an event whose start lies after its end.
    const Case cases[] = {
        {"empty", "", 0},
        {"NUL bytes", std::string(withNuls, sizeof withNuls - 1), 1},
        {"binary junk", junk, 0},
        {"one 10 MB line", "Goal: " + std::string(10 * 1024 * 1024, 'a') + "\n", 0},
        {"a 10 MB number", "Event e between " + std::string(10 * 1024 * 1024, '9') + " and 1\nthen a\n", 1},
        {"200,000 lines", manyLines, 100000},
    };
    for (const Case& c : cases) {
        Loaded l = load(c.description);
        EXPECT_TRUE(l.result) << c.what;
        EXPECT_EQ(l.instance.vectOfEvents.size(), c.events) << c.what;
    }
}

TEST(BadInput, ManyEventsStandSortedAfterLoading) {
    std::string description;
    // 7919 has no factor in common with 5000, so the starts are 0 to 4999, each once, in mixed
    // order: 0, 2919, 838 and so on.
    for (int i = 0; i < 5000; ++i)
        description +=
            "Event e" + std::to_string(i) + " between " + std::to_string((i * 7919) % 5000) + " and 9999\nthen a\n";
    Loaded l = load(description);
    ASSERT_EQ(l.instance.vectOfEvents.size(), 5000u);
    for (std::size_t i = 1; i < l.instance.vectOfEvents.size(); ++i)
        ASSERT_LE(l.instance.vectOfEvents[i - 1].earliestTimePoint, l.instance.vectOfEvents[i].earliestTimePoint);
    EXPECT_NE(report(l.instance).find("List of all 5000 events"), std::string::npos);
}

// Many events on few starts: those that start together keep the order of the file.
TEST(BadInput, EventsThatStartTogetherKeepTheirOrder) {
    std::string description;
    // The starts repeat as 0, 2, 4, 1, 3, so 600 events share each one; a sort that is not stable
    // would mix them.
    for (int i = 0; i < 3000; ++i)
        description += "Event e" + std::to_string(i) + " between " + std::to_string((i * 7) % 5) + " and 9\nthen a\n";
    Loaded l = load(description);
    ASSERT_EQ(l.instance.vectOfEvents.size(), 3000u);
    // The number after the e is the event's place in the file.
    auto indexOf = [](const Event& event) { return std::stoi(event.name.substr(1)); };
    for (std::size_t i = 1; i < l.instance.vectOfEvents.size(); ++i) {
        const Event& before = l.instance.vectOfEvents[i - 1];
        const Event& after = l.instance.vectOfEvents[i];
        ASSERT_LE(before.earliestTimePoint, after.earliestTimePoint) << i;
        if (before.earliestTimePoint == after.earliestTimePoint) {
            // Strictly less, since no two events have the same number.
            ASSERT_LT(indexOf(before), indexOf(after)) << i;
        }
    }
}

TEST(ShippedDescriptions, LoadWithoutAnyMessage) {
    struct Case {
        const char* file;
        std::size_t variables, events;
    };
    // The counts belong to the shipped files: adding a variable or an event to one of them means
    // changing its row. Events are counted after loading, when those without rules are gone.
    const Case cases[] = {
        {"testInstance.txt", 6, 5},
        {"examples/lamp.txt", 2, 3},
        {"examples/traffic_light.txt", 5, 4},
        {"examples/pump_station.txt", 5, 4},
        {"examples/coffee_machine.txt", 6, 4},
    };
    for (const Case& c : cases) {
        const std::string path = std::string(TEMPORA_SOURCE_DIR) + "/" + c.file;
        TemporalInstance instance;
        std::ostringstream echo;
        std::ostringstream diagnostics;
        ASSERT_TRUE(instance.load(LoadSource::file(path), {.streams = LoadStreams{echo, diagnostics}}).loaded)
            << c.file;
        EXPECT_EQ(diagnostics.str(), "") << c.file;
        EXPECT_EQ(instance.mapVarNameToVarId.size(), c.variables) << c.file;
        EXPECT_EQ(instance.vectOfEvents.size(), c.events) << c.file;
        std::ostringstream intervals;
        // The intervals are checked apart from the load, which reports success without judging
        // whether they make sense.
        EXPECT_TRUE(instance.checkTimeIntervals(intervals)) << c.file;
    }
}
