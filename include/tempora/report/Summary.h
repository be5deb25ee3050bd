#pragma once

// The summary of an estimate: how often the goal was reached in the runs counted, with a
// confidence interval, the number of runs a precision asked for and the verdict of a sequential
// test; its text (its JSON document is writeSummaryJson of Json.h).

#include <optional>
#include <ostream>

#include "tempora/simulation/Estimate.h"
#include "tempora/simulation/EstimateSettings.h"
#include "tempora/simulation/Sampling.h"
#include "tempora/simulation/SequentialTest.h"
#include "tempora/simulation/Statistics.h"

namespace tempora::report {

// The number of runs that a precision asked for.
struct SampleSize {
    double epsilon = 0.0;
    double confidence = 0.95;
    long long runs = 0;
    bool byDefault = false;  // no number of runs and no precision were given
};

// The sequential test of a threshold and what it decided after how many counted runs.
struct ThresholdTest {
    double threshold = 0.0;
    double indifference = 0.0;
    double alpha = 0.0;
    double beta = 0.0;
    TestVerdict verdict = TestVerdict::undecided;
    long long runs = 0;
};

// The share of the runs that ran in which the goal was reached; runs > 0. The optional parts
// appear in the summary only when their settings were given.
struct RunSummary {
    long long runs = 0;
    long long notRun = 0;
    long long goalReached = 0;
    double probability = 0.0;
    ProportionInterval interval;
    IntervalMethod method = IntervalMethod::wilson;
    double confidence = 0.95;
    std::optional<double> timeBound;
    std::optional<SampleSize> sampleSize;
    std::optional<ThresholdTest> test;
    bool perRunStreams = false;
    Generator generator = Generator::console;
    int scale = CONTINUOUS_TIME;  // of the runs' grid (the console's generator: its own unless given)
    // A stop ended the runs early: the counts are of the first runs + notRun runs.
    bool stopped = false;
};

// The summary of the estimate that the settings asked for, as `request` counted it.
RunSummary summaryOf(const EstimateSettings& settings, const EstimateRequest& request, const Estimate& estimate);

void writeSummaryText(const RunSummary& summary, std::ostream& out);

}  // namespace tempora::report
