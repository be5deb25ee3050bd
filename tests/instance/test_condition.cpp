// Conditions read apart from a description: what they read to, and every fault they name, by
// its code, place and suggestion.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tempora/instance/Condition.h"

namespace tempora {
namespace {

// Variables a, b (ids 0, 1), serviceUp (2), dataLoss (3), then twelve more that fill the 16
// bits of a state, and one beyond them that no state holds.
TemporalInstance failover() {
    std::string names = "a, b, serviceUp, dataLoss";
    // The number in a name is also its id, since four names come before v4. The loop ends at v16,
    // the seventeenth name: v15 takes the top bit, 1U << 15, and v16 has no bit left.
    for (int i = 4; i < 17; ++i) {
        names += ", v" + std::to_string(i);
    }
    TemporalInstance instance;
    // The goal given here matters to the property test: readProperty falls back to it when it is
    // handed no goals, and serviceUp has id 2, hence the 0b100 expected there.
    instance.load(LoadSource::text("Variables: " + names +
                                   "\nGoal: serviceUp\nEvent e happens between 1 and 2\n"
                                   "then serviceUp\n"));
    return instance;
}

// Bit i of a mask stands for the variable of id i. A name sets its bit in positive, a name after
// "not" sets it in negative: "serviceUp, not dataLoss" gives 0b100 and 0b1000.
struct ReadCase {
    const char* text;
    std::uint16_t positive;
    std::uint16_t negative;
};

TEST(Condition, ReadsNamesNegationsAndBothSeparators) {
    const TemporalInstance instance = failover();
    // "Not" and "And" with a capital read as the lower-case words do, spaces around names and
    // commas count for nothing, and a name given twice with the same sign sets one bit without a
    // fault.
    const std::vector<ReadCase> cases = {
        {"a", 0b1, 0},
        {"serviceUp, not dataLoss", 0b100, 0b1000},
        {"a and b", 0b11, 0},
        {"Not a And b", 0b10, 0b1},
        {"not a,not b", 0, 0b11},
        {"  a ,b  ", 0b11, 0},
        {"a, a", 0b1, 0},
        {"v15", 1U << 15, 0},
    };
    for (const ReadCase& c : cases) {
        const ConditionRead read = readCondition(c.text, instance);
        // The message is built only when the assertion fails, so front() is not called on the
        // empty list of a good read.
        ASSERT_TRUE(read.ok()) << c.text << ": " << read.diagnostics.front().message;
        EXPECT_EQ(read.masks.positive, c.positive) << c.text;
        EXPECT_EQ(read.masks.negative, c.negative) << c.text;
        // Written back, it reads to the same masks.
        const ConditionRead again = readCondition(conditionText(read.masks, instance), instance);
        ASSERT_TRUE(again.ok()) << c.text;
        EXPECT_EQ(again.masks.positive, c.positive) << c.text;
        EXPECT_EQ(again.masks.negative, c.negative) << c.text;
    }
    // Masks do not keep the order in which names were given, so the text comes back in
    // conditionText's own order: serviceUp, asked for second, is written first.
    EXPECT_EQ(conditionText(readCondition("not dataLoss, serviceUp", instance).masks, instance),
              "serviceUp, not dataLoss");
}

// Columns count from 1, and 0 means that no character can be pointed at, as when the text is empty
// or ends too early. An empty note means that no suggestion is expected.
struct Fault {
    DiagnosticCode code;
    int column;
    const char* message;
    const char* note;
};

// The faults are listed in the order in which they are reported, because the test compares them by
// position.
struct FaultCase {
    const char* text;
    std::vector<Fault> faults;
};

TEST(Condition, NamesEveryFaultWithItsPlace) {
    const TemporalInstance instance = failover();
    // For a contradiction both columns point at the name, not at its "not": in "a, b, not a" the
    // fault is at 11, while "not" starts at 7. The last case shows that reading goes on after a
    // fault. There "or" still separates the names, so no missing comma is reported, and the a at
    // column 13 is held against the negated one at 10.
    const std::vector<FaultCase> cases = {
        {"servceUp",
         {{DiagnosticCode::unknown_variable, 1, "\"servceUp\" is not a variable of the description",
           "did you mean \"serviceUp\"?"}}},
        {"a, nothing", {{DiagnosticCode::unknown_variable, 4, "\"nothing\" is not a variable of the description", ""}}},
        {"v16",
         {{DiagnosticCode::too_many_variables, 1, "\"v16\" is not one of the 16 variables that take part in states",
           ""}}},
        {"a, b, not a",
         {{DiagnosticCode::contradictory_condition, 11,
           "\"a\" is required both true and false: the condition never holds", "the name is first given at column 1"}}},
        {"a or b",
         {{DiagnosticCode::or_in_condition, 3, "\"or\" in a condition: a condition holds when all of its names do",
           "give each alternative as a condition of its own"}}},
        {"", {{DiagnosticCode::empty_condition, 0, "the condition names no variable", ""}}},
        {"   ", {{DiagnosticCode::empty_condition, 0, "the condition names no variable", ""}}},
        {"a b", {{DiagnosticCode::condition_syntax, 3, "a comma or \"and\" is missing before \"b\"", ""}}},
        {"a not b", {{DiagnosticCode::condition_syntax, 3, "a comma or \"and\" is missing before \"not\"", ""}}},
        {", a", {{DiagnosticCode::condition_syntax, 1, "\",\" stands where a name is wanted", ""}}},
        {"a,, b", {{DiagnosticCode::condition_syntax, 3, "\",\" stands where a name is wanted", ""}}},
        {"a and", {{DiagnosticCode::condition_syntax, 0, "the condition ends where a name is wanted", ""}}},
        {"a, not", {{DiagnosticCode::condition_syntax, 4, "\"not\" is followed by no name", ""}}},
        {"not not a", {{DiagnosticCode::condition_syntax, 5, "\"not\" follows \"not\"", ""}}},
        {"!a", {{DiagnosticCode::condition_syntax, 1, "\"!\" is not a variable's name", "did you mean \"not\"?"}}},
        {"a, 5", {{DiagnosticCode::condition_syntax, 4, "\"5\" is not a variable's name", ""}}},
        {"Goal: a",
         {{DiagnosticCode::condition_syntax, 1, "the condition starts with \"Goal:\"",
           "write the condition without \"Goal:\""}}},
        {"x or not a, a",
         {{DiagnosticCode::unknown_variable, 1, "\"x\" is not a variable of the description", ""},
          {DiagnosticCode::or_in_condition, 3, "\"or\" in a condition: a condition holds when all of its names do",
           "give each alternative as a condition of its own"},
          {DiagnosticCode::contradictory_condition, 13,
           "\"a\" is required both true and false: the condition never holds",
           "the name is first given at column 10"}}},
    };
    for (const FaultCase& c : cases) {
        const ConditionRead read = readCondition(c.text, instance);
        // The sizes must match before the loop indexes both lists; this also catches a follow-on
        // fault reported beside the expected one.
        ASSERT_EQ(read.diagnostics.size(), c.faults.size()) << c.text;
        for (std::size_t i = 0; i < c.faults.size(); ++i) {
            const Diagnostic& found = read.diagnostics[i];
            EXPECT_EQ(found.code, c.faults[i].code) << c.text;
            EXPECT_EQ(found.severity, Severity::error) << c.text;
            EXPECT_TRUE(allowsSeverity(found.code, found.severity)) << c.text;
            // A condition read on its own has no line in a description, so only the column tells
            // the place.
            EXPECT_EQ(found.line, 0) << c.text;
            EXPECT_EQ(found.column, c.faults[i].column) << c.text;
            EXPECT_EQ(found.message, c.faults[i].message) << c.text;
            EXPECT_EQ(found.note, c.faults[i].note) << c.text;
        }
    }
}

TEST(Condition, APropertyOfGoalsAndAvoidedConditions) {
    const TemporalInstance instance = failover();
    const PropertyRead given = readProperty(instance, {"a", "b, not a"}, {"dataLoss"});
    ASSERT_TRUE(given.ok());
    // The conditions keep the order in which they were given, so index 1 is "b, not a": b is bit 1
    // of positive, a is bit 0 of negative.
    ASSERT_EQ(given.property.goals.size(), 2U);
    EXPECT_EQ(given.property.goals[1].positive, 0b10);
    EXPECT_EQ(given.property.goals[1].negative, 0b1);
    ASSERT_EQ(given.property.avoided.size(), 1U);
    EXPECT_EQ(given.property.avoided[0].positive, 0b1000);

    // No goal given: the file's.
    const PropertyRead defaulted = readProperty(instance, {}, {"a"});
    ASSERT_TRUE(defaulted.ok());
    ASSERT_EQ(defaulted.property.goals.size(), 1U);
    EXPECT_EQ(defaulted.property.goals[0].positive, 0b100);

    // Each fault says which condition it belongs to.
    const PropertyRead faulty = readProperty(instance, {"a", "a or b"}, {"x", "b"});
    // The good conditions "a" and "b" add nothing to the list. Faults of goals come before those
    // of avoided conditions, and index counts within the condition's own list: "a or b" is goal 1,
    // "x" is avoided condition 0.
    ASSERT_EQ(faulty.faults.size(), 2U);
    EXPECT_FALSE(faulty.faults[0].avoided);
    EXPECT_EQ(faulty.faults[0].index, 1U);
    EXPECT_EQ(faulty.faults[0].diagnostic.code, DiagnosticCode::or_in_condition);
    EXPECT_TRUE(faulty.faults[1].avoided);
    EXPECT_EQ(faulty.faults[1].index, 0U);
    EXPECT_EQ(faulty.faults[1].diagnostic.code, DiagnosticCode::unknown_variable);
}

TEST(Condition, RefusesANulByte) {
    // The length is given because a view made from the pointer alone would stop at the NUL and
    // hold just "a", which reads without fault. The NUL is the second character, hence column 2.
    const ConditionRead read = readCondition(std::string_view("a\0b", 3), failover());
    ASSERT_EQ(read.diagnostics.size(), 1U);
    EXPECT_EQ(read.diagnostics[0].code, DiagnosticCode::condition_syntax);
    EXPECT_EQ(read.diagnostics[0].column, 2);
}

}  // namespace
}  // namespace tempora
