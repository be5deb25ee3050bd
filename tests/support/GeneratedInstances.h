#pragma once

// Instances drawn at random, for the tests and fuzz targets that hold one computation against
// another on many instances: the one generator of them. A draw reads its choices from a
// stream of bytes (a fuzzer's input) or from a generator seeded with a number, so that the
// instance a test names by its seed can be drawn again alone.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "InstanceBuilders.h"
#include "tempora/instance/Property.h"
#include "tempora/instance/TemporalInstance.h"

namespace tempora::testing {

// The choices of one draw.
class Draws {
public:
    // The bytes in order, then zeros once they run out.
    Draws(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    // The bytes of a Mersenne twister seeded with `seed`, without end.
    explicit Draws(std::uint32_t seed) : generator_(std::mt19937(seed)) {}

    // A value in [0, bound), from two bytes; bound at most 65536, 0 when bound is 0.
    unsigned below(unsigned bound) {
        const unsigned value = static_cast<unsigned>(byte()) | (static_cast<unsigned>(byte()) << 8);
        return bound == 0 ? 0 : value % bound;
    }

private:
    std::uint8_t byte() {
        if (generator_) {
            return static_cast<std::uint8_t>((*generator_)());
        }
        return position_ < size_ ? data_[position_++] : 0;
    }

    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t position_ = 0;
    std::optional<std::mt19937> generator_;
};

enum class Family : unsigned {
    mixed,          // a handful of variables and events, short chains and overlaps
    shared,         // every event in one interval, each a chain of its own
    many_rules,     // few events, each with many rules, most of them alike
    many_chains,    // more chains than one key word holds, most blocked by a rule-less event
    long_chains,    // events one after another in a few chains
    unbounded,      // infinite ends, which make the minimal time step infinite
    odd_intervals,  // all sixteen variables, up to 59 events: single points, reversed, shared and
                    // negative intervals, sparse rules, events without rules
    small,          // two or three variables, one to six events with whole-number intervals in
                    // [0, 13] and one or two rules each, sorted by start as the parser leaves
                    // them: few enough plans to try every one
    count
};

namespace detail {

// A random subset of `variables`, each kept with the chance 1 / 2^(sparseness + 1).
inline std::uint16_t subsetOf(Draws& draws, std::uint16_t variables, unsigned sparseness) {
    std::uint16_t bits = static_cast<std::uint16_t>(draws.below(65536) & variables);
    for (unsigned k = 0; k < sparseness; ++k) {
        bits = static_cast<std::uint16_t>(bits & draws.below(65536));
    }
    return bits;
}

// A rule over `variables` whose conditions keep a variable with the chance that
// `preSparseness` and `postSparseness` give (see subsetOf).
inline CausalRule drawRule(Draws& draws, std::uint16_t variables, unsigned preSparseness = 1,
                           unsigned postSparseness = 1) {
    const std::uint16_t prePositive = subsetOf(draws, variables, preSparseness);
    std::uint16_t preNegative = subsetOf(draws, variables, preSparseness);
    if (draws.below(4) != 0) {
        preNegative = static_cast<std::uint16_t>(preNegative & ~prePositive);  // else it may never apply
    }
    const std::uint16_t postPositive = subsetOf(draws, variables, postSparseness);
    const std::uint16_t postNegative = subsetOf(draws, variables, postSparseness);
    return makeRule(idsOf(prePositive), idsOf(preNegative), idsOf(postPositive), idsOf(postNegative));
}

// Every variable of `variables` positive, negative or left out, with the chances 1/4, 1/4, 1/2.
inline void drawLiterals(Draws& draws, std::uint16_t variables, std::uint16_t& positive, std::uint16_t& negative) {
    positive = negative = 0;
    for (std::uint16_t id = 0; id < 16; ++id) {
        if ((variables >> id) & 1u) {
            const unsigned pick = draws.below(4);
            positive = static_cast<std::uint16_t>(positive | (pick == 0 ? 1u << id : 0u));
            negative = static_cast<std::uint16_t>(negative | (pick == 1 ? 1u << id : 0u));
        }
    }
}

// The variables an instance of the family uses, as a mask.
inline std::uint16_t drawVariables(Draws& draws, Family family) {
    switch (family) {
        case Family::odd_intervals:
            return 0xFFFF;
        case Family::small:
            return draws.below(2) == 0 ? 0x3 : 0x7;
        default: {
            // Up to six variables at ids spread over 0..15 (5 is prime to 16, so the ids differ).
            const unsigned numOfVariables = 1 + draws.below(6);
            const unsigned base = draws.below(16);
            std::uint16_t variables = 0;
            for (unsigned k = 0; k < numOfVariables; ++k) {
                variables = static_cast<std::uint16_t>(variables | (1u << ((base + 5 * k) % 16)));
            }
            return variables;
        }
    }
}

inline unsigned drawNumOfEvents(Draws& draws, Family family) {
    switch (family) {
        case Family::mixed:
            return draws.below(9);
        case Family::shared:
            return 1 + draws.below(10);
        case Family::many_rules:
            return 1 + draws.below(3);
        case Family::many_chains:
            return 40 + draws.below(120);
        case Family::long_chains:
            return 1 + draws.below(24);
        case Family::unbounded:
            return 1 + draws.below(5);
        case Family::odd_intervals:
            return draws.below(60);
        case Family::small:
            return 1 + draws.below(6);
        case Family::count:
            break;
    }
    return 0;
}

struct Interval {
    double earliest = 0.0;
    double latest = 0.0;
};

// The interval of the odd family: single points, reversed, shared and below zero (which
// only the library, not a description, can give).
inline Interval drawOddInterval(Draws& draws) {
    const double shared[] = {0.0, 2.5, 7.0};
    Interval interval;
    interval.earliest = static_cast<double>(draws.below(200)) / 8.0;
    interval.latest = interval.earliest + static_cast<double>(draws.below(80)) / 4.0;
    switch (draws.below(8)) {
        case 0:
            interval.latest = interval.earliest;
            break;
        case 1:
            std::swap(interval.earliest, interval.latest);
            break;
        case 2:
            interval.earliest = shared[draws.below(3)];
            interval.latest = interval.earliest + 5.0;
            break;
        case 3:
            interval.latest -= interval.earliest + 6.0;
            interval.earliest = -6.0 - interval.earliest;
            break;
        default:
            break;
    }
    return interval;
}

// The interval of event `index` of `family`; the chains of long_chains are numOfLongChains.
inline Interval drawInterval(Draws& draws, Family family, unsigned index, unsigned numOfLongChains) {
    const double infinity = std::numeric_limits<double>::infinity();
    Interval interval;
    switch (family) {
        case Family::shared:
        case Family::many_chains:
            interval = {0.0, 10.0};
            break;
        case Family::long_chains:
            interval.earliest = static_cast<double>(index / numOfLongChains) * 2.0 + 0.5 * draws.below(2);
            interval.latest = interval.earliest + 2.0 - 0.5 * draws.below(2);
            break;
        case Family::unbounded:
            interval.earliest = draws.below(3) == 0 ? -infinity : 0.5 * draws.below(7);
            interval.latest = draws.below(3) == 0 ? infinity : interval.earliest + 0.25 * (1 + draws.below(8));
            break;
        case Family::odd_intervals:
            interval = drawOddInterval(draws);
            break;
        case Family::small:
            interval.earliest = draws.below(10);
            interval.latest = interval.earliest + 1 + draws.below(4);
            break;
        default:
            interval.earliest = 0.5 * draws.below(13);
            interval.latest = interval.earliest + 0.5 * (1 + draws.below(8));
            break;
    }
    return interval;
}

inline unsigned drawNumOfRules(Draws& draws, Family family) {
    switch (family) {
        case Family::shared:
            return 1;
        case Family::many_rules:
            return draws.below(300);
        case Family::many_chains:
            return draws.below(8) == 0 ? 1 + draws.below(2) : 0;
        case Family::small:
            return 1 + draws.below(2);
        default:
            return draws.below(4);
    }
}

inline CausalRule drawRuleOf(Draws& draws, Family family, std::uint16_t variables) {
    if (family == Family::odd_intervals) {
        return drawRule(draws, variables, 3, 2);  // sparse: a rule over sixteen variables still applies
    }
    if (family == Family::small) {
        std::uint16_t prePositive = 0, preNegative = 0, postPositive = 0, postNegative = 0;
        drawLiterals(draws, variables, prePositive, preNegative);
        drawLiterals(draws, variables, postPositive, postNegative);
        return makeRule(idsOf(prePositive), idsOf(preNegative), idsOf(postPositive), idsOf(postNegative));
    }
    return drawRule(draws, variables);
}

inline void drawRules(Draws& draws, Family family, std::uint16_t variables, Event& event) {
    const unsigned numOfRules = drawNumOfRules(draws, family);
    // Rules of one event repeat a few shapes, so that successors coincide; the runs' and the
    // plans' families draw every rule afresh.
    const bool repeats = family != Family::odd_intervals && family != Family::small;
    std::vector<CausalRule> drawn;
    for (unsigned r = 0; r < numOfRules; ++r) {
        if (repeats && !drawn.empty() && draws.below(4) != 0) {
            event.addCausalRule(drawn[draws.below(static_cast<unsigned>(drawn.size()))]);
        } else {
            drawn.push_back(drawRuleOf(draws, family, variables));
            event.addCausalRule(drawn.back());
        }
    }
}

// The goal and the initial state: sometimes a goal that holds from the start or never holds.
inline void drawGoalAndStart(Draws& draws, Family family, std::uint16_t variables, TemporalInstance& instance) {
    std::uint16_t goalPositive = 0;
    std::uint16_t goalNegative = 0;
    std::uint16_t initiallyTrue = 0;
    if (family == Family::small) {
        std::uint16_t unused = 0;
        drawLiterals(draws, variables, goalPositive, goalNegative);
        drawLiterals(draws, variables, initiallyTrue, unused);
    } else {
        const unsigned goalSparseness = family == Family::odd_intervals ? 3 : 0;
        const unsigned goalKind = draws.below(8);
        goalPositive = subsetOf(draws, variables, goalSparseness);
        goalNegative = static_cast<std::uint16_t>(subsetOf(draws, variables, goalSparseness + 1) & ~goalPositive);
        if (goalKind == 0) {
            goalPositive = goalNegative = 0;  // holds from the start
        } else if (goalKind == 1 && goalPositive != 0) {
            goalNegative = static_cast<std::uint16_t>(goalNegative | (goalPositive & (~goalPositive + 1)));  // never
        }
        initiallyTrue = subsetOf(draws, variables, 0);
    }
    std::ostringstream messages;
    instance.goal.setConditions(idsOf(goalPositive), idsOf(goalNegative), messages);
    instance.initialState.setVariablesTrue(idsOf(initiallyTrue), messages);
    requireNoMessage(messages);
}

}  // namespace detail

// An instance of `family`. Its variables are named v and their id, its events E and their
// index (small: A, B, ...). In about a sixteenth of the instances of the first six families,
// and in many of odd_intervals, some interval does not begin before it ends, which the searches
// refuse.
inline TemporalInstance generateInstance(Draws& draws, Family family) {
    const std::uint16_t variables = detail::drawVariables(draws, family);
    TemporalInstance instance;
    for (std::uint16_t id : idsOf(variables)) {
        const std::string name = numbered("v", id);
        instance.mapVarNameToVarId[name] = id;
        instance.mapVarIdToVarName[id] = name;
    }
    const unsigned numOfEvents = detail::drawNumOfEvents(draws, family);
    const bool ownShape = family == Family::odd_intervals || family == Family::small;
    const unsigned numOfLongChains = ownShape ? 1 : 1 + draws.below(3);
    const bool inconsistent = !ownShape && draws.below(16) == 0;
    for (unsigned i = 0; i < numOfEvents; ++i) {
        detail::Interval interval = detail::drawInterval(draws, family, i, numOfLongChains);
        if (inconsistent && draws.below(3) == 0) {
            interval.latest = draws.below(2) == 0 ? interval.earliest : interval.earliest - 1.0;
        }
        const std::string name =
            family == Family::small ? std::string(1, static_cast<char>('A' + i)) : numbered("E", i);
        Event event = makeEvent(name, interval.earliest, interval.latest);
        detail::drawRules(draws, family, variables, event);
        instance.vectOfEvents.push_back(event);
    }
    if (family == Family::small) {
        std::stable_sort(instance.vectOfEvents.begin(), instance.vectOfEvents.end(), EventOrder());
    }
    detail::drawGoalAndStart(draws, family, variables, instance);
    return instance;
}

// An instance of a family drawn first.
inline TemporalInstance generateInstance(Draws& draws) {
    return generateInstance(draws, static_cast<Family>(draws.below(static_cast<unsigned>(Family::count))));
}

// The description of an instance, its variables and events by name, its bounds with every
// digit of their doubles, for the tests that give a generated instance to tempora-cli or the
// package. A rule that makes no change is left out: the reader takes no empty then line.
inline std::string descriptionOf(const TemporalInstance& instance) {
    const auto names = [&](const VarBitset& bits, const char* prefix) {
        std::string text;
        for (const auto& [id, name] : instance.mapVarIdToVarName) {
            if (bits.test(id)) {
                text += std::string(text.empty() ? "" : ", ") + prefix + name;
            }
        }
        return text;
    };
    const auto literals = [&](const ConditionSet& conditions) {
        const std::string positive = names(conditions.positiveVarBitset, "");
        const std::string negative = names(conditions.negativeVarBitset, "not ");
        return positive + (positive.empty() || negative.empty() ? "" : ", ") + negative;
    };
    std::ostringstream text;
    text.precision(std::numeric_limits<double>::max_digits10);
    text << "Variables:";
    for (const auto& [id, name] : instance.mapVarIdToVarName) {
        text << ' ' << name;
    }
    text << "\nInitial State: " << names(instance.initialState.getBitset(), "") << "\nGoal: " << literals(instance.goal)
         << '\n';
    for (const Event& event : instance.vectOfEvents) {
        text << "Event " << event.name << " happens between " << event.earliestTimePoint << " and "
             << event.latestTimePoint << '\n';
        for (const CausalRule& rule : event.vectOfCausalRules) {
            if (literals(rule.postConditions).empty()) {
                continue;
            }
            if (!literals(rule.preConditions).empty()) {
                text << "If " << literals(rule.preConditions) << '\n';
            }
            text << "then " << literals(rule.postConditions) << '\n';
        }
    }
    return text.str();
}

// An instance shaped like a plant's model, for the planner's tests and benchmarks: all sixteen
// variables, each made true or false by some rule; 56 to 60 events in 6 or 7 chains of 8 to 10
// events, back to back within a chain over the span [0, 100]; 1 to 3 rules an event, each
// with up to two pre-conditions and one or two post-conditions. `spread`, from 0 to 100, moves
// the ends of each chain's events from even steps towards places drawn at random: the larger,
// the further one chain may run ahead of another, and the more nodes the search reaches. With
// `reachable` false the goal asks variable 15 to be true and false at once, so that a search
// explores the whole space; otherwise the goal is two literals drawn at random.
inline TemporalInstance generateChainedInstance(Draws& draws, unsigned spread, bool reachable) {
    TemporalInstance instance;
    for (std::uint16_t id = 0; id < 16; ++id) {
        const std::string name = numbered("v", id);
        instance.mapVarNameToVarId[name] = id;
        instance.mapVarIdToVarName[id] = name;
    }
    const unsigned numOfChains = 6 + draws.below(2);
    const unsigned numOfEvents = 56 + draws.below(5);
    std::vector<unsigned> lengths(numOfChains, numOfEvents / numOfChains);
    for (unsigned k = 0; k < numOfEvents % numOfChains; ++k) {
        ++lengths[k];
    }
    const double mix = static_cast<double>(std::min(spread, 100u)) / 100.0;
    unsigned eventIndex = 0;
    for (unsigned c = 0; c < numOfChains; ++c) {
        const unsigned n = lengths[c];
        std::vector<double> drawn(n - 1);
        for (double& point : drawn) {
            point = static_cast<double>(1 + draws.below(999)) / 10.0;
        }
        std::sort(drawn.begin(), drawn.end());
        std::vector<double> ends(n + 1, 0.0);
        ends[n] = 100.0;
        for (unsigned k = 1; k < n; ++k) {
            const double even = 100.0 * k / n;
            ends[k] = std::round(((1.0 - mix) * even + mix * drawn[k - 1]) * 8.0) / 8.0;
            ends[k] = std::max(ends[k], ends[k - 1] + 0.125);
        }
        for (unsigned k = 0; k < n; ++k) {
            Event event = makeEvent(numbered("E", eventIndex), ends[k], std::max(ends[k + 1], ends[k] + 0.125));
            const unsigned numOfRules = 1 + draws.below(3);
            for (unsigned r = 0; r < numOfRules; ++r) {
                // Every variable is written: event i's first rule writes variable i mod 16.
                std::uint16_t postPositive = 0;
                std::uint16_t postNegative = 0;
                const auto written = static_cast<std::uint16_t>(r == 0 ? eventIndex % 16 : draws.below(16));
                (draws.below(2) == 0 ? postPositive : postNegative) |= static_cast<std::uint16_t>(1u << written);
                if (draws.below(3) == 0) {
                    postPositive = static_cast<std::uint16_t>(postPositive | (1u << draws.below(16)));
                    postPositive = static_cast<std::uint16_t>(postPositive & ~postNegative);
                }
                std::uint16_t prePositive = 0;
                std::uint16_t preNegative = 0;
                for (unsigned k = draws.below(3); k > 0; --k) {
                    (draws.below(2) == 0 ? prePositive : preNegative) |=
                        static_cast<std::uint16_t>(1u << draws.below(16));
                }
                preNegative = static_cast<std::uint16_t>(preNegative & ~prePositive);
                event.addCausalRule(
                    makeRule(idsOf(prePositive), idsOf(preNegative), idsOf(postPositive), idsOf(postNegative)));
            }
            instance.vectOfEvents.push_back(event);
            ++eventIndex;
        }
    }
    std::stable_sort(instance.vectOfEvents.begin(), instance.vectOfEvents.end(), EventOrder());
    std::ostringstream messages;
    if (reachable) {
        const auto a = static_cast<std::uint16_t>(draws.below(16));
        const auto b = static_cast<std::uint16_t>((a + 1 + draws.below(15)) % 16);
        instance.goal.setConditions(idsOf(static_cast<std::uint16_t>(1u << a)),
                                    idsOf(static_cast<std::uint16_t>(1u << b)), messages);
    } else {
        instance.goal.setConditions({15}, {15}, messages);
    }
    requireNoMessage(messages);
    return instance;
}

// A condition of one or two literals over the instance's first `variables` variables.
inline ConditionMasks generateCondition(Draws& draws, std::size_t variables) {
    ConditionMasks condition;
    for (unsigned literals = 1 + draws.below(2); literals > 0; --literals) {
        const auto bit = static_cast<std::uint16_t>(1U << draws.below(static_cast<unsigned>(variables)));
        if (((condition.positive | condition.negative) & bit) == 0) {
            (draws.below(2) == 0 ? condition.positive : condition.negative) |= bit;
        }
    }
    return condition;
}

// A property of the instance: none to two goals (none: the instance's own), none to two
// avoided conditions, each of one or two literals.
inline Property generateProperty(Draws& draws, const TemporalInstance& instance) {
    const std::size_t variables = std::min(instance.mapVarNameToVarId.size(), MAX_NUM_OF_VARIABLES);
    std::vector<ConditionMasks> goals;
    for (unsigned g = draws.below(3); g > 0; --g) {
        goals.push_back(generateCondition(draws, variables));
    }
    std::vector<ConditionMasks> avoided;
    for (unsigned a = draws.below(3); a > 0; --a) {
        avoided.push_back(generateCondition(draws, variables));
    }
    return Property::of(instance, goals, avoided);
}

}  // namespace tempora::testing
