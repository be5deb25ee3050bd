/*
 * Builds states, condition sets, rules, events and instances by hand, without reading a
 * description, and compares the printed text character by character, with its tabs, line breaks
 * and trailing commas. The tests go from the smallest part up to the report of a whole instance.
 * Where just the variable list matters, variableSection() cuts it out of the full report, so that
 * the other sections need not be spelled out.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "InstanceBuilders.h"
#include "tempora/instance/TemporalInstance.h"

using namespace tempora;

namespace {

// The two lists are independent: an id may stand in both, and the order within a list is lost,
// since the sets hold bits.
ConditionSet makeConditions(std::initializer_list<std::size_t> positive, std::initializer_list<std::size_t> negative) {
    ConditionSet set;
    for (std::size_t id : positive)
        set.positiveVarBitset.set(id);
    for (std::size_t id : negative)
        set.negativeVarBitset.set(id);
    return set;
}

// Names v00, v01, ... sort in the order of their ids.
TemporalInstance instanceWithVariables(int count) {
    TemporalInstance instance;
    for (int i = 0; i < count; ++i) {
        // The zero in front keeps text order and id order the same for up to 100 names; without it
        // v10 would sort before v2.
        std::string name = std::string("v") + (i < 10 ? "0" : "") + std::to_string(i);
        // Both maps have to get the same pair, or the two directions of lookup would disagree.
        instance.mapVarNameToVarId[name] = static_cast<std::uint16_t>(i);
        instance.mapVarIdToVarName[static_cast<std::uint32_t>(i)] = name;
    }
    return instance;
}

// The part of the instance report from the variable count up to the initial state heading.
std::string variableSection(const TemporalInstance& instance) {
    std::ostringstream out;
    instance.printInstance(out);
    const std::string text = out.str();
    // The first match is the variable list; the event list, which opens with the same words, comes
    // later in the report.
    const std::size_t begin = text.find("List of all ");
    const std::size_t end = text.find("*************  Initial state");
    // Without this check a changed heading would make substr throw. The marker text makes the
    // comparison fail with a readable difference instead.
    if (begin == std::string::npos || end == std::string::npos)
        return "<missing>";
    return text.substr(begin, end - begin);
}

// Ids from 6 upwards are left without a name, which lets a test print a set bit that has none.
const VarIdToNameMap abcdefNames = {{0, "a"}, {1, "b"}, {2, "c"}, {3, "d"}, {4, "e"}, {5, "f"}};

}  // namespace

// All 16 positions are printed, named or not. Bits 5 and 15 are set without having a name and must
// still show as 1, so the value comes from the bitset and not from the names.
TEST(StateReport, NamedAndUnusedPositions) {
    SystemState state;
    state.stateBitset.set(0);
    state.stateBitset.set(5);
    state.stateBitset.set(15);
    std::ostringstream out;
    state.printState({{0, "power"}, {2, "lamp"}}, out);
    EXPECT_EQ(out.str(),
              "\tpower\t= 1\n"
              "\tUnused variable #1\t= 0\n"
              "\tlamp\t= 0\n"
              "\tUnused variable #3\t= 0\n"
              "\tUnused variable #4\t= 0\n"
              "\tUnused variable #5\t= 1\n"
              "\tUnused variable #6\t= 0\n"
              "\tUnused variable #7\t= 0\n"
              "\tUnused variable #8\t= 0\n"
              "\tUnused variable #9\t= 0\n"
              "\tUnused variable #10\t= 0\n"
              "\tUnused variable #11\t= 0\n"
              "\tUnused variable #12\t= 0\n"
              "\tUnused variable #13\t= 0\n"
              "\tUnused variable #14\t= 0\n"
              "\tUnused variable #15\t= 1\n");
}

TEST(ConditionReport, ItemsThreeToALine) {
    struct Case {
        const char* what;
        ConditionSet set;
        const char* expected;
    };
    // A comma follows each item, and a line break with two tabs follows each third one, even when
    // nothing comes after it: three items end in an opened, empty line. The order comes from the
    // ids, not from the lists: {4, 2} and {3, 0} give c, e, not a, then not d on the next line.
    const Case cases[] = {
        {"empty", makeConditions({}, {}), "\t\t"},
        {"one true, one false", makeConditions({0}, {1}), "\t\ta,not b,"},
        {"positives before negatives, each in id order", makeConditions({4, 2}, {3, 0}), "\t\tc,e,not a,\n\t\tnot d,"},
        {"three items", makeConditions({0, 1, 2}, {}), "\t\ta,b,c,\n\t\t"},
        {"four items", makeConditions({0, 1, 2}, {3}), "\t\ta,b,c,\n\t\tnot d,"},
        {"six items", makeConditions({0, 1}, {2, 3, 4, 5}), "\t\ta,b,not c,\n\t\tnot d,not e,not f,\n\t\t"},
        {"one variable in both sets", makeConditions({1}, {1}), "\t\tb,not b,"},
        {"a set bit without a name shows its id", makeConditions({7}, {12}), "\t\t7,not 12,"},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        c.set.printConditions(abcdefNames, out);
        EXPECT_EQ(out.str(), c.expected) << c.what;
    }
}

// The conditions end in a comma without a line break of their own, so the rule has to add it
// before the next heading.
TEST(RuleReport, PreAndPostConditions) {
    CausalRule rule;
    rule.preConditions = makeConditions({0}, {1});
    rule.postConditions = makeConditions({2}, {});
    std::ostringstream out;
    rule.printRule(abcdefNames, out);
    EXPECT_EQ(out.str(),
              "\tIf before the event we have\n"
              "\t\ta,not b,\n"
              "\tthen after the event we might have\n"
              "\t\tc,\n");
}

// The two tabs are what an empty condition set prints; the headings stay even when there is
// nothing under them.
TEST(RuleReport, EmptyRuleGivesLinesOfTwoTabs) {
    std::ostringstream out;
    CausalRule().printRule(abcdefNames, out);
    EXPECT_EQ(out.str(),
              "\tIf before the event we have\n"
              "\t\t\n"
              "\tthen after the event we might have\n"
              "\t\t\n");
}

TEST(EventReport, RulesNumberedFromZero) {
    Event event;
    event.setName("fill");
    event.setTimeInterval(2.5, 7.25);
    CausalRule first;
    first.preConditions = makeConditions({}, {0});
    first.postConditions = makeConditions({0}, {});
    CausalRule second;
    // No pre-conditions are set, so that part prints as two tabs. The three post-conditions fill a
    // line and therefore leave another line of two tabs at the end of the report.
    second.postConditions = makeConditions({0, 1, 2}, {});
    event.addCausalRule(first);
    event.addCausalRule(second);
    std::ostringstream out;
    event.printEvent(abcdefNames, out);
    EXPECT_EQ(out.str(),
              "\n\n***************  Event fill ****************\n"
              "Event fill shall occur at a point of time in the time interval [2.5, 7.25].\n"
              "Event fill has 2 causal rule(s):\n"
              "\n\t******* Rule 0 *******\n"
              "\tIf before the event we have\n"
              "\t\tnot a,\n"
              "\tthen after the event we might have\n"
              "\t\ta,\n"
              "\n\t******* Rule 1 *******\n"
              "\tIf before the event we have\n"
              "\t\t\n"
              "\tthen after the event we might have\n"
              "\t\ta,b,c,\n"
              "\t\t\n");
}

// Whole numbers appear without a decimal point, and the line with the rule count is written for
// zero rules too.
TEST(EventReport, NoRulesAndWholeNumberTimePoints) {
    Event event;
    event.setName("idle");
    event.setTimeInterval(0, 10);
    std::ostringstream out;
    event.printEvent(abcdefNames, out);
    EXPECT_EQ(out.str(),
              "\n\n***************  Event idle ****************\n"
              "Event idle shall occur at a point of time in the time interval [0, 10].\n"
              "Event idle has 0 causal rule(s):\n");
}

TEST(EventReport, TimePointsInGeneralNotation) {
    struct Case {
        double earliest, latest;
        const char* interval;
    };
    // The default stream format keeps six significant digits: 123456 still fits, 1234567 turns
    // into 1.23457e+06, and 3.333333333 is cut to 3.33333. The second row also has its start after
    // its end, which is printed as given.
    const Case cases[] = {
        {0.75, 100, "[0.75, 100]"},
        {1234567, 0.0001, "[1.23457e+06, 0.0001]"},
        {123456, 3.333333333, "[123456, 3.33333]"},
    };
    for (const Case& c : cases) {
        Event event;
        event.setName("e");
        event.setTimeInterval(c.earliest, c.latest);
        std::ostringstream out;
        // The name map can be empty because an event without rules has no variable to print.
        event.printEvent({}, out);
        EXPECT_NE(out.str().find(std::string("time interval ") + c.interval + ".\n"), std::string::npos) << out.str();
    }
}

// The report writes a time point as the stream would: generated values of every magnitude
// (whole, tiny, huge, subnormal, the largest, infinite) read as `<<` writes them, and a stream
// set to another format keeps it.
TEST(EventReport, TimePointsAsTheStreamWritesThem) {
    // Prints one event and cuts out the part from "interval [" to the closing bracket. The stream
    // passed in must be a std::ostringstream, as the cast is not checked, and must be empty, since
    // the search takes the first match.
    auto interval = [](double earliest, double latest, std::ostream& out) {
        Event event;
        event.setName("e");
        event.setTimeInterval(earliest, latest);
        event.printEvent({}, out);
        const std::string text = static_cast<std::ostringstream&>(out).str();
        const std::size_t begin = text.find("interval [");
        return text.substr(begin, text.find(']', begin) - begin + 1);
    };
    // A fixed seed, so a failing value turns up again on the next run.
    std::mt19937_64 random(5);
    // Some of these sit where the format changes: 0.0001 is still written plainly while 1e-5 takes
    // an exponent, and 999999.5 rounds up to 1e+06.
    std::vector<double> values = {0.0,
                                  -0.0,
                                  1.0,
                                  999999.5,
                                  1e-5,
                                  0.0001,
                                  std::numeric_limits<double>::max(),
                                  std::numeric_limits<double>::min(),
                                  std::numeric_limits<double>::denorm_min(),
                                  std::numeric_limits<double>::infinity()};
    for (int n = 0; n < 3000; ++n) {
        // The exponent runs from -20 to 19. Each round adds one scaled value and one whole number
        // below 100000, which makes 6000 on top of the ten listed above.
        const double magnitude = std::pow(10.0, static_cast<double>(random() % 40) - 20.0);
        values.push_back(static_cast<double>(random() % 1000000) / 1000.0 * magnitude);
        values.push_back(static_cast<double>(random() % 100000));
    }
    // Neighbours form the intervals, so apart from the first and last each value is tried at both
    // ends. Writing k + 1 on the left avoids size() - 1, which would wrap round for an empty
    // vector.
    for (std::size_t k = 0; k + 1 < values.size(); ++k) {
        std::ostringstream out;
        std::ostringstream expected;
        expected << "interval [" << values[k] << ", " << values[k + 1] << "]";
        ASSERT_EQ(interval(values[k], values[k + 1], out), expected.str());
    }
    std::ostringstream fixed;
    // With fixed notation and two digits set by the caller, 1234567 has to come out as 1234567.00
    // and not as 1.23457e+06.
    fixed << std::fixed;
    fixed.precision(2);
    EXPECT_EQ(interval(0.5, 1234567, fixed), "interval [0.50, 1234567.00]");
}

TEST(InstanceReport, EmptyInstance) {
    std::ostringstream out;
    TemporalInstance().printInstance(out);
    // The state block comes from a shared helper, called here without names, so all 16 positions
    // are expected as unused. The rest is written out, down to the two tabs of the empty goal.
    EXPECT_EQ(out.str(),
              "\n\n*************  Variables  ***************\n"
              "List of all 0 variables in order: \n"
              "\n\nThis program can handle up to MAX_NUM_OF_VARIABLES=16 variables.\n"
              "So there are 16 extra unused variables.\n"
              "\n\n*************  Initial state  ***************\n" +
                  tempora::testing::stateText({}, "") +
                  "\n\n"
                  "\n\n*****************************************************\n"
                  "Goal: \n"
                  "\t\t\n\n"
                  "*****************************************************\n"
                  "List of all 0 events and their associated causal rules \n"
                  "\n*****************************************************\n\n\n");
}

TEST(InstanceReport, VariableListLayouts) {
    struct Case {
        int count;
        const char* section;
    };
    // The counts lie around two edges. A full last row, as with 3 or 15 names, leaves one more
    // blank line before the note than a row that is still open, as with 4. The note on unused
    // variables shows 16 less the count, so 15 names leave 1, and from 16 names on it is left out.
    const Case cases[] = {
        {3,
         "List of all 3 variables in order: \n"
         "\tVariable#0: v00\tVariable#1: v01\tVariable#2: v02\n"
         "\n\nThis program can handle up to MAX_NUM_OF_VARIABLES=16 variables.\n"
         "So there are 13 extra unused variables.\n\n\n"},
        {4,
         "List of all 4 variables in order: \n"
         "\tVariable#0: v00\tVariable#1: v01\tVariable#2: v02\n"
         "\tVariable#3: v03\n"
         "\nThis program can handle up to MAX_NUM_OF_VARIABLES=16 variables.\n"
         "So there are 12 extra unused variables.\n\n\n"},
        {15,
         "List of all 15 variables in order: \n"
         "\tVariable#0: v00\tVariable#1: v01\tVariable#2: v02\n"
         "\tVariable#3: v03\tVariable#4: v04\tVariable#5: v05\n"
         "\tVariable#6: v06\tVariable#7: v07\tVariable#8: v08\n"
         "\tVariable#9: v09\tVariable#10: v10\tVariable#11: v11\n"
         "\tVariable#12: v12\tVariable#13: v13\tVariable#14: v14\n"
         "\n\nThis program can handle up to MAX_NUM_OF_VARIABLES=16 variables.\n"
         "So there are 1 extra unused variables.\n\n\n"},
        {16,
         "List of all 16 variables in order: \n"
         "\tVariable#0: v00\tVariable#1: v01\tVariable#2: v02\n"
         "\tVariable#3: v03\tVariable#4: v04\tVariable#5: v05\n"
         "\tVariable#6: v06\tVariable#7: v07\tVariable#8: v08\n"
         "\tVariable#9: v09\tVariable#10: v10\tVariable#11: v11\n"
         "\tVariable#12: v12\tVariable#13: v13\tVariable#14: v14\n"
         "\tVariable#15: v15\n\n"},
        {17,
         "List of all 17 variables in order: \n"
         "\tVariable#0: v00\tVariable#1: v01\tVariable#2: v02\n"
         "\tVariable#3: v03\tVariable#4: v04\tVariable#5: v05\n"
         "\tVariable#6: v06\tVariable#7: v07\tVariable#8: v08\n"
         "\tVariable#9: v09\tVariable#10: v10\tVariable#11: v11\n"
         "\tVariable#12: v12\tVariable#13: v13\tVariable#14: v14\n"
         "\tVariable#15: v15\tVariable#16: v16\n\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(variableSection(instanceWithVariables(c.count)), c.section) << c.count << " variables";
    }
}

TEST(InstanceReport, VariablesListedByNameNotById) {
    TemporalInstance instance;
    // B comes before a because upper-case letters have lower character codes, and a comes before
    // ab because it is a prefix of it. The printed numbers still are the ids, so they read 2, 1,
    // 3, 0.
    instance.mapVarNameToVarId = {{"x", 0}, {"a", 1}, {"B", 2}, {"ab", 3}};
    instance.mapVarIdToVarName = {{0, "x"}, {1, "a"}, {2, "B"}, {3, "ab"}};
    EXPECT_EQ(variableSection(instance),
              "List of all 4 variables in order: \n"
              "\tVariable#2: B\tVariable#1: a\tVariable#3: ab\n"
              "\tVariable#0: x\n"
              "\nThis program can handle up to MAX_NUM_OF_VARIABLES=16 variables.\n"
              "So there are 12 extra unused variables.\n\n\n");
}

TEST(InstanceReport, StateCoversSixteenIdsEvenWithMoreNames) {
    TemporalInstance instance = instanceWithVariables(17);
    std::ostringstream out;
    instance.printInstance(out);
    // The line breaks right after v15 show that the state block ends there, although a seventeenth
    // name exists.
    EXPECT_NE(out.str().find("\tv15\t= 0\n\n\n"), std::string::npos);
    // Searched with its tabs and equals sign, because the name v16 by itself does appear in the
    // variable list.
    EXPECT_EQ(out.str().find("\tv16\t="), std::string::npos);
}
