#include "tempora/exact/ExactProbability.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "ExactModel.h"
#include "ExactSweep.h"
#include "tempora/util/Output.h"
#include "tempora/util/ShortestDecimal.h"
#include "tempora/util/SystemMemory.h"
#include "tempora/util/ThreadCount.h"

namespace tempora {

namespace {

constexpr double INFINITE = std::numeric_limits<double>::infinity();

// The bound a time point stands for under request.by: the smaller of the two (no number when
// either is none, which counts nothing, as no time point is <= it).
double boundOf(double timePoint, const ExactRequest& request) {
    if (!request.by) {
        return timePoint;
    }
    const double by = *request.by;
    if (std::isnan(timePoint) || std::isnan(by)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return std::min(timePoint, by);
}

// The names of the events, as "A", "A and B" or "A, B and C".
void writeNames(const TemporalInstance& instance, const std::vector<EventId>& events, std::ostream& out) {
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (i > 0) {
            out << (i + 1 == events.size() ? " and " : ", ");
        }
        if (instance.hasEvent(events[i])) {
            out << instance.event(events[i]).name;
        }
    }
}

// The most events whose intervals (of more than one point) all cover one segment.
std::uint64_t mostOpenAtOnce(const detail::ExactModel& model) {
    std::vector<std::pair<double, int>> changes;
    for (const detail::ExactEvent& event : model.events) {
        if (event.low < event.high) {
            changes.emplace_back(event.low, 1);
            changes.emplace_back(event.high, -1);
        }
    }
    // At one time point the ends come first: an interval that ends where another begins
    // shares no segment with it.
    std::sort(changes.begin(), changes.end());
    std::int64_t open = 0;
    std::int64_t most = 0;
    for (const auto& change : changes) {
        open += change.second;
        most = std::max(most, open);
    }
    return static_cast<std::uint64_t>(most);
}

// Why the sweep cannot take the bounds' decimals as written: each bound is held as a whole
// number of the finest decimal any bound has, and each (less the smallest) as an exact double.
void writeNotExact(const TemporalInstance& instance, const NotRunnable& notRunnable, std::ostream& out) {
    const std::size_t named = std::min(notRunnable.events.size(), notRunnable.bounds.size());
    for (std::size_t i = 0; i < named; ++i) {
        out << (i == 0 ? (named == 1 ? "bound " : "bounds ") : " and ") << shortestText(notRunnable.bounds[i])
            << " of event ";
        writeNames(instance, {notRunnable.events[i]}, out);
    }
    const std::string step = notRunnable.decimals == 0 ? "1" : "1e-" + std::to_string(notRunnable.decimals);
    if (named == 2) {
        out << " lie more than 2^53 steps of " << step << " apart";
    } else if (notRunnable.decimals > 18) {
        out << " has " << notRunnable.decimals << " decimals, more than 18";
    } else {
        out << " is more than 2^100 steps of " << step << " from 0";
    }
    out << ", more than a double holds exactly: the sweep would compute with their rounding, which its error"
           " bound does not cover";
}

}  // namespace

ExactCurve exactGoalCurve(const TemporalInstance& instance, const std::vector<double>& timePoints,
                          const ExactRequest& request) {
    const auto started = std::chrono::steady_clock::now();
    ExactCurve curve;
    curve.work.threads = resolveThreads(request.threads);
    detail::ExactModel model = detail::makeExactModel(instance, request.property);
    curve.notRunnable = detail::findNotRunnable(model);
    if (curve.notRunnable) {
        curve.status = ExactStatus::not_runnable;
        return curve;
    }
    const detail::SweepAxis axis = detail::SweepAxis::of(model);
    if (axis.refused) {
        curve.notRunnable = axis.refused;
        curve.status = ExactStatus::not_runnable;
        return curve;
    }

    std::vector<double> bounds;
    bounds.reserve(timePoints.size());
    std::vector<double> recordedTimes;
    double stopTime = -INFINITE;
    for (const double timePoint : timePoints) {
        const double bound = axis.toAxis(boundOf(timePoint, request));
        bounds.push_back(bound);
        if (std::isfinite(bound)) {
            recordedTimes.push_back(bound);
        }
        if (bound == bound) {
            stopTime = std::max(stopTime, bound);
        }
    }

    detail::SweepOutcome outcome;
    if (stopTime > -INFINITE) {
        detail::SweepSettings settings;
        // A level's states are numbered in 32 bits.
        settings.maxStates = std::min<std::uint64_t>(request.maxStates, 0xFFFFFFFFull);
        if (request.onProgress) {
            settings.onProgress = [&axis, &request](const ExactProgress& progress) {
                ExactProgress onTheTimeAxis = progress;
                onTheTimeAxis.timeReached = axis.fromAxis(progress.timeReached);
                request.onProgress(onTheTimeAxis);
            };
        }
        settings.progressInterval = request.progressInterval;
        settings.threads = curve.work.threads;
        settings.stopTime = stopTime;
        settings.stop = request.stop;
        outcome = detail::runSweep(model, detail::makeBoundaries(model, recordedTimes), settings);
        curve.work = outcome.work;
        curve.work.timeReached = axis.fromAxis(outcome.work.timeReached);
    }
    curve.work.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (outcome.limitReached || outcome.stopped) {
        curve.status = outcome.stopped ? ExactStatus::stopped : ExactStatus::limit_reached;
        return curve;
    }

    curve.points.reserve(timePoints.size());
    for (std::size_t i = 0; i < timePoints.size(); ++i) {
        const double bound = bounds[i];
        ExactCurvePoint point{timePoints[i], 0.0, 0.0};
        if (bound == INFINITE) {
            point.probability = outcome.reached.probability;
            point.errorBound = outcome.reached.errorBound;
        } else if (std::isfinite(bound)) {
            // Every finite bound is a recorded boundary the sweep reached.
            const auto found = std::lower_bound(outcome.recordedTimes.begin(), outcome.recordedTimes.end(), bound);
            const auto index = static_cast<std::size_t>(found - outcome.recordedTimes.begin());
            point.probability = outcome.recorded[index].probability;
            point.errorBound = outcome.recorded[index].errorBound;
        }
        curve.points.push_back(point);
    }
    return curve;
}

ExactResult exactGoalProbability(const TemporalInstance& instance, const ExactRequest& request) {
    const ExactCurve curve = exactGoalCurve(instance, {request.by.value_or(INFINITE)}, request);
    ExactResult result;
    result.status = curve.status;
    result.notRunnable = curve.notRunnable;
    result.work = curve.work;
    if (curve.status == ExactStatus::done) {
        result.probability = curve.points.front().probability;
        result.errorBound = curve.points.front().errorBound;
    }
    return result;
}

std::uint64_t defaultStateLimit(const TemporalInstance& instance) {
    // A state carries a key, a rounding count and up to one mass (a long double) more than the
    // events open at once; it is held twice while a level's parts are joined, beside the
    // runs of the level and the lists at the segment's bounds.
    const detail::ExactModel model = detail::makeExactModel(instance);
    const std::uint64_t coefficients = mostOpenAtOnce(model) + 1;
    const std::uint64_t bytesPerState =
        2 * (sizeof(std::uint64_t) + sizeof(std::uint32_t) + coefficients * sizeof(long double)) + 32;
    return std::max<std::uint64_t>(1, probeAvailableMemory() / 2 / bytesPerState);
}

void writeNotRunnable(const TemporalInstance& instance, const NotRunnable& notRunnable, std::ostream& out) {
    out << "Probability not computed: ";
    if (notRunnable.reason == NotRunnableReason::shared_time_point && notRunnable.events.size() >= 2) {
        out << "event ";
        writeNames(instance, {notRunnable.events[1]}, out);
        out << " cannot get a time point of its own: ";
        writeNames(instance, notRunnable.events, out);
        out << (notRunnable.events.size() == 2 ? " both" : " all") << " occur exactly at " << notRunnable.timePoint;
    } else if (notRunnable.reason == NotRunnableReason::bounds_not_exact) {
        writeNotExact(instance, notRunnable, out);
    } else {
        out << (notRunnable.events.size() == 1 ? "event " : "events ");
        writeNames(instance, notRunnable.events, out);
        out << (notRunnable.events.size() == 1 ? " has an interval bound that is not a finite number"
                                               : " have interval bounds that are not finite numbers");
    }
    endLine(out);
}

}  // namespace tempora
