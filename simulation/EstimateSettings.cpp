/*
 * Checks the settings of an estimate and turns them into the request that the runs are played
 * from. The checks gather messages and change nothing; estimateRequest repeats none of them, so
 * settings should have come through checkEstimateSettings without errors first. Both sides take
 * confidence, alpha and precision from the same helpers, so a message quotes the numbers the
 * request would use.
 */
#include "tempora/simulation/EstimateSettings.h"

#include <cmath>
#include <sstream>
#include <utility>

namespace tempora {

namespace {

// A number as the messages print it (six significant digits).
std::string shortNumber(double value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

// Alpha wins when both are set, a pair that addConflicts reports: an alpha of 0.01 gives a
// confidence of 0.99.
double confidenceOf(const EstimateSettings& settings) {
    if (settings.alpha) {
        return 1.0 - *settings.alpha;
    }
    return settings.confidence.value_or(DEFAULT_CONFIDENCE);
}

double alphaOf(const EstimateSettings& settings) {
    if (settings.alpha) {
        return *settings.alpha;
    }
    // The default is a constant of its own, free of the rounding of a subtraction: 1.0 - 0.95 in
    // doubles is slightly more than 0.05.
    return settings.confidence ? 1.0 - *settings.confidence : DEFAULT_ALPHA;
}

// The runs of the Chernoff-Hoeffding bound for the precision at the confidence; may exceed
// MOST_ESTIMATE_RUNS.
double epsilonRuns(const EstimateSettings& settings) {
    // Needs settings for which precisionOf has a value, since the optional is dereferenced
    // unchecked. Both callers make sure of it: one has epsilon set, the other has just tested
    // precisionOf.
    return chernoffHoeffdingRuns(*precisionOf(settings), alphaOf(settings));
}

// Settings that exclude each other, or that only go with a threshold.
void addConflicts(const EstimateSettings& settings, EstimateFieldNames names,
                  std::vector<EstimateSettingsError>& errors) {
    const auto name = [names](EstimateField field) { return std::string(names(field)); };
    const auto add = [&errors](EstimateField field, std::string message) {
        errors.push_back(EstimateSettingsError{field, EstimateErrorKind::conflict, std::move(message)});
    };
    using enum EstimateField;
    // Each clash is filed under one field of the pair, here epsilon, while the message names both.
    if (settings.epsilon && settings.runs) {
        add(epsilon, name(runs) + " and " + name(epsilon) + " do not go together: " + name(epsilon) +
                         " sets the number of runs");
    }
    if (settings.epsilon && settings.threshold) {
        add(threshold,
            name(epsilon) + " and " + name(threshold) + " do not go together: the test takes the runs it needs");
    }
    if (settings.confidence && settings.alpha) {
        add(alpha,
            name(confidence) + " and " + name(alpha) + " do not go together: " + name(alpha) + " is 1 - confidence");
    }
    // Alpha may come from the confidence, and beta falls back to alpha, so a confidence of 0.4
    // alone gives 0.6 + 0.6 = 1.2 and is refused with a threshold. The message then marks beta as
    // alpha's, because the user never typed that number.
    const double alphaValue = alphaOf(settings);
    const double betaValue = settings.beta.value_or(alphaValue);
    if (settings.threshold && alphaValue + betaValue >= 1.0) {
        add(beta, name(alpha) + " " + shortNumber(alphaValue) + " and " + name(beta) + " " + shortNumber(betaValue) +
                      (settings.beta ? "" : " (alpha's)") +
                      " add up to 1 or more: the test could answer either way without a run; their sum must be "
                      "below 1");
    }
    if (!settings.threshold && settings.indifference) {
        add(indifference, name(indifference) + " goes with " + name(threshold));
    }
    if (!settings.threshold && settings.beta) {
        add(beta, name(beta) + " goes with " + name(threshold));
    }
}

// A value outside the numbers it may take.
void addValueErrors(const EstimateSettings& settings, EstimateFieldNames names,
                    std::vector<EstimateSettingsError>& errors) {
    using enum EstimateField;
    // Pointers to the optionals let one loop check six fields; an unset one is skipped.
    const std::pair<EstimateField, const std::optional<double>*> fractions[] = {
        {epsilon, &settings.epsilon},     {confidence, &settings.confidence},     {alpha, &settings.alpha},
        {threshold, &settings.threshold}, {indifference, &settings.indifference}, {beta, &settings.beta},
    };
    for (const auto& [field, value] : fractions) {
        // An indifference of 0.5 would make the region around a threshold 1 wide, which cannot fit
        // strictly inside (0, 1).
        const double high = field == indifference ? 0.5 : 1.0;
        // Written as a negated "inside" test so that NaN, for which every comparison is false, is
        // refused too.
        if (*value && !(**value > 0.0 && **value < high)) {
            errors.push_back(EstimateSettingsError{field, EstimateErrorKind::outOfRange,
                                                   std::string(names(field)) + " takes a number between 0 and " +
                                                       shortNumber(high) + " (both excluded), not " +
                                                       shortNumber(**value)});
        }
    }
    if (settings.runs && !(*settings.runs >= 1 && *settings.runs <= MOST_ESTIMATE_RUNS)) {
        errors.push_back(EstimateSettingsError{runs, EstimateErrorKind::outOfRange,
                                               std::string(names(runs)) + " takes a whole number from 1 to " +
                                                   std::to_string(MOST_ESTIMATE_RUNS) + ", not " +
                                                   std::to_string(*settings.runs)});
    }
    // Only NaN is refused; negative and infinite bounds pass.
    if (settings.timeBound && std::isnan(*settings.timeBound)) {
        errors.push_back(EstimateSettingsError{timeBound, EstimateErrorKind::outOfRange,
                                               std::string(names(timeBound)) + " takes a number, not nan"});
    }
}

// A threshold whose indifference region leaves (0, 1), or a precision that needs more runs
// than allowed.
void addRangeErrors(const EstimateSettings& settings, EstimateFieldNames names,
                    std::vector<EstimateSettingsError>& errors) {
    if (settings.threshold) {
        const double threshold = *settings.threshold;
        const double indifference = settings.indifference.value_or(DEFAULT_INDIFFERENCE);
        // A threshold of 0.98 with an indifference of 0.05 reaches 1.03 and is refused, though
        // each number alone is in range.
        if (!(threshold - indifference > 0.0 && threshold + indifference < 1.0)) {
            errors.push_back(EstimateSettingsError{
                EstimateField::threshold, EstimateErrorKind::outOfRange,
                std::string(names(EstimateField::threshold)) + " " + shortNumber(threshold) +
                    " with an indifference of " + shortNumber(indifference) +
                    " reaches beyond (0, 1): both threshold - indifference and threshold + indifference must lie "
                    "strictly between 0 and 1"});
        }
    }
    if (settings.epsilon) {
        const double runs = epsilonRuns(settings);
        // Compared as a double, before runsToCount casts it to an integer: a count too large for
        // long long would make that cast undefined. The negation also catches NaN.
        if (!(runs <= static_cast<double>(MOST_ESTIMATE_RUNS))) {
            std::ostringstream message;
            // Only the run count is printed at this precision, so that a large one shows its
            // digits and not an exponent; the other numbers arrive as finished strings or
            // integers.
            message.precision(15);
            message << names(EstimateField::epsilon) << " " << shortNumber(*settings.epsilon) << " at "
                    << confidencePercent(confidenceOf(settings)) << "% confidence needs " << runs
                    << " runs, more than the " << MOST_ESTIMATE_RUNS << " allowed";
            errors.push_back(
                EstimateSettingsError{EstimateField::epsilon, EstimateErrorKind::outOfRange, message.str()});
        }
    }
}

}  // namespace

// The three checks all run, whatever the earlier ones found, so one value can be reported twice: a
// threshold of 1.5 with an indifference of 0.1 fails both the value and the range check. An empty
// result means that none of these rules is broken.
std::vector<EstimateSettingsError> checkEstimateSettings(const EstimateSettings& settings, EstimateFieldNames names) {
    std::vector<EstimateSettingsError> errors;
    addConflicts(settings, names, errors);
    addValueErrors(settings, names, errors);
    addRangeErrors(settings, names, errors);
    return errors;
}

// Empty when something else sets the number of runs: an explicit count, or a threshold, whose test
// stops by itself.
std::optional<double> precisionOf(const EstimateSettings& settings) {
    if (settings.epsilon) {
        return settings.epsilon;
    }
    // One run, once the default, gave an interval as wide as [0, 0.79].
    if (!settings.runs && !settings.threshold) {
        return DEFAULT_EPSILON;
    }
    return std::nullopt;
}

// A precision comes first, given or default, then an explicit count. With a threshold the result
// is a ceiling, as the test may decide earlier.
long long runsToCount(const EstimateSettings& settings) {
    if (precisionOf(settings)) {
        return static_cast<long long>(epsilonRuns(settings));
    }
    if (settings.runs) {
        return *settings.runs;
    }
    // Reached only with a threshold and neither epsilon nor runs.
    return DEFAULT_TEST_RUNS;
}

EstimateRequest estimateRequest(const EstimateSettings& settings) {
    EstimateRequest request;
    request.granularityScale = settings.scale;
    request.seed = settings.seed;
    request.runs = static_cast<std::uint64_t>(runsToCount(settings));
    // Without a bound the request keeps the one it was constructed with.
    if (settings.timeBound) {
        request.timeBound = *settings.timeBound;
    }
    request.interval = settings.interval.value_or(IntervalMethod::wilson);
    request.confidence = confidenceOf(settings);
    // Setting request.test is what makes the estimate a sequential test instead of a plain count.
    // A confidence of 0.95 alone gives about 0.05 for both alpha and beta.
    if (settings.threshold) {
        const double alpha = alphaOf(settings);
        request.test =
            SequentialTestParameters{*settings.threshold, settings.indifference.value_or(DEFAULT_INDIFFERENCE), alpha,
                                     settings.beta.value_or(alpha)};
    }
    request.generator = settings.generator;
    // Any jobs value, even 1, gives each run a stream seeded from its index, so the results do not
    // hang on which thread plays which run. For a generator other than the sound one, the numbers
    // drawn therefore differ from those without jobs.
    if (settings.jobs) {
        request.streams = RunStreams::per_run;
        request.threads = static_cast<unsigned>(*settings.jobs);
    }
    return request;
}

std::string confidencePercent(double confidence) {
    std::ostringstream text;
    // Ten digits keep a high confidence from being rounded up: 0.9999999 prints as 99.99999, where
    // the default six would show 100. They still hide the last-digit noise of the multiplication.
    text.precision(10);
    text << confidence * 100.0;
    return text.str();
}

}  // namespace tempora
