// The promise of simulate --summary: its confidence interval holds the probability of the
// goal under the sampling model as often as the confidence says. The probability is computed
// here exactly, with fractions, by going through every draw of every event: each event, in
// the order of the event list, takes one of its slices whose midpoint no earlier event holds,
// each alike, and a run in which some event has none left is not counted.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tempora/simulation/Estimate.h"

namespace tempora {
namespace {

// ---- the model, exactly ----

class Fraction {
public:
    Fraction(std::int64_t numerator = 0, std::int64_t denominator = 1) : num(numerator), den(denominator) {
        if (den < 0) {
            num = -num;
            den = -den;
        }
        const std::int64_t divisor = std::gcd(num, den);
        if (divisor > 1) {
            num /= divisor;
            den /= divisor;
        }
    }
    // A plain decimal such as "1.3" or ".5".
    static Fraction ofDecimal(const std::string& text) {
        std::int64_t digits = 0;
        std::int64_t denominator = 1;
        bool afterPoint = false;
        for (const char c : text) {
            if (c == '.') {
                afterPoint = true;
                continue;
            }
            digits = digits * 10 + (c - '0');
            denominator *= afterPoint ? 10 : 1;
        }
        return Fraction(digits, denominator);
    }

    friend Fraction operator+(const Fraction& a, const Fraction& b) {
        return Fraction(a.num * b.den + b.num * a.den, a.den * b.den);
    }
    friend Fraction operator-(const Fraction& a, const Fraction& b) {
        return Fraction(a.num * b.den - b.num * a.den, a.den * b.den);
    }
    friend Fraction operator*(const Fraction& a, const Fraction& b) { return Fraction(a.num * b.num, a.den * b.den); }
    friend Fraction operator/(const Fraction& a, const Fraction& b) { return Fraction(a.num * b.den, a.den * b.num); }
    friend bool operator==(const Fraction& a, const Fraction& b) { return a.num == b.num && a.den == b.den; }
    friend bool operator<(const Fraction& a, const Fraction& b) { return a.num * b.den < b.num * a.den; }
    double value() const { return static_cast<double>(num) / static_cast<double>(den); }

    friend std::ostream& operator<<(std::ostream& out, const Fraction& f) { return out << f.num << "/" << f.den; }

private:
    std::int64_t num;
    std::int64_t den;
};

// Variables a, b, c as bits 0, 1, 2.
struct ModelRule {
    unsigned prePositive = 0;
    unsigned preNegative = 0;
    unsigned postPositive = 0;
    unsigned postNegative = 0;
};

struct ModelEvent {
    std::string earliest;
    std::string latest;
    std::vector<ModelRule> rules;
};

struct Model {
    unsigned initial = 0;
    unsigned goalPositive = 0;
    unsigned goalNegative = 0;
    std::vector<ModelEvent> events;  // in order of their start, as the reader keeps them
};

const char* const NAMES[] = {"a", "b", "c"};

std::string literals(unsigned positive, unsigned negative) {
    std::string text;
    for (unsigned v = 0; v < 3; ++v) {
        if (((positive | negative) >> v & 1u) != 0) {
            text += text.empty() ? "" : ", ";
            text += ((negative >> v & 1u) != 0 ? "not " : "") + std::string(NAMES[v]);
        }
    }
    return text;
}

std::string description(const Model& model) {
    std::ostringstream text;
    text << "Variables: a, b, c\nInitial State: " << literals(model.initial, 7u & ~model.initial) << "\n";
    text << "Goal: " << literals(model.goalPositive, model.goalNegative) << "\n";
    for (std::size_t i = 0; i < model.events.size(); ++i) {
        const ModelEvent& event = model.events[i];
        text << "Event e" << i << " happens between " << event.earliest << " and " << event.latest << "\n";
        for (const ModelRule& rule : event.rules) {
            if ((rule.prePositive | rule.preNegative) != 0) {
                text << "If " << literals(rule.prePositive, rule.preNegative) << "\n";
            }
            text << "then " << literals(rule.postPositive, rule.postNegative) << "\n";
        }
    }
    return text.str();
}

bool holds(unsigned state, unsigned positive, unsigned negative) {
    return (state & positive) == positive && (state & negative) == 0;
}

// The midpoints of the model: exact fractions.
std::vector<Fraction> exactMidpoints(const ModelEvent& event, int scale) {
    const Fraction earliest = Fraction::ofDecimal(event.earliest);
    const Fraction width = Fraction::ofDecimal(event.latest) - earliest;
    std::vector<Fraction> points;
    for (int k = 0; k < scale; ++k) {
        points.push_back(earliest + width * Fraction(2 * k + 1, 2 * scale));
    }
    return points;
}

// The console's midpoints: the width times k + 0.5, over the scale, plus the start, in
// floating point.
std::vector<double> consoleMidpoints(const ModelEvent& event, int scale) {
    const double earliest = std::stod(event.earliest);
    const double width = std::stod(event.latest) - earliest;
    std::vector<double> points;
    for (int k = 0; k < scale; ++k) {
        points.push_back((width * (k + 0.5)) / scale + earliest);
    }
    return points;
}

// The probability of the goal among the runs that can run, by every draw of every event, on
// the midpoints `midpointsOf` gives (exact ones: the model's).
template <class Time>
class ModelProbability {
public:
    using Midpoints = std::vector<Time> (*)(const ModelEvent&, int);

    ModelProbability(const Model& model, int scale, Midpoints midpointsOf) : model(model) {
        for (const ModelEvent& event : model.events) {
            midpoints.push_back(midpointsOf(event, scale));
        }
        chosen.assign(model.events.size(), 0);
        visit(0, Fraction(1));
    }

    bool anyRunRuns() const { return !(playable == Fraction(0)); }
    Fraction probability() const { return reached / playable; }

private:
    void visit(std::size_t i, const Fraction& weight) {
        if (i == model.events.size()) {
            play(weight);
            return;
        }
        std::vector<int> free;
        for (int k = 0; k < static_cast<int>(midpoints[i].size()); ++k) {
            bool taken = false;
            for (std::size_t j = 0; j < i; ++j) {
                taken = taken ||
                        midpoints[j][static_cast<std::size_t>(chosen[j])] == midpoints[i][static_cast<std::size_t>(k)];
            }
            if (!taken) {
                free.push_back(k);
            }
        }
        for (const int k : free) {
            chosen[i] = k;
            visit(i + 1, weight / Fraction(static_cast<std::int64_t>(free.size())));
        }
    }

    // The events in time order, each with the last of its rules that holds.
    void play(const Fraction& weight) {
        std::vector<std::size_t> order(model.events.size());
        std::iota(order.begin(), order.end(), 0);
        const auto timeOf = [this](std::size_t e) { return midpoints[e][static_cast<std::size_t>(chosen[e])]; };
        std::sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) { return timeOf(x) < timeOf(y); });
        unsigned state = model.initial;
        bool goal = false;
        for (const std::size_t e : order) {
            const std::vector<ModelRule>& rules = model.events[e].rules;
            for (auto rule = rules.rbegin(); rule != rules.rend(); ++rule) {
                if (holds(state, rule->prePositive, rule->preNegative)) {
                    state = (state | rule->postPositive) & ~rule->postNegative;
                    break;
                }
            }
            goal = goal || holds(state, model.goalPositive, model.goalNegative);
        }
        playable = playable + weight;
        reached = goal ? reached + weight : reached;
    }

    const Model& model;
    std::vector<std::vector<Time>> midpoints;
    std::vector<int> chosen;
    Fraction reached{0};
    Fraction playable{0};
};

Fraction exactProbability(const Model& model, int scale) {
    return ModelProbability<Fraction>(model, scale, exactMidpoints).probability();
}

TemporalInstance load(const std::string& text) {
    TemporalInstance instance;
    EXPECT_TRUE(instance.load(LoadSource::text(text)).loaded);
    return instance;
}

Estimate estimate(const TemporalInstance& instance, int scale, std::uint64_t runs, Generator generator,
                  double confidence, std::uint32_t seed = 1) {
    EstimateRequest request;
    request.granularityScale = scale;
    request.runs = runs;
    request.seed = seed;
    request.generator = generator;
    request.confidence = confidence;
    request.threads = 2;
    return estimateProbability(instance, request);
}

// How often the interval of `runs` runs at the confidence holds p: the binomial probability of
// the counts whose interval holds it.
double coverage(double p, std::uint64_t runs, double confidence) {
    const double n = static_cast<double>(runs);
    double covered = 0.0;
    for (std::uint64_t k = 0; k <= runs; ++k) {
        const ProportionInterval interval = proportionInterval(IntervalMethod::wilson, k, runs, confidence);
        if (interval.low <= p && p <= interval.high) {
            const double x = static_cast<double>(k);
            covered += std::exp(std::lgamma(n + 1) - std::lgamma(x + 1) - std::lgamma(n - x + 1) + x * std::log(p) +
                                (n - x) * std::log1p(-p));
        }
    }
    return covered;
}

bool covers(const Estimate& estimate, double exact) {
    return estimate.interval.low <= exact && exact <= estimate.interval.high;
}

// ---- the instances of three faults ----

// A single rule each: `first` makes g true unless h holds, `second` makes h true.
Model twoEvents(const std::string& first0, const std::string& first1, const std::string& second0,
                const std::string& second1) {
    constexpr unsigned g = 1;
    constexpr unsigned h = 2;
    Model model;
    model.goalPositive = g;
    model.events = {{first0, first1, {{0, h, g, 0}}}, {second0, second1, {{0, 0, h, 0}}}};
    return model;
}

// e0, X, e1, Y, e2: X makes a true, Y makes b true once a holds; the e's share [0, 2] and
// change c. At scale 4 X and Y take distinct slices of [0, 1], none of them an e's midpoint:
// X comes first in half of the runs.
Model interleaved() {
    Model model;
    model.goalPositive = 2;
    const ModelEvent other{"0", "2", {{0, 0, 4, 0}}};
    model.events = {other, {"0", "1", {{0, 0, 1, 0}}}, other, {"0", "1", {{1, 0, 2, 0}}}, other};
    return model;
}

struct KnownCase {
    const char* what;
    Model model;
    int scale;
    std::uint64_t runs;
    Fraction exact;
    bool enumerated;  // the exact value checked here by going through every draw
};

// Each of the console's faults, on an instance whose probability is known: the sound
// sampler's interval holds it, the console's does not.
TEST(Coverage, TheConsolesFaultsAndTheSoundSamplerOnInstancesOfKnownProbability) {
    const std::vector<KnownCase> cases = {
        // A's 1.8 and B's 1.8 are one time point; in floating point A's is 1.7999999999999998.
        {"a tie of midpoints", twoEvents("1.3", "1.9", "1.6", "2"), 3, 90000, Fraction(5, 6), true},
        {"draws from one generator in turn", interleaved(), 4, 1000000, Fraction(1, 2), true},
        // A is before B exactly when its slice lies in the lower half; no midpoint of A is B's.
        {"the modulo at scale 10", twoEvents("0", "1", "0.5", "0.5000001"), 10, 100000, Fraction(1, 2), true},
        {"the modulo at scale 100", twoEvents("0", "1", "0.5", "0.5000001"), 100, 100000, Fraction(1, 2), true},
        {"the modulo at scale 10000", twoEvents("0", "1", "0.5", "0.5000001"), 10000, 100000, Fraction(1, 2), false},
        {"the modulo at scale 20000", twoEvents("0", "1", "0.5", "0.5000001"), 20000, 100000, Fraction(1, 2), false},
        {"the modulo at scale 24000", twoEvents("0", "1", "0.5", "0.5000001"), 24000, 100000, Fraction(1, 2), false},
    };
    for (const KnownCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.enumerated) {
            EXPECT_EQ(exactProbability(c.model, c.scale), c.exact);
        }
        const TemporalInstance instance = load(description(c.model));
        const Estimate sound = estimate(instance, c.scale, c.runs, Generator::sound, 0.999);
        EXPECT_TRUE(covers(sound, c.exact.value()))
            << sound.probability << " [" << sound.interval.low << ", " << sound.interval.high << "]";
        const bool consoleFails = c.scale != 10 && c.scale != 100;  // small scales divide out evenly
        const Estimate console = estimate(instance, c.scale, c.runs, Generator::console, 0.999);
        EXPECT_EQ(covers(console, c.exact.value()), !consoleFails)
            << console.probability << " [" << console.interval.low << ", " << console.interval.high << "]";
    }
}

// ---- generated instances ----

// Two to five events over a, b, c with one or two rules each, bounds of one decimal from a
// short list (so that midpoints of different events often meet), at scales 1 to 4.
Model generate(std::mt19937& generator) {
    const char* const bounds[] = {".1", ".4", ".7", "1", "1.3", "1.6", "1.9", "2.2", "2.5", "2.8"};
    const auto below = [&generator](unsigned n) { return static_cast<unsigned>(generator() % n); };
    Model model;
    model.initial = below(8);
    model.goalPositive = 1u << below(3);
    model.goalNegative = below(3) == 0 ? (1u << below(3)) & ~model.goalPositive : 0;
    const unsigned numOfEvents = 2 + below(4);
    std::vector<std::pair<unsigned, unsigned>> intervals;
    for (unsigned i = 0; i < numOfEvents; ++i) {
        const unsigned first = below(9);
        intervals.emplace_back(first, first + 1 + below(9 - first));
    }
    std::stable_sort(intervals.begin(), intervals.end());
    for (const auto& [first, last] : intervals) {
        ModelEvent event{bounds[first], bounds[last], {}};
        const unsigned numOfRules = 1 + below(2);
        for (unsigned r = 0; r < numOfRules; ++r) {
            ModelRule rule;
            rule.prePositive = below(3) == 0 ? 1u << below(3) : 0;
            rule.preNegative = below(3) == 0 ? (1u << below(3)) & ~rule.prePositive : 0;
            rule.postPositive = 1u << below(3);
            rule.postNegative = below(2) == 0 ? (1u << below(3)) & ~rule.postPositive : 0;
            event.rules.push_back(rule);
        }
        model.events.push_back(event);
    }
    return model;
}

// Over 200 generated instances whose probability is neither 0 nor 1, the sound sampler's 90%
// interval misses the exact value about one time in ten: as often as the interval's own
// coverage at each probability says (about 20 times), to within 3.5 standard deviations of
// that count (a sampler on floating-point midpoints misses twice as often). Where the
// console's floating-point midpoints change the probability, the console's interval misses
// it.
TEST(Coverage, IntervalsHoldTheExactProbabilityAsOftenAsTheConfidenceSays) {
    std::mt19937 generator(20240611);
    int instances = 0;
    int soundMisses = 0;
    int consoleDiffers = 0;
    int consoleMissesWhereItDiffers = 0;
    double expectedMisses = 0;
    double variance = 0;
    while (instances < 200) {
        const Model model = generate(generator);
        const int scale = 1 + static_cast<int>(generator() % 4);
        const ModelProbability<Fraction> exact(model, scale, exactMidpoints);
        if (!exact.anyRunRuns() || exact.probability() == Fraction(0) || exact.probability() == Fraction(1)) {
            continue;
        }
        const double p = exact.probability().value();
        const TemporalInstance instance = load(description(model));
        const auto seed = static_cast<std::uint32_t>(instances);
        soundMisses += covers(estimate(instance, scale, 4000, Generator::sound, 0.9, seed), p) ? 0 : 1;
        const double c = coverage(p, 4000, 0.9);
        expectedMisses += 1 - c;
        variance += c * (1 - c);
        const ModelProbability<double> console(model, scale, consoleMidpoints);
        if (console.anyRunRuns() && std::abs(console.probability().value() - p) > 0.05) {
            ++consoleDiffers;
            consoleMissesWhereItDiffers +=
                covers(estimate(instance, scale, 4000, Generator::console, 0.9, seed), p) ? 0 : 1;
        }
        ++instances;
    }
    EXPECT_NEAR(soundMisses, expectedMisses, 3.5 * std::sqrt(variance));
    EXPECT_GE(consoleDiffers, 10);
    EXPECT_EQ(consoleMissesWhereItDiffers, consoleDiffers);
}

}  // namespace
}  // namespace tempora
