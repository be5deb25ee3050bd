// The rules of an estimate's settings: which settings break which rule, in which order, each
// message in the words of the front end that names the settings; and the runs and the request
// that settings keeping every rule make.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tempora/simulation/EstimateSettings.h"

namespace tempora {
namespace {

// A front end that names every setting in capitals, so that a message shows where it names one.
std::string_view capitals(EstimateField field) {
    switch (field) {
        case EstimateField::runs:
            return "RUNS";
        case EstimateField::epsilon:
            return "EPSILON";
        case EstimateField::confidence:
            return "CONFIDENCE";
        case EstimateField::alpha:
            return "ALPHA";
        case EstimateField::interval:
            return "INTERVAL";
        case EstimateField::threshold:
            return "THRESHOLD";
        case EstimateField::indifference:
            return "INDIFFERENCE";
        case EstimateField::beta:
            return "BETA";
        // The word differs from the field's own name, so a message that used the field's name
        // instead of asking the front end would fail the comparison.
        case EstimateField::timeBound:
            return "BY";
        // Leaves the switch for the return below it, which gives the function a value on every
        // path without a default label.
        case EstimateField::jobs:
            break;
    }
    return "JOBS";
}

// One expected error. The message is compared in full, so a change of wording or number format in
// the checks has to be made here too.
struct Broken {
    EstimateField field;
    EstimateErrorKind kind;
    std::string message;
};

struct Case {
    const char* what;
    EstimateSettings settings;
    // In the order in which the errors must be reported; empty when the settings keep every rule.
    std::vector<Broken> expected;
};

// Starts from default settings, so a case states only what it changes. The parameter is a plain
// function pointer, which accepts a lambda only if it captures nothing.
EstimateSettings with(void (*set)(EstimateSettings&)) {
    EstimateSettings settings;
    set(settings);
    return settings;
}

TEST(EstimateSettings, EachBrokenRuleIsReportedInOrderInTheFrontEndsWords) {
    using enum EstimateField;
    using enum EstimateErrorKind;
    const std::vector<Case> cases = {
        {"nothing given", EstimateSettings{}, {}},
        {"a test keeping every rule",
         with([](EstimateSettings& s) {
             s.threshold = 0.5;
             s.indifference = 0.05;
             s.alpha = 0.01;
             s.beta = 0.02;
             s.runs = 1000;
         }),
         {}},
        {"runs and a precision",
         with([](EstimateSettings& s) {
             // Either setting alone is allowed. The conflict is reported once, under epsilon, not
             // once for each of the two.
             s.runs = 10;
             s.epsilon = 0.1;
         }),
         {{epsilon, conflict, "RUNS and EPSILON do not go together: EPSILON sets the number of runs"}}},
        {"a precision and a test",
         with([](EstimateSettings& s) {
             s.epsilon = 0.1;
             s.threshold = 0.5;
         }),
         {{threshold, conflict, "EPSILON and THRESHOLD do not go together: the test takes the runs it needs"}}},
        {"a confidence and alpha",
         with([](EstimateSettings& s) {
             s.confidence = 0.9;
             s.alpha = 0.1;
         }),
         {{alpha, conflict, "CONFIDENCE and ALPHA do not go together: ALPHA is 1 - confidence"}}},
        {"alpha taken for beta",
         with([](EstimateSettings& s) {
             s.threshold = 0.5;
             // Beta is not given and takes alpha's value, so the sum is 0.6 + 0.6 = 1.2. The
             // message marks the borrowed value with "(alpha's)".
             s.alpha = 0.6;
         }),
         {{beta, conflict,
           "ALPHA 0.6 and BETA 0.6 (alpha's) add up to 1 or more: the test could answer either way without a run; "
           "their sum must be below 1"}}},
        {"alpha and beta",
         with([](EstimateSettings& s) {
             s.threshold = 0.5;
             // Alpha follows as 1 - 0.7 = 0.3, and with beta 0.7 the sum is exactly 1: the limit
             // itself already breaks the rule.
             s.confidence = 0.7;
             s.beta = 0.7;
         }),
         {{beta, conflict,
           "ALPHA 0.3 and BETA 0.7 add up to 1 or more: the test could answer either way without a run; their sum "
           "must be below 1"}}},
        {"a test's settings without a test",
         with([](EstimateSettings& s) {
             // Both settings need a threshold, and each is reported on its own, the indifference
             // first.
             s.indifference = 0.1;
             s.beta = 0.1;
         }),
         {{indifference, conflict, "INDIFFERENCE goes with THRESHOLD"}, {beta, conflict, "BETA goes with THRESHOLD"}}},
        {"an indifference region beyond 1",
         with([](EstimateSettings& s) { s.threshold = 0.995; }),
         {{threshold, outOfRange,
           "THRESHOLD 0.995 with an indifference of 0.01 reaches beyond (0, 1): both threshold - indifference and "
           "threshold + indifference must lie strictly between 0 and 1"}}},
        {"a precision past the cap on runs",
         with([](EstimateSettings& s) {
             // The runs needed are ln(2 / alpha) / (2 * epsilon^2): ln(2000) is about 7.6009, and
             // divided by 2e-10 that gives about 3.8e10, far past the cap of 1e9. The message
             // turns alpha 0.001 into 99.9% confidence.
             s.epsilon = 0.00001;
             s.alpha = 0.001;
         }),
         {{epsilon, outOfRange,
           "EPSILON 1e-05 at 99.9% confidence needs 38004512298 runs, more than the 1000000000 allowed"}}},
        {"values outside their ranges",
         with([](EstimateSettings& s) {
             // The errors come in the order of the checks, not of these assignments. The threshold
             // comes last because its rule combines two settings: 0.5 - 0.5 = 0 and 0.5 + 0.5 = 1
             // both touch the excluded ends, and this is reported even though the indifference is
             // already out of range by itself.
             s.confidence = 1.0;
             s.indifference = 0.5;
             s.threshold = 0.5;
             s.runs = 0;
             // Comparisons with NaN are false, so a check written only as "too small or too large"
             // would let it through.
             s.timeBound = std::nan("");
         }),
         {{confidence, outOfRange, "CONFIDENCE takes a number between 0 and 1 (both excluded), not 1"},
          {indifference, outOfRange, "INDIFFERENCE takes a number between 0 and 0.5 (both excluded), not 0.5"},
          {runs, outOfRange, "RUNS takes a whole number from 1 to 1000000000, not 0"},
          {timeBound, outOfRange, "BY takes a number, not nan"},
          {threshold, outOfRange,
           "THRESHOLD 0.5 with an indifference of 0.5 reaches beyond (0, 1): both threshold - indifference and "
           "threshold + indifference must lie strictly between 0 and 1"}}},
        {"a conflict before a range",
         with([](EstimateSettings& s) {
             s.runs = 5;
             // Epsilon breaks two rules here. The conflict with runs does not hide the range
             // error, which is still worked out at the default confidence of 95%.
             s.epsilon = 0.00001;
         }),
         {{epsilon, conflict, "RUNS and EPSILON do not go together: EPSILON sets the number of runs"},
          {epsilon, outOfRange,
           "EPSILON 1e-05 at 95% confidence needs 18444397271 runs, more than the 1000000000 allowed"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<EstimateSettingsError> errors = checkEstimateSettings(c.settings, capitals);
        // Fatal on failure, since the loop indexes expected by the number of errors and could read
        // past its end. It also ends the whole test, so later cases are not tried.
        ASSERT_EQ(errors.size(), c.expected.size());
        for (std::size_t k = 0; k < errors.size(); ++k) {
            EXPECT_EQ(errors[k].field, c.expected[k].field);
            EXPECT_EQ(errors[k].kind, c.expected[k].kind);
            EXPECT_EQ(errors[k].message, c.expected[k].message);
        }
    }
}

TEST(EstimateSettings, TheRunsCountedFollowFromTheSettings) {
    EstimateSettings settings;
    // Neither runs nor a precision: the runs of the default precision at the confidence.
    EXPECT_EQ(precisionOf(settings), DEFAULT_EPSILON);
    // With epsilon 0.01 and alpha 0.05, ln(40) / 0.0002 is about 18444.4, rounded up to 18445.
    EXPECT_EQ(runsToCount(settings), 18445);
    settings.confidence = 0.99;
    // Alpha is written as 1.0 - 0.99 because that double is not the same as the literal 0.01.
    EXPECT_EQ(runsToCount(settings), static_cast<long long>(chernoffHoeffdingRuns(0.01, 1.0 - 0.99)));
    settings.confidence.reset();
    settings.threshold = 0.5;
    // A test sets no precision, so the number of runs falls back to a default budget instead of
    // the one derived from epsilon.
    EXPECT_EQ(precisionOf(settings), std::nullopt);
    EXPECT_EQ(runsToCount(settings), DEFAULT_TEST_RUNS);
    settings.runs = 200;
    // Runs given explicitly replace the default budget of a test; unlike runs and a precision,
    // these two go together.
    EXPECT_EQ(runsToCount(settings), 200);
    // Clears the threshold and the runs, both of which would conflict with the epsilon set next.
    settings = EstimateSettings{};
    settings.epsilon = 0.05;
    EXPECT_EQ(runsToCount(settings), static_cast<long long>(chernoffHoeffdingRuns(0.05, DEFAULT_ALPHA)));
    settings.confidence = 0.99;
    EXPECT_EQ(runsToCount(settings), static_cast<long long>(chernoffHoeffdingRuns(0.05, 1.0 - 0.99)));
}

TEST(EstimateSettings, TheRequestTakesTheSettingsAndTheirDefaults) {
    EstimateSettings settings;
    settings.scale = 7;
    settings.seed = 42;
    settings.generator = Generator::console;
    const EstimateRequest plain = estimateRequest(settings);
    EXPECT_EQ(plain.granularityScale, 7);
    EXPECT_EQ(plain.seed, 42u);
    EXPECT_EQ(plain.runs, 18445u);  // what the default precision needs at the default confidence
    // Without a time bound the request carries infinity, so no goal comes too late.
    EXPECT_TRUE(std::isinf(plain.timeBound));
    EXPECT_EQ(plain.interval, IntervalMethod::wilson);
    EXPECT_EQ(plain.confidence, DEFAULT_CONFIDENCE);
    EXPECT_FALSE(plain.test);
    EXPECT_EQ(plain.generator, Generator::console);
    EXPECT_EQ(plain.streams, RunStreams::sequential);
    EXPECT_EQ(plain.threads, 1u);

    // The same settings go on, so the scale, seed and generator from above still apply to the
    // second request.
    settings.threshold = 0.4;
    settings.alpha = 0.02;
    settings.timeBound = 3.5;
    settings.interval = IntervalMethod::clopper_pearson;
    // Giving jobs moves the runs to per-run streams. The 0 is passed on to the request as it is,
    // not replaced by a number of threads here.
    settings.jobs = 0;
    const EstimateRequest test = estimateRequest(settings);
    EXPECT_EQ(test.runs, static_cast<std::uint64_t>(DEFAULT_TEST_RUNS));
    EXPECT_EQ(test.timeBound, 3.5);
    EXPECT_EQ(test.interval, IntervalMethod::clopper_pearson);
    EXPECT_EQ(test.confidence, 1.0 - 0.02);
    // Fatal on failure, because the checks below dereference the optional test.
    ASSERT_TRUE(test.test);
    EXPECT_EQ(test.test->threshold, 0.4);
    EXPECT_EQ(test.test->indifference, DEFAULT_INDIFFERENCE);
    EXPECT_EQ(test.test->alpha, 0.02);
    // Beta was not set and takes alpha's 0.02.
    EXPECT_EQ(test.test->beta, 0.02);
    EXPECT_EQ(test.streams, RunStreams::per_run);
    EXPECT_EQ(test.threads, 0u);
}

}  // namespace
}  // namespace tempora
