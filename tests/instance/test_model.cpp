// States, condition sets, rules, events and the interval check of an instance.
#include <gtest/gtest.h>

#include <sstream>

#include "InstanceBuilders.h"
#include "tempora/instance/TemporalInstance.h"

namespace tempora {
namespace {

// Builds small objects by hand and compares their bits, return values and messages exactly,
// without loading any input text. The layers lean on each other: a rule holds two condition sets,
// a condition set is tested against a state, and events carry rules and a time interval. Ids run
// from 0 to 15, and a setter given another id writes this text once and returns false, keeping
// what it had done before that id. Most tests give each rejected call a stream of its own, since
// the comparison is with the whole text and a second message would break it.
const char* const WRONG_ID = "Wrong variable id! At most 16 variables can be used\n";

using testing::stateOf;

TEST(SystemStateTest, NewStateAndNewInstanceAreAllFalse) {
    EXPECT_TRUE(SystemState{}.getBitset().none());
    TemporalInstance instance;
    EXPECT_TRUE(instance.initialState.getBitset().none());
    EXPECT_TRUE(instance.goal.positiveVarBitset.none());
    EXPECT_TRUE(instance.goal.negativeVarBitset.none());
    EXPECT_TRUE(instance.mapVarNameToVarId.empty());
    EXPECT_TRUE(instance.mapVarIdToVarName.empty());
    EXPECT_TRUE(instance.vectOfEvents.empty());
}

// The one stream is checked at the end, so it shows that none of the three accepted calls wrote
// anything.
TEST(SystemStateTest, SetVariablesTrueSetsOnlyListedBits) {
    std::ostringstream out;
    SystemState s;
    EXPECT_TRUE(s.setVariablesTrue({}, out));
    EXPECT_TRUE(s.getBitset().none());
    EXPECT_TRUE(s.setVariablesTrue({0, 15, 15}, out));  // a repeated id is accepted
    // The leftmost character of the literal is id 15 and the rightmost id 0, so this is ids 15 and
    // 0; the next literal adds id 3, the fourth character from the right.
    EXPECT_EQ(s.getBitset(), VarBitset("1000000000000001"));
    EXPECT_TRUE(s.setVariablesTrue({3}, out));  // adds, never clears
    EXPECT_EQ(s.getBitset(), VarBitset("1000000000001001"));
    EXPECT_EQ(out.str(), "");
}

// Ids are applied in list order with no rollback: from {3, 16, 4}, id 3 stays set, 16 is refused
// and 4 is never reached. A caller that sees false holds a partly changed state.
TEST(SystemStateTest, RejectedIdStopsTheListAndKeepsWhatWasApplied) {
    std::ostringstream out;
    SystemState s;
    EXPECT_FALSE(s.setVariablesTrue({3, 16, 4}, out));
    EXPECT_EQ(out.str(), WRONG_ID);
    EXPECT_TRUE(s.getBitset().test(3));
    EXPECT_FALSE(s.getBitset().test(4));

    std::ostringstream out2;
    // Starting from all true makes a cleared bit visible: id 2 goes false before -1 is refused,
    // and id 5 stays true because the list stopped there.
    s.setAll();
    EXPECT_FALSE(s.setVariablesFalse({2, -1, 5}, out2));
    EXPECT_EQ(out2.str(), WRONG_ID);
    EXPECT_FALSE(s.getBitset().test(2));
    EXPECT_TRUE(s.getBitset().test(5));

    std::ostringstream out3;
    EXPECT_FALSE(s.setVariablesFalse({16}, out3));
    EXPECT_EQ(out3.str(), WRONG_ID);
    EXPECT_TRUE(s.setVariablesFalse({0, 15}, out3));
    // Id 2 is still false from the rejected call above; ids 0 and 15 were cleared just now.
    EXPECT_EQ(s.getBitset(), VarBitset("0111111111111010"));
}

TEST(SystemStateTest, ClearSetAllAndBitsetRoundTrip) {
    SystemState s = stateOf({1, 7});
    s.setBitset(s.getBitset());
    EXPECT_EQ(s.getBitset(), VarBitset("0000000010000010"));
    s.setAll();
    EXPECT_TRUE(s.getBitset().all());
    s.clear();
    EXPECT_TRUE(s.getBitset().none());
}

// A state satisfies a set when every positive id is true in it and every negative id is false.
TEST(ConditionSetTest, SatisfactionTable) {
    struct Case {
        std::vector<std::uint16_t> positive, negative;
        std::initializer_list<std::uint16_t> state;
        bool satisfied;
    };
    const Case cases[] = {
        {{}, {}, {}, true},  // an empty set is met by every state
        {{}, {}, {0, 5, 15}, true},
        {{0}, {}, {0}, true},
        {{0}, {}, {}, false},
        {{}, {1}, {}, true},
        {{}, {1}, {1}, false},
        {{0, 2}, {1}, {0, 2, 9}, true},  // variables in neither set do not matter
        {{0, 2}, {1}, {0, 1, 2}, false},
        {{4}, {4}, {4}, false},  // a variable in both sets: no state satisfies it
        {{4}, {4}, {}, false},
    };
    for (const Case& c : cases) {
        ConditionSet set;
        std::ostringstream sink;
        ASSERT_TRUE(set.setConditions(c.positive, c.negative, sink));
        SystemState s;
        ASSERT_TRUE(s.setVariablesTrue(c.state, sink));
        EXPECT_EQ(set.isSatisfiedBy(s), c.satisfied) << "state " << s.getBitset();
    }
}

// The positive list is handled before the negative one, and each set is emptied before its ids are
// applied. Where the failure falls therefore decides which of the old conditions survive.
TEST(ConditionSetTest, SetConditionsReplacesAndStopsAtRejectedId) {
    std::ostringstream out;
    ConditionSet set;
    ASSERT_TRUE(set.setConditions({1}, {2}, out));
    ASSERT_TRUE(set.setConditions({3}, {}, out));  // both sets are rebuilt
    EXPECT_EQ(set.positiveVarBitset, VarBitset().set(3));
    EXPECT_TRUE(set.negativeVarBitset.none());

    // Seeding id 7 tells an emptied negative set from an untouched one: here it is gone although
    // 16 was refused, while in the next block it survives because the positive list failed first.
    ASSERT_TRUE(set.setConditions({}, {7}, out));
    EXPECT_FALSE(set.setConditions({3}, {16}, out));  // rejected negative id
    EXPECT_EQ(out.str(), WRONG_ID);
    EXPECT_EQ(set.positiveVarBitset, VarBitset().set(3));
    EXPECT_TRUE(set.negativeVarBitset.none());

    std::ostringstream out2;
    ASSERT_TRUE(set.setConditions({}, {7}, out2));
    EXPECT_FALSE(set.setConditions({16}, {5}, out2));  // rejected positive id: negative set untouched
    EXPECT_EQ(out2.str(), WRONG_ID);
    EXPECT_TRUE(set.positiveVarBitset.none());
    EXPECT_EQ(set.negativeVarBitset, VarBitset().set(7));
}

TEST(CausalRuleTest, TransitionSemantics) {
    const std::uint16_t a = 0, b = 1, c = 2;
    std::ostringstream sink;
    CausalRule rule;  // pre: a, not b; post: c, not a
    ASSERT_TRUE(rule.setRule({a}, {b}, {c}, {a}, sink));

    SystemState before = stateOf({a});
    EXPECT_TRUE(rule.isApplicable(before));
    // From {a}, setting c and clearing a gives {c}.
    EXPECT_EQ(rule.getNextState(before).getBitset(), stateOf({c}).getBitset());
    EXPECT_EQ(before.getBitset(), stateOf({a}).getBitset());  // the given state is not changed

    SystemState aFalse = stateOf({c, 5});
    EXPECT_FALSE(rule.isApplicable(aFalse));
    // A rule that does not apply hands back the state as it was, so getNextState can be called
    // without asking isApplicable first.
    EXPECT_EQ(rule.getNextState(aFalse).getBitset(), aFalse.getBitset());

    CausalRule empty;
    EXPECT_TRUE(empty.isApplicable(aFalse));  // no pre-conditions: applies everywhere
    EXPECT_EQ(empty.getNextState(aFalse).getBitset(), aFalse.getBitset());

    CausalRule both;  // a variable in both post-condition sets ends false
    ASSERT_TRUE(both.setRule({}, {}, {b, c}, {b}, sink));
    // The positive post-conditions act first and the negative ones after: {a, b} becomes {a, b,
    // c}, then clearing b leaves {a, c}. Swapping the two steps would leave b true.
    EXPECT_EQ(both.getNextState(stateOf({a, b})).getBitset(), stateOf({a, c}).getBitset());
}

// setRule fills the pre-conditions first and goes on to the post-conditions only if they were
// accepted, so a failure can leave new pre-conditions beside old post-conditions.
TEST(CausalRuleTest, RejectedPreConditionLeavesPostConditionsAlone) {
    std::ostringstream out;
    CausalRule rule;
    ASSERT_TRUE(rule.setRule({}, {}, {1}, {2}, out));
    EXPECT_FALSE(rule.setRule({0, 16}, {}, {5}, {6}, out));
    EXPECT_EQ(out.str(), WRONG_ID);
    EXPECT_EQ(rule.preConditions.positiveVarBitset, VarBitset().set(0));
    EXPECT_EQ(rule.postConditions.positiveVarBitset, VarBitset().set(1));
    EXPECT_EQ(rule.postConditions.negativeVarBitset, VarBitset().set(2));

    std::ostringstream out2;
    EXPECT_FALSE(rule.setRule({}, {}, {3}, {17}, out2));
    EXPECT_EQ(out2.str(), WRONG_ID);
    // The empty pre-conditions were accepted, so id 3 has replaced id 1 before 17 is refused.
    EXPECT_EQ(rule.postConditions.positiveVarBitset, VarBitset().set(3));
}

// Stores the interval unchecked, so tests can build zero-length and reversed ones too.
Event eventOn(double earliest, double latest, const std::string& name = "e") {
    Event e;
    e.setName(name);
    e.setTimeInterval(earliest, latest);
    return e;
}

TEST(EventTest, NewEventAndCopies) {
    Event e;
    EXPECT_EQ(e.name, "");
    EXPECT_TRUE(e.vectOfCausalRules.empty());
    EXPECT_EQ(e.earliestTimePoint, 0.0);
    EXPECT_EQ(e.latestTimePoint, 0.0);

    CausalRule r;
    std::ostringstream sink;
    ASSERT_TRUE(r.setRule({1}, {}, {2}, {}, sink));
    e.addCausalRule(r);
    e.addCausalRule(CausalRule{});
    // The target starts with other values, so the checks below show that assignment replaces them:
    // the start goes from 1 to 0.
    Event copy = eventOn(1, 2, "x");
    copy = e;
    EXPECT_EQ(copy.vectOfCausalRules.size(), 2u);
    EXPECT_EQ(copy.vectOfCausalRules[0].preConditions.positiveVarBitset, VarBitset().set(1));
    EXPECT_EQ(copy.earliestTimePoint, 0.0);
}

// Before means the first ends no later than the second starts, after is the mirror of it, and
// overlapping is neither. For 0-6 and 5-9, 6 is past 5 and 0 is short of 9, so they overlap.
TEST(EventTest, IntervalRelations) {
    struct Case {
        double e1, l1, e2, l2;
        bool before, after, overlaps;  // of the first towards the second
    };
    const Case cases[] = {
        {0, 5, 5, 9, true, false, false},  // touching: before, not overlapping
        {5, 9, 0, 5, false, true, false},  {0, 6, 5, 9, false, false, true}, {5, 9, 0, 6, false, false, true},
        {0, 1, 3, 4, true, false, false},  {2, 2, 2, 2, true, true, false},  // single points at the same time
        {0, 10, 2, 3, false, false, true},
    };
    for (const Case& c : cases) {
        Event x = eventOn(c.e1, c.l1), y = eventOn(c.e2, c.l2);
        EXPECT_EQ(x.occursBefore(y), c.before) << c.e1 << "," << c.l1 << " vs " << c.e2 << "," << c.l2;
        EXPECT_EQ(x.occursAfter(y), c.after) << c.e1 << "," << c.l1 << " vs " << c.e2 << "," << c.l2;
        EXPECT_EQ(x.overlapsWith(y), c.overlaps) << c.e1 << "," << c.l1 << " vs " << c.e2 << "," << c.l2;
    }
}

// Sorting with the standard library needs a strict order, so equal starts must compare false both
// ways. The end never counts: 1-9 comes before 2-3 though it ends later.
TEST(EventTest, EventOrderComparesStartsOnlyAndStrictly) {
    EventOrder order;
    EXPECT_TRUE(order(eventOn(1, 9), eventOn(2, 3)));
    EXPECT_FALSE(order(eventOn(2, 3), eventOn(1, 9)));
    EXPECT_FALSE(order(eventOn(4, 5), eventOn(4, 9)));  // ties are equivalent both ways
    EXPECT_FALSE(order(eventOn(4, 9), eventOn(4, 5)));
}

// An interval passes only if its start is strictly below its end, so 5-5 is reported just as 7-3
// is. The check goes on past the first bad event and removes none.
TEST(TemporalInstanceTest, CheckTimeIntervalsWritesEveryBadEventInOrder) {
    TemporalInstance instance;
    std::ostringstream out;
    EXPECT_TRUE(instance.checkTimeIntervals(out));  // no events
    instance.vectOfEvents = {eventOn(5, 5, "same"), eventOn(0, 0.5, "fine"), eventOn(7, 3, "reversed")};
    EXPECT_FALSE(instance.checkTimeIntervals(out));
    // The same stream served the call without events, so this also shows that call wrote nothing.
    EXPECT_EQ(out.str(),
              "Event same: Inconsistent time interval information\n"
              "Event reversed: Inconsistent time interval information\n");
    EXPECT_EQ(instance.vectOfEvents.size(), 3u);

    instance.vectOfEvents = {eventOn(0, 0.5)};
    std::ostringstream quiet;
    EXPECT_TRUE(instance.checkTimeIntervals(quiet));
    EXPECT_EQ(quiet.str(), "");
}

}  // namespace
}  // namespace tempora
