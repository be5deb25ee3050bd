/*
 * Checks the exact goal probability, its error bound and its curve over time against two sources:
 * fractions worked out by hand, and a count in whole numbers over small random instances. The
 * count plays out each possible order of events itself, so it shares the rules and the goal test
 * with the library but not the integration. Larger instances of overlapping events then compare
 * runs with each other, across thread counts, state limits and progress reports. The last tests
 * cover runs that end without a probability, because the instance is refused or a stop flag is
 * set.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "InstanceBuilders.h"
#include "TextInstances.h"
#include "TwisterInstances.h"
#include "tempora/exact/ExactProbability.h"

namespace tempora {
namespace {

using testing::makeEvent;
using testing::makeInstance;
using testing::makeRule;
using testing::randomInstance;
using testing::randomRule;

constexpr double INF = std::numeric_limits<double>::infinity();

// One thread by default, so results used as a reference don't depend on how work is shared out. No
// value for the time bound means the goal may be reached at any time.
ExactResult exact(const TemporalInstance& instance, std::optional<double> by = std::nullopt, unsigned threads = 1) {
    ExactRequest request;
    request.by = by;
    request.threads = threads;
    return exactGoalProbability(instance, request);
}

// A makes a, B makes b; the goal, a and not b, is reached when A comes first.
std::string race(const std::string& intervalA, const std::string& intervalB) {
    // Neither event clears b, so once B has happened the goal is out of reach, and the probability
    // is simply that of A coming before B. The variable b is not listed in the initial state and
    // starts false.
    return "Variables: a, b\nInitial State: not a\nGoal: a, not b\n"
           "Event A happens between " +
           intervalA + "\nthen a\nEvent B happens between " + intervalB + "\nthen b\n";
}

// ---------------------------------------------------------------------------------------
// Cases computed by hand.

struct HandCase {
    const char* name;
    std::string description;
    // Empty means no time bound.
    std::optional<double> by;
    double probability;
};

TEST(ExactProbability, CasesComputedByHand) {
    // The goal already holds here before any event. It is tested after events and not at the
    // start, so this text alone gives 0, and with an event that leaves a true it gives 1, at that
    // event's time.
    const std::string holdsAtStart = "Variables: a\nInitial State: a\nGoal: a\n";
    // All three events share one interval, so their 3! = 6 orders are equally likely, and only A,
    // B, C satisfies each condition in turn.
    const std::string chain =
        "Variables: a, b, c\nInitial State: not a\nGoal: c\n"
        "Event A happens between 0 and 1\nthen a\n"
        "Event B happens between 0 and 1\nIf a\nthen b\n"
        "Event C happens between 0 and 1\nIf b\nthen c\n";
    // switchOn falls in [3.5, 5] with 1.5/4 = 0.375 and powerCut with 1.5/4.5 = 1/3; within it
    // each order has half, so the cut comes first with 0.0625 and the result is 0.9375. powerBack
    // can't rescue those runs: it comes at 6 at the earliest, and switchOn is over by 5. A cut
    // after switchOn changes nothing, as the goal has been reached by then.
    const std::string lamp =
        "Variables: power, lamp\nInitial State: power, not lamp\nGoal: lamp\n"
        "Event switchOn happens between 1 and 5\nIf power and not lamp\nthen lamp\n"
        "Event powerCut happens between 3.5 and 8\nIf power\nthen not power, not lamp\n"
        "Event powerBack happens between 6 and 10\nIf not power\nthen power\n";
    // Reversed bounds mean the same interval. A time bound includes its own moment, so a point at
    // 1 counts by 1 but not by 0.999, and NaN as a bound gives 0 rather than no bound. For the
    // race by 0.75, the part after 0.5 is 0.25 - 0.03125 = 7/32, which with 1/2 makes 23/32. A
    // point at 1 beats a rival spread over 0 to 4 in the 3/4 of cases where the rival is later.
    const HandCase cases[] = {
        // P(B < A) = integral over [0.5, 1] of (1 - t) dt, times the density of B, 1.
        {"race", race("0 and 1", "0.5 and 1.5"), std::nullopt, 7.0 / 8.0},
        {"race reversed", race("1 and 0", "1.5 and 0.5"), std::nullopt, 7.0 / 8.0},
        {"race by 0.5", race("0 and 1", "0.5 and 1.5"), 0.5, 0.5},
        // 1/2, and from 0.5 to 0.75 the integral of 1 - (t - 0.5).
        {"race by 0.75", race("0 and 1", "0.5 and 1.5"), 0.75, 23.0 / 32.0},
        {"race by 1", race("0 and 1", "0.5 and 1.5"), 1.0, 7.0 / 8.0},
        {"race by 0", race("0 and 1", "0.5 and 1.5"), 0.0, 0.0},
        {"race by -inf", race("0 and 1", "0.5 and 1.5"), -INF, 0.0},
        {"race by NaN", race("0 and 1", "0.5 and 1.5"), std::numeric_limits<double>::quiet_NaN(), 0.0},
        {"point before its rival's middle", race("1 and 1", "0 and 4"), std::nullopt, 0.75},
        {"point at its rival's end", race("4 and 4", "0 and 4"), std::nullopt, 0.0},
        {"point counted at its own time", race("1 and 1", "2 and 3"), 1.0, 1.0},
        {"point just after the bound", race("1 and 1", "2 and 3"), 0.999, 0.0},
        {"two points in order", race("1 and 1", "2 and 2"), std::nullopt, 1.0},
        {"two points out of order", race("2 and 2", "1 and 1"), std::nullopt, 0.0},
        {"goal true only at the start", holdsAtStart + "Event A happens between 0 and 1\nthen not a\n", std::nullopt,
         0.0},
        {"goal still true after an event", holdsAtStart + "Event A happens between 1 and 2\nthen a\n", std::nullopt,
         1.0},
        {"goal still true, by the middle", holdsAtStart + "Event A happens between 1 and 2\nthen a\n", 1.5, 0.5},
        {"goal true at the start, no event", holdsAtStart, std::nullopt, 0.0},
        {"one order of three", chain, std::nullopt, 1.0 / 6.0},
        // switchOn must come before powerCut: both in [3.5, 5] (3/8 and 1/3) in the wrong order.
        {"lamp", lamp, std::nullopt, 1.0 - 0.375 / 3.0 / 2.0},
    };
    for (const HandCase& hand : cases) {
        const TemporalInstance instance = testing::loadText(hand.description);
        const ExactResult result = exact(instance, hand.by);
        ASSERT_EQ(result.status, ExactStatus::done) << hand.name;
        EXPECT_NEAR(result.probability, hand.probability, 1e-15) << hand.name;
        // The small extra covers the expected value's own rounding, since fractions such as 1/6
        // have no exact double.
        EXPECT_LE(std::fabs(result.probability - hand.probability), result.errorBound + 1e-16) << hand.name;
        // Keeps the stated bound useful: a bound of 1 would satisfy the line above whatever the
        // result was.
        EXPECT_LT(result.errorBound, 1e-15) << hand.name;
    }
}

// ---------------------------------------------------------------------------------------
// An independent exact computation. With every bound a multiple of a unit (0.1, or 1/8,
// which a double holds exactly), an event uniform on its interval is an event in one of its
// cells of one unit, each as likely, uniform within it; events in different cells come in
// the order of the cells, those in one cell in each order alike. So the probability is a
// count over cells and orders, in whole numbers.

struct CellEvent {
    // Kept with low not above high, even where the instance has the bounds reversed. Equal values
    // mean a single point in time.
    int low = 0;  // in units
    int high = 0;
};

struct CountedInstance {
    TemporalInstance instance;
    // Entry i describes event i of the instance, and the count relies on the two staying in step.
    std::vector<CellEvent> cells;
};

// What the count gives: for every time key (2c + 1 for cell c, 2g for a point at unit g) the
// weight of the histories whose goal first holds after an event with that key, over
// `denominator`.
struct CellCount {
    // Doubling leaves room for points between cells: the cell from 2 to 3 has key 5, a point at 3
    // has key 6, and the cell from 3 to 4 has key 7. Comparing keys then compares times, and equal
    // keys mean the same cell.
    std::vector<std::uint64_t> byKey;
    std::uint64_t denominator = 1;

    // The probability that the goal holds by unit g (every key <= 2g).
    long double by(int g) const {
        // Up to key 2g takes in a point exactly at g and the cell that ends there, whose key is 2g
        // - 1. The sum stays in whole numbers.
        std::uint64_t sum = 0;
        for (std::size_t key = 0; key < byKey.size() && static_cast<int>(key) <= 2 * g; ++key) {
            sum += byKey[key];
        }
        // The single division is the one place where the count rounds, and it does so in long
        // double, for comparison with a double.
        return static_cast<long double>(sum) / static_cast<long double>(denominator);
    }
    // Far above any key used, yet small enough that doubling it in by() does not overflow an int.
    long double total() const { return by(std::numeric_limits<int>::max() / 4); }
};

// Goes through each choice of one cell per event, and for each choice through the orders its keys
// allow. lastUnit must be no lower than the highest bound, because keys index byKey directly. The
// work grows with the product of the interval widths times n!, so this suits just a few events.
CellCount countCells(const CountedInstance& counted, int lastUnit) {
    const TemporalInstance& instance = counted.instance;
    const std::size_t n = counted.cells.size();
    std::uint64_t factorial = 1;
    for (std::size_t i = 2; i <= n; ++i) {
        factorial *= i;
    }
    CellCount count;
    count.byKey.assign(2 * static_cast<std::size_t>(lastUnit) + 2, 0);
    // Each choice of cells shares out a total weight of n! among its orders, so all choices
    // together weigh n! times their number. With four events of at most 12 cells this stays below
    // 500,000, far from overflow.
    count.denominator = factorial;
    std::vector<int> choices(n);
    for (std::size_t i = 0; i < n; ++i) {
        const CellEvent& event = counted.cells[i];
        // A point has one choice; an interval has one per unit, so 2 to 5 gives three cells, with
        // keys 5, 7 and 9.
        choices[i] = event.low == event.high ? 1 : event.high - event.low;
        count.denominator *= static_cast<std::uint64_t>(choices[i]);
    }
    std::vector<int> pick(n, 0);
    std::vector<int> key(n);
    std::vector<std::size_t> order(n);
    for (;;) {
        for (std::size_t i = 0; i < n; ++i) {
            const CellEvent& event = counted.cells[i];
            key[i] = event.low == event.high ? 2 * event.low : 2 * (event.low + pick[i]) + 1;
        }
        // Every order that sorts the keys, each of weight factorial / (the product of the
        // factorials of the sizes of the groups of equal keys).
        std::iota(order.begin(), order.end(), 0);
        // Sorting brings equal keys together, so their runs can be measured. If no keys are equal,
        // this is also the one order to play.
        std::sort(order.begin(), order.end(),
                  [&](std::size_t x, std::size_t y) { return key[x] != key[y] ? key[x] < key[y] : x < y; });
        // Multiplying by the growing run length builds each group's factorial as it goes. Keys 3,
        // 5, 5, 5 multiply by 1, then 1, 2, 3, which gives 6: six orders, each of weight 24 / 6 =
        // 4. The division has no remainder, since the product of the group factorials divides n!.
        std::uint64_t groups = 1;
        for (std::size_t i = 0, run = 1; i < n; ++i, ++run) {
            groups *= run;
            // The test for the last event comes first, so order is not read past its end. The run
            // is set to 0 because the loop header raises it to 1 for the next event.
            if (i + 1 == n || key[order[i + 1]] != key[order[i]]) {
                run = 0;
            }
        }
        const auto play = [&](const std::vector<std::size_t>& events) {
            SystemState state = instance.initialState;
            for (const std::size_t e : events) {
                const Event& event = instance.vectOfEvents[e];
                // Runs from the last rule to the first and takes at most one, so the later rule
                // wins where several apply. The decrement sits in the condition so that the
                // unsigned index can't wrap below 0.
                for (std::size_t r = event.vectOfCausalRules.size(); r-- > 0;) {
                    if (event.vectOfCausalRules[r].isApplicable(state)) {
                        state = event.vectOfCausalRules[r].getNextState(state);
                        break;
                    }
                }
                // Tested after each event, even one where no rule applied, so a goal that held
                // from the start is counted at the first event that leaves it true.
                if (instance.goal.isSatisfiedBy(state)) {
                    // Counted once, at the first event after which the goal holds, and the rest of
                    // the history is skipped. A history that never gets there adds nothing, which
                    // is what keeps the total below the denominator.
                    count.byKey[static_cast<std::size_t>(key[e])] += factorial / groups;
                    return;
                }
            }
        };
        if (groups == 1) {
            play(order);
        } else {
            // Every permutation along which the keys do not fall.
            std::vector<std::size_t> permutation(n);
            // next_permutation goes through all n! orders only when it begins with the ascending
            // one; it returns false when it wraps round to it.
            std::iota(permutation.begin(), permutation.end(), 0);
            do {
                bool sorted = true;
                for (std::size_t j = 1; j < n; ++j) {
                    sorted = sorted && key[permutation[j - 1]] <= key[permutation[j]];
                }
                if (sorted) {
                    play(permutation);
                }
            } while (std::next_permutation(permutation.begin(), permutation.end()));
        }
        // Steps pick like an odometer with the first event turning fastest: a digit that reaches
        // its limit goes back to 0 and carries into the next. With 2, 1 and 3 choices, 0 0 0 is
        // followed by 1 0 0 and then 0 0 1. When the carry runs past the last digit, each choice
        // has been seen.
        std::size_t i = 0;
        for (; i < n && ++pick[i] == choices[i]; ++i) {
            pick[i] = 0;
        }
        if (i == n) {
            return count;
        }
    }
}

// Two to four events over three variables, bounds in units of [0, 16 units] (reversed ones
// and single points among them, no two points alike), one or two rules each.
CountedInstance generateCounted(std::mt19937& generator, double perUnit) {
    CountedInstance counted;
    const auto numOfEvents = static_cast<std::size_t>(2 + generator() % 3);
    std::vector<Event> events;
    std::vector<int> points;
    for (std::size_t i = 0; i < numOfEvents; ++i) {
        // Mostly wide intervals, so that the events overlap and their order matters.
        int low = static_cast<int>(generator() % 8);
        int high = std::min(16, low + static_cast<int>(generator() % 13));
        // Two points at the same unit would be refused as a shared time point, so the second one
        // is widened. low is at most 7, which keeps the new end within the 16 units.
        if (low == high && std::find(points.begin(), points.end(), low) != points.end()) {
            high = low + 4;
        }
        if (generator() % 4 == 0) {
            std::swap(low, high);
        }
        if (low == high) {
            points.push_back(low);
        }
        std::vector<CausalRule> rules;
        // The number of rules is drawn once, in the loop's initialiser; a draw in the condition
        // would change the limit on each pass.
        for (std::uint32_t r = 0, numOfRules = 1 + generator() % 2; r < numOfRules; ++r) {
            rules.push_back(randomRule(generator, 3));
        }
        // The interval as given, reversed or not; the count takes it in order.
        events.push_back(makeEvent(std::string(1, static_cast<char>('A' + i)), low / perUnit, high / perUnit, rules));
        counted.cells.push_back(CellEvent{std::min(low, high), std::max(low, high)});
    }
    counted.instance = randomInstance(generator, {"a", "b", "c"}, events);
    return counted;
}

// Bounds k / perUnit: the doubles nearest to tenths, whose decimals the sweep reads, and
// eighths, which doubles hold exactly.
struct Grid {
    const char* name;
    // Unit k becomes the time k / perUnit, so unit 3 is the double nearest 0.3 on the first grid
    // and exactly 0.375 on the second.
    double perUnit;
};

TEST(ExactProbability, MatchesTheCountOverCellsAndOrdersTo1e12) {
    // A fixed seed repeats the same trials on each run, so the trial number in a failure message
    // leads back to its instance.
    std::mt19937 generator(20240611);
    for (const Grid& grid : {Grid{"tenths", 10.0}, Grid{"eighths", 8.0}}) {
        std::vector<double> units;
        for (int g = 0; g <= 16; ++g) {
            units.push_back(g / grid.perUnit);
        }
        // Instances whose probability is 0 or 1 are compared too, but the ones that count are
        // those where the order of the events decides.
        int orderMatters = 0;
        // The cap keeps the loop finite. Reaching it short of 30 telling instances fails the check
        // after the loop, so the test can't pass on trivial ones.
        for (int trial = 0; trial < 1000 && orderMatters < 30; ++trial) {
            const CountedInstance counted = generateCounted(generator, grid.perUnit);
            const CellCount count = countCells(counted, 16);
            const long double expected = count.total();
            orderMatters += expected > 0.0L && expected < 1.0L ? 1 : 0;

            const ExactResult result = exact(counted.instance);
            ASSERT_EQ(result.status, ExactStatus::done) << grid.name << " " << trial;
            const long double error = std::fabs(static_cast<long double>(result.probability) - expected);
            EXPECT_LE(error, 1e-12L) << grid.name << " " << trial;
            // Two separate demands: the line above asks for accuracy, and this one asks that the
            // error the library states for itself be true.
            EXPECT_LE(error, result.errorBound) << grid.name << " " << trial;

            // The curve at every unit, and a bound that cuts it.
            const ExactCurve curve = exactGoalCurve(counted.instance, units, ExactRequest{});
            ASSERT_EQ(curve.status, ExactStatus::done) << grid.name << " " << trial;
            ASSERT_EQ(curve.points.size(), units.size());
            for (int g = 0; g <= 16; ++g) {
                const ExactCurvePoint& point = curve.points[static_cast<std::size_t>(g)];
                // The time asked for comes back unchanged, with no tolerance, so callers can match
                // points to their requests.
                EXPECT_EQ(point.timePoint, units[static_cast<std::size_t>(g)]);
                const long double pointError = std::fabs(static_cast<long double>(point.probability) - count.by(g));
                EXPECT_LE(pointError, 1e-12L) << grid.name << " " << trial << " at " << g;
                EXPECT_LE(pointError, point.errorBound) << grid.name << " " << trial << " at " << g;
            }
            // A run with a bound at unit 7 must agree with the count's keys up to 14. This goes
            // through a single bounded request and not through the curve.
            const ExactResult byMiddle = exact(counted.instance, 7 / grid.perUnit);
            EXPECT_LE(std::fabs(static_cast<long double>(byMiddle.probability) - count.by(7)), 1e-12L)
                << grid.name << " " << trial;
        }
        EXPECT_EQ(orderMatters, 30) << grid.name;
    }
}

TEST(ExactProbability, CurvePointsComeInTheOrderAskedAndFollowTheBound) {
    const TemporalInstance instance = testing::loadText(race("0 and 1", "0.5 and 1.5"));
    // Deliberately unsorted, with values past the last event and ones that are no finite time. A
    // happens by 1 at the latest, so 1.0, 7.0 and infinity all give the full 7/8, while minus
    // infinity and NaN give 0.
    const std::vector<double> asked = {1.0, 0.5, INF, -INF, std::numeric_limits<double>::quiet_NaN(), 0.75, 7.0};
    ExactRequest request;
    ExactCurve curve = exactGoalCurve(instance, asked, request);
    ASSERT_EQ(curve.status, ExactStatus::done);
    const double expected[] = {7.0 / 8.0, 0.5, 7.0 / 8.0, 0.0, 0.0, 23.0 / 32.0, 7.0 / 8.0};
    ASSERT_EQ(curve.points.size(), asked.size());
    for (std::size_t i = 0; i < asked.size(); ++i) {
        EXPECT_NEAR(curve.points[i].probability, expected[i], 1e-15) << i;
    }
    // NaN is unequal to itself, so it needs its own check. The point keeps its place in the list
    // instead of being dropped.
    EXPECT_TRUE(std::isnan(curve.points[4].timePoint));

    // With a bound, every point stands for the smaller of the two.
    request.by = 0.75;
    curve = exactGoalCurve(instance, asked, request);
    ASSERT_EQ(curve.status, ExactStatus::done);
    // The points at 1.0, infinity and 7.0 fall back to the value at 0.75, which is 23/32. The one
    // at 0.5 lies below the bound and stays.
    const double bounded[] = {23.0 / 32.0, 0.5, 23.0 / 32.0, 0.0, 0.0, 23.0 / 32.0, 23.0 / 32.0};
    for (std::size_t i = 0; i < asked.size(); ++i) {
        EXPECT_NEAR(curve.points[i].probability, bounded[i], 1e-15) << i;
    }
    EXPECT_TRUE(exactGoalCurve(instance, {}, request).points.empty());
}

// ---------------------------------------------------------------------------------------
// Threads, the state limit, progress.

// Events over eight variables in intervals of length 2 that begin at 0, 0.25 and 0.5 in turn;
// fourteen of them make levels of thousands of states.
TemporalInstance overlapping(int numOfEvents) {
    std::vector<Event> events;
    for (int i = 0; i < numOfEvents; ++i) {
        const auto v = static_cast<std::uint16_t>(i % 8);
        const auto w = static_cast<std::uint16_t>((i + 3) % 8);
        // The latest start is 0.5 and the earliest end 2.0, so between them all events are open
        // together and can come in any order. Fourteen events then have up to 2^14 = 16384 subsets
        // that may already have happened. The quarters are exact in a double.
        const double earliest = (i % 3) * 0.25;
        events.push_back(makeEvent(testing::numbered("e", i), earliest, earliest + 2.0,
                                   {makeRule({}, {v}, {v}, {}), makeRule({v}, {w}, {w}, {v})}));
    }
    return makeInstance({"a", "b", "c", "d", "e", "f", "g", "h"}, events, {0, 1, 2, 3, 4, 5, 6, 7});
}

TEST(ExactProbability, SameResultOnEveryNumberOfThreads) {
    const TemporalInstance instance = overlapping(14);
    const ExactResult one = exact(instance, std::nullopt, 1);
    ASSERT_EQ(one.status, ExactStatus::done);
    EXPECT_GT(one.probability, 0.0);
    EXPECT_LT(one.probability, 1.0);
    EXPECT_GT(one.work.peakStates, 4096u);  // large enough for the steps to be spread
    EXPECT_LT(one.errorBound, 1e-15);
    EXPECT_GT(one.work.carriedMasses, one.work.carriedStates);
    // A thread count of 0 names no number, and the run must still report at least one thread.
    for (const unsigned threads : {2u, 4u, 0u}) {
        for (const std::optional<double> by : {std::optional<double>{}, std::optional<double>{1.3}}) {
            // The reference needs the same time bound as the run it is compared with; without a
            // bound, the result from above serves again.
            const ExactResult reference = by ? exact(instance, by, 1) : one;
            const ExactResult many = exact(instance, by, threads);
            ASSERT_EQ(many.status, ExactStatus::done);
            // Exact equality, not nearness. Adding doubles in another order can change the last
            // bits, so the sums must not depend on how the states are divided among the threads.
            // The same holds for the error bound and the work counts.
            EXPECT_EQ(many.probability, reference.probability) << threads;
            EXPECT_EQ(many.errorBound, reference.errorBound) << threads;
            EXPECT_EQ(many.work.carriedStates, reference.work.carriedStates) << threads;
            EXPECT_EQ(many.work.peakStates, reference.work.peakStates) << threads;
            EXPECT_GE(many.work.threads, 1u);
        }
    }
}

TEST(ExactProbability, StopsAtTheStateThatWouldPassTheLimit) {
    const TemporalInstance instance = overlapping(12);
    // An unlimited run measures the true peak first, so the limits below can sit exactly on the
    // edge: the peak itself is enough, and one less is not.
    const ExactResult unlimited = exact(instance);
    ASSERT_EQ(unlimited.status, ExactStatus::done);
    for (const unsigned threads : {1u, 4u}) {
        ExactRequest request;
        request.threads = threads;
        request.maxStates = unlimited.work.peakStates;
        const ExactResult atPeak = exactGoalProbability(instance, request);
        EXPECT_EQ(atPeak.status, ExactStatus::done);
        EXPECT_EQ(atPeak.probability, unlimited.probability);

        request.maxStates = unlimited.work.peakStates - 1;
        const ExactResult below = exactGoalProbability(instance, request);
        EXPECT_EQ(below.status, ExactStatus::limit_reached);
        // The run fills the limit and stops before going beyond it, so the reported peak equals
        // the limit.
        EXPECT_EQ(below.work.peakStates, request.maxStates);
        EXPECT_LT(below.work.carriedStates, unlimited.work.carriedStates);

        request.maxStates = 1;
        EXPECT_EQ(exactGoalProbability(instance, request).status, ExactStatus::limit_reached);
        EXPECT_EQ(exactGoalCurve(instance, {0.5, 1.0}, request).status, ExactStatus::limit_reached);
        // A curve stopped by the limit gives no points at all, not the part computed so far.
        EXPECT_TRUE(exactGoalCurve(instance, {0.5, 1.0}, request).points.empty());
    }
    EXPECT_GT(defaultStateLimit(instance), 1000u);
}

TEST(ExactProbability, MoreThan47EventsOpenAtOnceReachTheLimit) {
    std::vector<Event> events;
    events.reserve(48);
    for (int i = 0; i < 48; ++i) {
        // All 48 events share one interval, so they are all open at once and could have happened
        // in any of 2^48 combinations. No limit is set in the request, and the run must still end
        // as limit_reached.
        events.push_back(makeEvent(testing::numbered("e", i), 0.0, 1.0, {makeRule({}, {}, {0}, {})}));
    }
    const TemporalInstance instance = makeInstance({"a"}, events, {1});
    EXPECT_EQ(exact(instance).status, ExactStatus::limit_reached);
}

TEST(ExactProbability, ReportsProgressWhileItRuns) {
    const TemporalInstance instance = overlapping(14);
    ExactRequest request;
    // With no waiting time between reports, even a short run gives some; a longer interval could
    // leave the list empty.
    request.progressInterval = std::chrono::steady_clock::duration::zero();
    std::vector<ExactProgress> reports;
    request.onProgress = [&reports](const ExactProgress& progress) { reports.push_back(progress); };
    const ExactResult result = exactGoalProbability(instance, request);
    ASSERT_EQ(result.status, ExactStatus::done);
    ASSERT_FALSE(reports.empty());
    for (std::size_t i = 1; i < reports.size(); ++i) {
        // Not strictly rising, since a stretch of the sweep may add nothing to the goal's
        // probability.
        EXPECT_GE(reports[i].carriedStates, reports[i - 1].carriedStates);
        EXPECT_GE(reports[i].probabilitySoFar, reports[i - 1].probabilitySoFar);
    }
    // The last report may come before the sweep ends, so the final figures can be higher but not
    // lower.
    EXPECT_LE(reports.back().carriedStates, result.work.carriedStates);
    EXPECT_LE(reports.back().statesHeld, result.work.peakStates);
}

// ---------------------------------------------------------------------------------------
// Instances that cannot be run.

TEST(ExactProbability, InstancesThatCannotBeRunSaySo) {
    const TemporalInstance shared = testing::loadText(
        "Variables: a\nInitial State: not a\nGoal: a\n"
        "Event first happens between 2 and 2\nthen a\n"
        "Event other happens between 0 and 1\nthen a\n"
        "Event second happens between 2 and 2\nthen a\n"
        "Event third happens between 2 and 2\nthen a\n");
    ExactResult result = exact(shared);
    ASSERT_EQ(result.status, ExactStatus::not_runnable);
    ASSERT_TRUE(result.notRunnable);
    EXPECT_EQ(result.notRunnable->reason, NotRunnableReason::shared_time_point);
    EXPECT_EQ(result.notRunnable->timePoint, 2.0);
    // The event called other has an interval of its own and does not belong to the clash, so three
    // of the four are named.
    ASSERT_EQ(result.notRunnable->events.size(), 3u);
    std::ostringstream text;
    writeNotRunnable(shared, *result.notRunnable, text);
    // The first event holds the point at 2, so second is the earliest in the description to find
    // it taken, and the message is about that one.
    EXPECT_EQ(text.str(),
              "Probability not computed: event second cannot get a time point of its own: first, second and third "
              "all occur exactly at 2\n");
    // Even when the bound comes before the shared point, as a run draws every event first.
    EXPECT_EQ(exact(shared, 0.5).status, ExactStatus::not_runnable);
    EXPECT_EQ(exactGoalCurve(shared, {0.5}, ExactRequest{}).status, ExactStatus::not_runnable);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN and infinity are each tried at both ends, because either bound alone makes the interval
    // unusable.
    for (const auto& [low, high] :
         {std::pair{nan, 1.0}, std::pair{0.0, nan}, std::pair{0.0, INF}, std::pair{-INF, 1.0}}) {
        // An ordinary event comes first, so the event reported must be number 1; a result left at
        // a default of 0 would not pass.
        const TemporalInstance unbounded = makeInstance({"a"},
                                                        {makeEvent("fine", 0.0, 1.0, {makeRule({}, {}, {0}, {})}),
                                                         makeEvent("wide", low, high, {makeRule({}, {}, {0}, {})})},
                                                        {0});
        result = exact(unbounded);
        ASSERT_EQ(result.status, ExactStatus::not_runnable) << low << " " << high;
        EXPECT_EQ(result.notRunnable->reason, NotRunnableReason::bound_not_finite);
        ASSERT_EQ(result.notRunnable->events.size(), 1u);
        EXPECT_EQ(result.notRunnable->events[0], EventId{1});
        // Empties the stream that the shared point case and earlier rounds wrote to, so the
        // comparison sees this message alone.
        text.str("");
        writeNotRunnable(unbounded, *result.notRunnable, text);
        EXPECT_EQ(text.str(),
                  "Probability not computed: event wide has an interval bound that is not a finite number\n");
    }
}

TEST(ExactProbability, AStopReadTrueEndsTheSweepAsStopped) {
    const TemporalInstance lamp = testing::loadText(
        "Variables: power, lamp\nInitial State: power, not lamp\nGoal: lamp\n"
        "Event switchOn happens between 1 and 5\nIf power and not lamp\nthen lamp\n"
        "Event powerCut happens between 3.5 and 8\nIf power\nthen not power, not lamp\n");
    ExactRequest request;
    // Set before the run begins, so the sweep has to read the flag at least once even on an
    // instance this small.
    std::atomic<bool> stop{true};
    // The request holds a pointer to the local flag, so the flag must outlive the runs. Clearing
    // it is enough to use the same request again.
    request.stop = &stop;
    const ExactResult stopped = exactGoalProbability(lamp, request);
    EXPECT_EQ(stopped.status, ExactStatus::stopped);
    EXPECT_EQ(exactGoalCurve(lamp, {2.0, 6.0}, request).status, ExactStatus::stopped);
    stop = false;
    const ExactResult done = exactGoalProbability(lamp, request);
    EXPECT_EQ(done.status, ExactStatus::done);
    // A stopped run leaves nothing behind: the next one matches a fresh request to the last bit.
    EXPECT_EQ(done.probability, exact(lamp).probability);
}

}  // namespace
}  // namespace tempora
