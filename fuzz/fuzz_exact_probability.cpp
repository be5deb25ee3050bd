// Fuzz target: the exact probability (ExactProbability.h) of an arbitrary description, under
// a small state limit so that every input stays fast. The first byte picks a time bound, the
// rest is the description. A probability computed must lie in [0, 1] with a small error
// bound; a bound can only lower it; the curve, cut at the instance's bounds and at odd points,
// must rise with time, give 0 at -infinity and NaN, give the probability at +infinity and
// every point's probability by that point; an instance that cannot be run must name its
// events and say why on one line.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "tempora/exact/ExactProbability.h"
#include "tempora/instance/TemporalInstance.h"

namespace {

constexpr std::uint64_t STATE_LIMIT = 2048;
constexpr std::size_t MAX_EVENTS = 24;
constexpr double INFINITE = std::numeric_limits<double>::infinity();

void fail(const char* what) {
    std::fprintf(stderr, "exact probability: %s\n", what);
    __builtin_trap();
}

// Two results of the exact model agree when their error bounds cover the distance (and a
// little more, for the sums that reach the same value by another order).
bool agree(double p, double pBound, double q, double qBound) { return std::fabs(p - q) <= pBound + qBound + 1e-12; }

void checkDone(const tempora::ExactResult& result) {
    if (!(result.probability >= 0.0 && result.probability <= 1.0 + result.errorBound) ||
        !(result.errorBound >= 0.0 && result.errorBound < 1e-9)) {
        fail("a probability outside [0, 1] or a large error bound");
    }
}

void checkNotRunnable(const tempora::TemporalInstance& instance, const std::optional<tempora::NotRunnable>& why) {
    if (!why || why->events.empty()) {
        fail("not runnable without its events");
    }
    for (const tempora::EventId event : why->events) {
        if (event.index() >= instance.vectOfEvents.size()) {
            fail("not runnable, naming an event the instance does not have");
        }
    }
    std::ostringstream line;
    tempora::writeNotRunnable(instance, *why, line);
    const std::string text = line.str();
    if (text.empty() || text.back() != '\n' || text.find('\n') != text.size() - 1) {
        fail("the reason is not one line");
    }
}

// The time points the curve is cut at: both bounds of every event, the time bound, points
// between and the odd ones, in a mixed order.
std::vector<double> curvePoints(const tempora::TemporalInstance& instance, double by) {
    std::vector<double> points{by, INFINITE, -INFINITE, std::nan(""), 0.0};
    for (const tempora::Event& event : instance.vectOfEvents) {
        points.push_back(event.latestTimePoint);
        points.push_back(event.earliestTimePoint);
        points.push_back(event.earliestTimePoint + (event.latestTimePoint - event.earliestTimePoint) / 3.0);
    }
    return points;
}

void checkCurve(const tempora::TemporalInstance& instance, const tempora::ExactResult& whole,
                const tempora::ExactResult& bounded, double by, const tempora::ExactRequest& request) {
    const std::vector<double> points = curvePoints(instance, by);
    const tempora::ExactCurve curve = tempora::exactGoalCurve(instance, points, request);
    if (curve.status == tempora::ExactStatus::not_runnable) {
        checkNotRunnable(instance, curve.notRunnable);
    }
    if (curve.status != tempora::ExactStatus::done) {
        return;
    }
    if (curve.points.size() != points.size()) {
        fail("the curve has not one point for every time point asked");
    }
    for (std::size_t i = 0; i < points.size(); ++i) {
        const tempora::ExactCurvePoint& point = curve.points[i];
        if (!(point.timePoint == points[i] || (std::isnan(point.timePoint) && std::isnan(points[i])))) {
            fail("a curve point at another time point than asked");
        }
        if (!(point.probability >= 0.0 && point.probability <= 1.0 + point.errorBound)) {
            fail("a curve point outside [0, 1]");
        }
        if ((std::isnan(points[i]) || points[i] == -INFINITE) && point.probability != 0.0) {
            fail("a curve point at NaN or -infinity is not 0");
        }
        for (std::size_t j = 0; j < points.size(); ++j) {
            const tempora::ExactCurvePoint& other = curve.points[j];
            if (points[i] < points[j] &&
                point.probability > other.probability + point.errorBound + other.errorBound + 1e-12) {
                fail("the curve falls");
            }
        }
    }
    if (whole.status == tempora::ExactStatus::done &&
        !agree(curve.points[1].probability, curve.points[1].errorBound, whole.probability, whole.errorBound)) {
        fail("the curve at +infinity is not the probability");
    }
    if (bounded.status == tempora::ExactStatus::done &&
        !agree(curve.points[0].probability, curve.points[0].errorBound, bounded.probability, bounded.errorBound)) {
        fail("the curve at the bound is not the probability by the bound");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const double by = static_cast<double>(data[0] % 64) / 4.0 - 2.0;
    const std::string description(reinterpret_cast<const char*>(data + 1), size - 1);
    tempora::TemporalInstance instance;
    if (!instance.load(tempora::LoadSource::text(description)).loaded || instance.vectOfEvents.size() > MAX_EVENTS) {
        return 0;
    }

    tempora::ExactRequest request;
    request.maxStates = STATE_LIMIT;
    const tempora::ExactResult whole = tempora::exactGoalProbability(instance, request);
    tempora::ExactRequest boundedRequest = request;
    boundedRequest.by = by;
    const tempora::ExactResult bounded = tempora::exactGoalProbability(instance, boundedRequest);
    if (whole.status == tempora::ExactStatus::not_runnable) {
        checkNotRunnable(instance, whole.notRunnable);
    }
    if ((whole.status == tempora::ExactStatus::not_runnable) !=
        (bounded.status == tempora::ExactStatus::not_runnable)) {
        fail("a time bound changes whether the instance can be run");
    }
    if (whole.status == tempora::ExactStatus::done) {
        checkDone(whole);
    }
    if (bounded.status == tempora::ExactStatus::done) {
        checkDone(bounded);
        if (whole.status == tempora::ExactStatus::done &&
            bounded.probability > whole.probability + whole.errorBound + bounded.errorBound + 1e-12) {
            fail("a time bound raises the probability");
        }
    }
    if (std::max(whole.work.peakStates, bounded.work.peakStates) > STATE_LIMIT) {
        fail("more states held than the limit");
    }
    checkCurve(instance, whole, bounded, by, request);
    return 0;
}
