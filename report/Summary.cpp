/*
 * Gathers the settings, request and result of a probability estimate into one summary, then prints
 * it as text. Optional parts, namely the sample size, the threshold test and the time bound, are
 * filled only when they apply, and the text leaves out the lines or words of those that are
 * absent. The goal count, estimate, interval and model are printed in each case.
 */
#include "tempora/report/Summary.h"

namespace tempora::report {

RunSummary summaryOf(const EstimateSettings& settings, const EstimateRequest& request, const Estimate& estimate) {
    RunSummary summary;
    summary.runs = static_cast<long long>(estimate.runs);
    summary.notRun = static_cast<long long>(estimate.notRun);
    summary.goalReached = static_cast<long long>(estimate.goalReached);
    summary.probability = estimate.probability;
    summary.interval = estimate.interval;
    summary.method = request.interval;
    summary.confidence = request.confidence;
    summary.timeBound = settings.timeBound;
    // The sample size is present only when the settings yield a precision. It is flagged as the
    // default when the user's settings carry no epsilon of their own, which adds "the default," to
    // the text.
    if (const std::optional<double> epsilon = precisionOf(settings)) {
        summary.sampleSize =
            SampleSize{*epsilon, request.confidence, runsToCount(settings), !settings.epsilon.has_value()};
    }
    // The test reuses summary.runs, so the counts above must be filled first. The initializer is
    // positional: its values must follow the order of ThresholdTest's fields.
    if (request.test) {
        summary.test = ThresholdTest{request.test->threshold, request.test->indifference, request.test->alpha,
                                     request.test->beta,      estimate.verdict,           summary.runs};
    }
    summary.perRunStreams = request.streams == RunStreams::per_run;
    summary.generator = request.generator;
    // The scale comes from scaleOfRuns rather than straight from the request, so that it fits the
    // generator; modelName later gets the same pair.
    summary.scale = scaleOfRuns(request.generator, request.granularityScale);
    summary.stopped = estimate.stopped;
    return summary;
}

void writeSummaryText(const RunSummary& summary, std::ostream& out) {
    if (summary.sampleSize) {
        out << summary.sampleSize->runs
            << (summary.sampleSize->byDefault ? " simulations, the default," : " simulations")
            << " for a precision of +-" << summary.sampleSize->epsilon << " at "
            << confidencePercent(summary.confidence) << "% confidence (Chernoff-Hoeffding bound)\n";
    }
    if (summary.test) {
        const ThresholdTest& test = *summary.test;
        out << "Probability >= " << test.threshold << ": ";
        // An undecided test must be handled apart, because the yes/no choice below would report it
        // as "no".
        if (test.verdict == TestVerdict::undecided) {
            out << "undecided within " << summary.runs << " simulations";
        } else {
            out << (test.verdict == TestVerdict::at_least ? "yes" : "no") << ", decided after " << summary.runs
                << " simulations";
        }
        out << " (sequential probability ratio test, indifference " << test.indifference << ", alpha " << test.alpha
            << ", beta " << test.beta << ")\n";
    }
    out << "Goal accomplished";
    if (summary.timeBound) {
        out << " by time " << *summary.timeBound;
    }
    // The denominator holds counted runs only; those in notRun are not part of it.
    out << " in " << summary.goalReached << " of " << summary.runs << " simulations\n";
    out << "Estimated probability " << summary.probability << ", " << confidencePercent(summary.confidence)
        << "% confidence interval [" << summary.interval.low << ", " << summary.interval.high << "] ("
        << intervalMethodTitle(summary.method) << ")\n";
    out << "Model: " << modelName(summary.generator, summary.scale);
    if (summary.generator == Generator::sound) {
        out << ", sound generator (xoshiro256**, a stream per run of the seed, exact time points)";
    } else {
        out << ", console generator";
    }
    out << "\n";
    if (summary.stopped) {
        // Runs that could not be played also used up a place in the sequence, so they are added
        // back: 950 counted and 50 not run give --runs 1000, which covers the same simulations.
        const long long played = summary.runs + summary.notRun;
        out << "Stopped early: the counts are of the first " << played << " simulations (--runs " << played
            << " counts the same)\n";
    }
    out.flush();
}

}  // namespace tempora::report
