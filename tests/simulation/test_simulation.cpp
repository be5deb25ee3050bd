/*
 * Pins the console's drawing of time points and its played runs to exact values, so these tests
 * hold only for the fixed number sequence of a default RandomSource. Draw tests go through drawFor
 * into drawEventTimePoints and look at the sorted points and their owners. Run tests play one
 * instance through runSimulation and simulateQuietly, each with a generator of its own, and
 * compare the verdicts. The generator's state counts as a result too: equal states mean that
 * equally many values were drawn, which matters because a later run goes on from where the last
 * one stopped.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "InstanceBuilders.h"
#include "tempora/simulation/RandomSource.h"
#include "tempora/simulation/Simulation.h"

namespace tempora {
namespace {

using testing::Ids;
using testing::makeEvent;
using testing::makeRule;

// An instance over the variables a, b, c (ids 0, 1, 2).
TemporalInstance makeInstance(const std::vector<Event>& events) {
    return testing::makeInstance({"a", "b", "c"}, events);
}

// Steps a default source past a known number of values. It serves to start a case further into the
// sequence and, through its state, to tell how many draws another source has used.
RandomSource sourceAfter(int numOfDraws) {
    RandomSource source;
    for (int i = 0; i < numOfDraws; ++i) {
        source.draw();
    }
    return source;
}

// What one call of the draw leaves behind. The map is keyed by the time point itself, so an owner
// is found only with exactly the double that was stored; at() throws for a value that differs in
// the last bit.
struct Drawn {
    TimePointDraw draw;
    std::vector<double> timePoints;
    std::map<double, EventId> events;
};

// The source is taken by reference, so that successive calls continue one sequence and the caller
// can inspect the state afterwards.
Drawn drawFor(const TemporalInstance& instance, int scale, RandomSource& random) {
    Drawn drawn;
    drawn.draw = drawEventTimePoints(instance, scale, drawn.timePoints, drawn.events, random);
    return drawn;
}

TEST(RandomSource, StartsTheFixedSequence) {
    RandomSource source;
    std::vector<int> firstDraws;
    for (int i = 0; i < 5; ++i) {
        firstDraws.push_back(source.draw());
    }
    // The slices and time points worked out by hand further down rest on these values; if they
    // change, those expectations must be worked out again.
    EXPECT_EQ(firstDraws, (std::vector<int>{41, 18467, 6334, 26500, 19169}));
}

TEST(EventTimePoints, MidpointOfTheDrawnSlice) {
    TemporalInstance instance = makeInstance({makeEvent("e", 0, 10)});
    struct Case {
        int drawsBefore;
        int scale;
        double expected;
    };
    // 41 % 10 = 1; the 18th draw is 11942, 42 % 100.
    for (const Case& c : {Case{0, 10, 1.5}, Case{17, 100, 4.25}}) {
        // A draw modulo the scale is the slice, and the point lies half a slice beyond its start:
        // slice 1 of 10 over [0, 10] gives 1.5, and slice 42 of 100, each 0.1 wide, gives 42.5 *
        // 0.1 = 4.25.
        RandomSource random = sourceAfter(c.drawsBefore);
        Drawn drawn = drawFor(instance, c.scale, random);
        ASSERT_TRUE(drawn.draw.complete);
        EXPECT_EQ(drawn.timePoints, std::vector<double>{c.expected});
        EXPECT_EQ(drawn.events.at(c.expected), EventId{0});
    }
    // The third draw, 6334, gives slice 4 of the reversed interval, measured from its start.
    TemporalInstance reversed = makeInstance({makeEvent("r", 10, 0)});
    RandomSource random = sourceAfter(2);
    // The width is -10 here, so the point is 10 - 4.5 = 5.5. Measuring from the smaller bound
    // would give 4.5 instead, which is how the check tells the two apart.
    EXPECT_EQ(drawFor(reversed, 10, random).timePoints, std::vector<double>{5.5});
}

TEST(EventTimePoints, SecondRunContinuesTheSequence) {
    TemporalInstance instance = makeInstance({makeEvent("e", 0, 10)});
    // One source serves both runs; a draw that started the sequence afresh would give 1.5 twice.
    RandomSource random;
    EXPECT_EQ(drawFor(instance, 10, random).timePoints, std::vector<double>{1.5});
    EXPECT_EQ(drawFor(instance, 10, random).timePoints, std::vector<double>{7.5});  // 18467 % 10 = 7
}

TEST(EventTimePoints, EventsSharingAnIntervalTakeEverySliceOnce) {
    std::vector<Event> events;
    for (int i = 0; i < 10; ++i) {
        events.push_back(makeEvent(std::string("e") + std::to_string(i), 0, 10));
    }
    TemporalInstance instance = makeInstance(events);
    RandomSource random;
    // With as many events as slices, the last event has a single free slice left, so the draw
    // completes only if it keeps trying past the taken ones.
    Drawn drawn = drawFor(instance, 10, random);
    ASSERT_TRUE(drawn.draw.complete);
    EXPECT_EQ(drawn.timePoints, (std::vector<double>{0.5, 1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5, 8.5, 9.5}));
    std::set<EventId> owners;
    for (const auto& [timePoint, eventId] : drawn.events) {
        owners.insert(eventId);
    }
    // Ten points with ten different owners leave each event exactly one point.
    EXPECT_EQ(owners.size(), 10u);
}

TEST(EventTimePoints, OverlappingIntervalsGiveStrictlyIncreasingPoints) {
    std::vector<Event> events;
    for (int i = 0; i < 60; ++i) {
        // Starts run from 0 to 6 and lengths from 3 to 7. The pattern repeats after 35 events, so
        // the last 25 have the same interval, and hence the same 13 candidate points, as an
        // earlier event.
        events.push_back(makeEvent(std::string("e") + std::to_string(i), i % 7, 3 + i % 5 + i % 7));
    }
    TemporalInstance instance = makeInstance(events);
    RandomSource random;
    Drawn drawn = drawFor(instance, 13, random);
    ASSERT_TRUE(drawn.draw.complete);
    ASSERT_EQ(drawn.timePoints.size(), events.size());
    ASSERT_EQ(drawn.events.size(), events.size());
    for (std::size_t j = 1; j < drawn.timePoints.size(); ++j) {
        EXPECT_LT(drawn.timePoints[j - 1], drawn.timePoints[j]);
    }
    for (double timePoint : drawn.timePoints) {
        const Event& owner = instance.event(drawn.events.at(timePoint));
        // The bounds are excluded because a midpoint lies at least half a slice inside its
        // interval.
        EXPECT_GT(timePoint, owner.earliestTimePoint);
        EXPECT_LT(timePoint, owner.latestTimePoint);
    }
}

// The draw gives up on the first event left without a point of its own; every value drawn
// until then is used up.
TEST(EventTimePoints, GivesUpWhenAnEventCanGetNoPointOfItsOwn) {
    struct Case {
        const char* what;
        std::vector<Event> events;
        int scale;
        std::uint32_t blockedEventId;
        std::size_t pointsLeft;
        int drawsConsumed;
    };
    std::vector<Event> eleven;
    for (int i = 0; i < 11; ++i) {
        eleven.push_back(makeEvent(std::string("e") + std::to_string(i), 0, 10));
    }
    // Draws until the ten slices of [0,10] at scale 10 are all taken, then one more.
    int drawsForTenSlices = 0;
    {
        // All events here share the same slices, so the values used are those needed to see ten
        // different remainders, repeats included. The eleventh event then uses one more value
        // before it is given up.
        RandomSource random;
        std::set<int> slices;
        while (slices.size() < 10) {
            slices.insert(random.draw() % 10);
            ++drawsForTenSlices;
        }
    }
    // The numbers after the events are the scale, the blocked event's id, the points already
    // placed and the values used. For the two events at 5, x takes the point with the first value
    // and y fails after the second: id 1, one point, two draws. A scale of 0 or less blocks event
    // 0 before anything is drawn. For y at infinity the width is infinity minus infinity, which is
    // NaN.
    const std::vector<Case> cases = {
        {"two events on one single point", {makeEvent("x", 5, 5), makeEvent("y", 5, 5)}, 10, 1, 1, 2},
        {"eleven events in one interval at scale 10", eleven, 10, 10, 10, drawsForTenSlices + 1},
        {"scale 0", {makeEvent("x", 0, 10)}, 0, 0, 0, 0},
        {"negative scale", {makeEvent("x", 0, 10)}, -5, 0, 0, 0},
        {"an interval whose width is no number",
         {makeEvent("x", 0, 10),
          makeEvent("y", std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity())},
         10,
         1,
         1,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TemporalInstance instance = makeInstance(c.events);
        RandomSource random;
        Drawn drawn = drawFor(instance, c.scale, random);
        EXPECT_FALSE(drawn.draw.complete);
        EXPECT_EQ(drawn.draw.blockedEventId.value(), c.blockedEventId);
        // Points placed before the blocked event stay in the list, so a caller must look at
        // `complete` before using them.
        EXPECT_EQ(drawn.timePoints.size(), c.pointsLeft);
        EXPECT_EQ(random.state, sourceAfter(c.drawsConsumed).state);
    }
}

// No event is left without a point, whatever the scale.
TEST(EventTimePoints, NoEventsDrawNothing) {
    TemporalInstance instance = makeInstance({});
    for (int scale : {10, 0}) {
        RandomSource random;
        Drawn drawn = drawFor(instance, scale, random);
        EXPECT_TRUE(drawn.draw.complete);
        EXPECT_TRUE(drawn.timePoints.empty());
        EXPECT_TRUE(drawn.events.empty());
        // A default source starts at state 1, so this shows that no value was used.
        EXPECT_EQ(random.state, 1u);
    }
}

TEST(EventTimePoints, SinglePointIntervalTakesThatPoint) {
    TemporalInstance instance = makeInstance({makeEvent("x", 4.25, 4.25)});
    RandomSource random;
    // The width is zero, so whichever slice is drawn yields the bound itself.
    EXPECT_EQ(drawFor(instance, 100, random).timePoints, std::vector<double>{4.25});
}

// ---- the run ----

struct VerdictCase {
    const char* what;
    std::vector<Event> events;
    Ids initiallyTrue;
    // A variable listed neither here nor in goalFalse does not affect the goal.
    Ids goalTrue;
    Ids goalFalse;
    SimulationOutcome expected;
};

TEST(Simulation, Verdicts) {
    // The arguments are the ids required true, the ids required false, the ids made true and the
    // ids made false: this rule turns b on if a holds.
    const CausalRule setB = makeRule({0}, {}, {1}, {});
    const CausalRule setC = makeRule({0}, {}, {2}, {});
    const CausalRule setBWithoutA = makeRule({}, {0}, {1}, {});
    const CausalRule clearA = makeRule({}, {}, {}, {0});
    const CausalRule clearB = makeRule({}, {}, {}, {1});
    // At most one rule is applied per event. In the first case setB and setC both apply in a state
    // with a true, and only setC acts, so c is true and b stays false as the goal asks; swapping
    // the two turns the verdict round. In "reached, then lost" the disjoint intervals fix the
    // order of the two events, and the verdict stands although b is cleared afterwards.
    const std::vector<VerdictCase> cases = {
        {"the last applicable rule wins",
         {makeEvent("e", 0, 1, {setB, setC, setBWithoutA})},
         {0},
         {2},
         {1},
         SimulationOutcome::goal_accomplished},
        {"an earlier applicable rule is passed over",
         {makeEvent("e", 0, 1, {setC, setB})},
         {0},
         {2},
         {1},
         SimulationOutcome::goal_not_accomplished},
        {"no rule applies: the state stays",
         {makeEvent("e", 0, 1, {setBWithoutA})},
         {0},
         {0},
         {1},
         SimulationOutcome::goal_accomplished},
        {"an event without rules leaves the state",
         {makeEvent("e", 0, 1)},
         {0},
         {0},
         {},
         SimulationOutcome::goal_accomplished},
        {"the initial state is never tested",
         {makeEvent("e", 0, 1, {clearA})},
         {0},
         {0},
         {},
         SimulationOutcome::goal_not_accomplished},
        {"no events: nothing is tested", {}, {0}, {0}, {}, SimulationOutcome::goal_not_accomplished},
        {"reached, then lost",
         {makeEvent("set", 0, 1, {setB}), makeEvent("clear", 2, 3, {clearB})},
         {0},
         {1},
         {},
         SimulationOutcome::goal_accomplished},
        {"the empty goal holds after any event",
         {makeEvent("e", 0, 1, {clearA})},
         {0},
         {},
         {},
         SimulationOutcome::goal_accomplished},
        {"a point nobody can share",
         {makeEvent("x", 5, 5), makeEvent("y", 5, 5)},
         {},
         {},
         {},
         SimulationOutcome::not_run},
    };
    for (const VerdictCase& c : cases) {
        SCOPED_TRACE(c.what);
        TemporalInstance instance = makeInstance(c.events);
        instance.initialState.setVariablesTrue(c.initiallyTrue, std::cout);
        instance.goal.setConditions(c.goalTrue, c.goalFalse, std::cout);
        RandomSource loud;
        RandomSource quiet;
        std::ostringstream report;
        EXPECT_EQ(runSimulation(instance, 10, report, loud), c.expected);
        EXPECT_EQ(simulateQuietly(instance, 10, quiet), c.expected);
        // Holds for the not_run case as well: giving up must use the same number of values on both
        // paths.
        EXPECT_EQ(quiet.state, loud.state);
    }
}

// Many runs of one instance whose events overlap and whose rules interfere: the quiet
// runs give the verdicts of the reported runs and leave the generator where they do.
TEST(Simulation, QuietRunsAgreeWithReportedRuns) {
    std::vector<Event> events;
    for (int i = 0; i < 6; ++i) {
        const auto v = static_cast<std::uint16_t>(i % 3);
        const auto w = static_cast<std::uint16_t>((i + 1) % 3);
        // Of the three rules the first always applies and changes nothing, so it acts when v is
        // false. The second passes the truth on from v to w. Since a alone is true at the start
        // and the goal wants c without a, the verdict depends on the order of the events: whenever
        // e0 plays before e1, for example, the goal is reached.
        events.push_back(
            makeEvent(std::string("e") + std::to_string(i), i % 4, 4 + i % 3,
                      {makeRule({}, {}, {}, {}), makeRule({v}, {}, {w}, {v}), makeRule({v, w}, {}, {}, {w})}));
    }
    events.push_back(makeEvent("p", 9, 9));  // a single-point interval
    TemporalInstance instance = makeInstance(events);
    instance.initialState.setVariablesTrue({0}, std::cout);
    instance.goal.setConditions({2}, {0}, std::cout);
    std::map<SimulationOutcome, int> seen;  // at scale 1 e3 and e5 share the midpoint 3.5
    for (int scale : {1, 2, 3, 10, 37, 100, 40000}) {
        // Made once per scale and not once per run, so the 60 runs draw different points and a
        // difference in the values used would carry over into the next run.
        RandomSource loud;
        RandomSource quiet;
        for (int run = 0; run < 60; ++run) {
            std::ostringstream report;
            const SimulationOutcome expected = runSimulation(instance, scale, report, loud);
            // An assertion that stops the test, because once the two generators part, the later
            // runs would be compared on different time points.
            ASSERT_EQ(simulateQuietly(instance, scale, quiet), expected) << "scale " << scale << " run " << run;
            ASSERT_EQ(quiet.state, loud.state) << "scale " << scale << " run " << run;
            ++seen[expected];
        }
    }
    // Without these three checks the agreement could hold on one kind of verdict alone. An outcome
    // that never came reads as 0 from the map and fails here.
    EXPECT_GT(seen[SimulationOutcome::goal_accomplished], 0);
    EXPECT_GT(seen[SimulationOutcome::goal_not_accomplished], 0);
    EXPECT_GT(seen[SimulationOutcome::not_run], 0);
}

// The report lists 16 variables, ids 0 to 15, and those without a name appear in this form. Pass
// the first id that has no name.
std::string unusedStateLines(int fromId, int value = 0) {
    std::string lines;
    for (int i = fromId; i < 16; ++i) {
        lines += "\tUnused variable #" + std::to_string(i) + "\t= " + std::to_string(value) + "\n";
    }
    return lines;
}

const std::string STEP_ROW = "***************************************\n";

TEST(Simulation, ReportOfOneRun) {
    TemporalInstance instance;
    // The two maps must mirror each other. Only id 0 gets a name, so the remaining 15 variables
    // are reported as unused.
    instance.mapVarNameToVarId["a"] = 0;
    instance.mapVarIdToVarName[0] = "a";
    instance.goal.setConditions({0}, {}, std::cout);
    instance.vectOfEvents.push_back(makeEvent("e", 0, 10, {makeRule({}, {}, {0}, {})}));
    RandomSource random;
    std::ostringstream report;
    EXPECT_EQ(runSimulation(instance, 10, report, random), SimulationOutcome::goal_accomplished);
    // Compared character for character, layout quirks included: an empty precondition still yields
    // its indented line, and the row of asterisks follows the goal's "a," without a line break.
    const std::string expected =
        "\n\n\n"
        "************************************************\n"
        "** Start a new simulation of the event system **\n"
        "************************************************\n"
        "Starting from the initial state\n"
        "\ta\t= 0\n" +
        unusedStateLines(1) + STEP_ROW +
        "Event e occurs at the time point 1.5\n"
        "with the following causal rule applied:\n"
        "\tIf before the event we have\n"
        "\t\t\n"
        "\tthen after the event we might have\n"
        "\t\ta,\n" +
        STEP_ROW +
        "New state reached:\n"
        "\ta\t= 1\n" +
        unusedStateLines(1) + STEP_ROW + STEP_ROW +
        "!!! Goal is accomplished in this new state just reached !!!\n"
        "\t\ta," +
        STEP_ROW + STEP_ROW +
        "\n\n"
        "***********************************************\n"
        "**  Goal is ACCOMPLISHED in this simulation **\n"
        "***********************************************\n";
    EXPECT_EQ(report.str(), expected);
}

TEST(Simulation, ReportWhenNoPointCanBeGiven) {
    TemporalInstance instance = makeInstance({makeEvent("x", 5, 5), makeEvent("y", 5, 5)});
    RandomSource random;
    std::ostringstream report;
    EXPECT_EQ(runSimulation(instance, 25, report, random), SimulationOutcome::not_run);
    // This line is the entire report: neither the banner nor the initial state is written when the
    // draw fails. The blocked event is given by its name, not its id.
    EXPECT_EQ(report.str(), "Simulation not run: event y cannot get a time point of its own at granularity scale 25\n");
}

TEST(Simulation, ReportWithoutEvents) {
    TemporalInstance instance;
    RandomSource random;
    std::ostringstream report;
    // No goal condition is set, and such a goal holds after any event; with no event to follow, it
    // is not tested and the run counts as not accomplished.
    EXPECT_EQ(runSimulation(instance, 10, report, random), SimulationOutcome::goal_not_accomplished);
    EXPECT_EQ(report.str(),
              "\n\n\n"
              "************************************************\n"
              "** Start a new simulation of the event system **\n"
              "************************************************\n"
              "Starting from the initial state\n" +
                  unusedStateLines(0) +
                  "\n\n"
                  "***********************************************\n"
                  "**  Goal NOT accomplished in this simulation **\n"
                  "***********************************************\n");
}

// Every event of a large instance gets its own point and is played once, in time order.
TEST(Simulation, LargeInstance) {
    std::vector<Event> events;
    for (int i = 0; i < 5000; ++i) {
        std::string name = "e";
        name += std::to_string(i);
        // Slices are 0.5 wide, so all midpoints fall on one common grid (i + 0.25, i + 0.75 and so
        // on) and neighbours compete for them. An event's interval overlaps those of at most 98
        // others, fewer than its 100 slices, so a free point is left for each event.
        events.push_back(makeEvent(name, i, i + 50.0, {makeRule({}, {}, {}, {})}));
    }
    TemporalInstance instance = makeInstance(events);
    RandomSource random;
    Drawn drawn = drawFor(instance, 100, random);
    ASSERT_TRUE(drawn.draw.complete);
    // The map holds one entry per time point, so a point given twice would make it smaller than
    // 5000.
    EXPECT_EQ(drawn.events.size(), 5000u);
    std::ostringstream report;
    RandomSource again;
    EXPECT_EQ(runSimulation(instance, 100, report, again), SimulationOutcome::goal_accomplished);
    const std::string text = report.str();
    std::size_t occurrences = 0;
    for (std::size_t at = text.find(" occurs at "); at != std::string::npos; at = text.find(" occurs at ", at + 1)) {
        ++occurrences;
    }
    // The goal is empty and therefore holds after the first event, yet all 5000 are reported:
    // reaching the goal does not end a reported run.
    EXPECT_EQ(occurrences, 5000u);
}

}  // namespace
}  // namespace tempora
