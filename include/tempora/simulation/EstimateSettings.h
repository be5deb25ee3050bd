#pragma once

// The settings of an estimate as a front end gathers them (each optional one unset when it was
// not given), the rules they keep, their defaults, and the request of runs they make. Every front
// end checks its settings here; a rule's message names the settings through the front end's own
// names for them (an option, an argument), so each says it in its own words.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tempora/simulation/Estimate.h"
#include "tempora/simulation/Sampling.h"
#include "tempora/simulation/Statistics.h"

namespace tempora {

// The settings of an estimate, one a field of EstimateSettings.
enum class EstimateField : std::uint8_t {
    runs,
    epsilon,
    confidence,
    alpha,
    interval,
    threshold,
    indifference,
    beta,
    timeBound,
    jobs,
};

inline constexpr double DEFAULT_CONFIDENCE = 0.95;
// 1 - DEFAULT_CONFIDENCE, as the number it is (the difference in floating point is not 0.05).
inline constexpr double DEFAULT_ALPHA = 0.05;
inline constexpr double DEFAULT_INDIFFERENCE = 0.01;
// The precision of an estimate given neither a number of runs, nor a precision, nor a threshold.
inline constexpr double DEFAULT_EPSILON = 0.01;
// The runs of a sequential test without a number of runs, and the most an estimate may count.
inline constexpr long long DEFAULT_TEST_RUNS = 10000000;
inline constexpr long long MOST_ESTIMATE_RUNS = 1000000000;

struct EstimateSettings {
    std::optional<long long> runs;           // unset: what DEFAULT_EPSILON needs, or with a threshold DEFAULT_TEST_RUNS
    std::optional<double> epsilon;           // the precision the runs are counted for (sets their number)
    std::optional<double> confidence;        // of the interval (DEFAULT_CONFIDENCE)
    std::optional<double> alpha;             // 1 - confidence; a test's chance of answering below wrongly
    std::optional<IntervalMethod> interval;  // IntervalMethod::wilson
    std::optional<double> threshold;         // a sequential test of "the probability is at least this"
    std::optional<double> indifference;      // the test's half width (DEFAULT_INDIFFERENCE)
    std::optional<double> beta;              // the test's chance of answering at least wrongly (alpha)
    std::optional<double> timeBound;         // the goal counts only when it first holds by then
    std::optional<long long> jobs;           // threads, each run with a stream of its own; 0: one a core
    int scale = CONTINUOUS_TIME;             // or the grid's; the console's generator takes CONSOLE_SCALE unless given
    std::uint32_t seed = 1;
    Generator generator = Generator::sound;
};

// What a broken rule is: two settings that do not go together (or one that needs another), or
// a value, alone or with another, outside what it may take.
enum class EstimateErrorKind : std::uint8_t { conflict, outOfRange };

struct EstimateSettingsError {
    EstimateField field;  // the setting at fault
    EstimateErrorKind kind = EstimateErrorKind::conflict;
    std::string message;  // the settings named as the front end names them
};

// A front end's name of each setting.
using EstimateFieldNames = std::string_view (*)(EstimateField field);

// Every rule the settings break, the conflicts first, each once; none when they go together.
std::vector<EstimateSettingsError> checkEstimateSettings(const EstimateSettings& settings, EstimateFieldNames names);

// The precision the runs are counted for: the one given, or DEFAULT_EPSILON when neither runs,
// nor a precision, nor a threshold are given; none otherwise.
std::optional<double> precisionOf(const EstimateSettings& settings);

// The runs the settings count: the runs the precision needs (precisionOf), the runs given, or
// with a threshold and no runs given the most the test may take.
long long runsToCount(const EstimateSettings& settings);

// The request of the runs of settings that keep every rule.
EstimateRequest estimateRequest(const EstimateSettings& settings);

// A confidence as a percentage: 95, 99.9 (up to ten digits, so that 0.9999999 stays apart from
// 100), as the messages and the summaries write it.
std::string confidencePercent(double confidence);

}  // namespace tempora
