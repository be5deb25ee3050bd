#pragma once

// The exact probability that the goal is reached when every event occurs at a time point
// drawn uniformly from its interval, independently of the others: the limit of the random
// runs of estimateProbability as the granularity scale grows.
//
// The model. An event's interval is taken between its two numbers (a reversed interval as
// the simulation takes it); an interval of one point is that point. Events are played in time
// order from the initial state, each with the last rule whose pre-conditions hold. Two events
// meet at one time point with probability zero, unless both intervals are the same single
// point: then the instance cannot be run, as the simulation cannot give such events time
// points of their own. The goal is reached when it holds after some event (a goal that holds
// in the initial state counts only once it still holds after an event); with a time bound,
// when it first holds so at a time point <= the bound.
//
// The method. Cut the time axis at every bound into segments. Within a segment every event
// whose interval covers it has a constant density; given which of them fall in the segment
// their order is uniformly random; and where an event falls is independent of the others.
// So the chance that pending events i1, ..., ik occur in a segment of length l in that order
// and the others later is the product of l/R(ij)/j over the k steps times the product of
// (1 - l/R(i)) over those left, R the length left of an event's interval. The computation
// sweeps the segments in time order, carrying probability mass on states: the variables, and
// which of the events open across the segment (at most 47 at once) have occurred. Within a
// segment it adds the events one at a time, level by level (level m: the states where m of
// the open events have occurred), and a state carries one mass for every number k of the
// segment's events before it, kept times k! so that an event multiplies it by l/R alone. A
// state stops with its masses over k!, summed, times the product of (1 - l/R) over its
// pending events. Mass whose state satisfies the goal right after an event leaves the sweep,
// weighted by the chance that the events still pending did not fall in the segment before
// it. The work grows with the number of events open at once, not with the number of events.
//
// Accuracy. Every number the sweep computes is a sum of products of non-negative factors
// (the segment lengths and remaining lengths are differences of the instance's bounds, and
// the chance of not falling in a segment is computed as (end - b) / (end - a), never as
// 1 - p), so no cancellation occurs. The sweep carries each state's mass in long double
// (unit roundoff u = 2^-64 with x86's 80-bit format) together with a count n of the
// roundings along the longest chain of operations that built it (a sum adds one to the
// larger count of its terms, a product adds one to the sum of its factors' counts). By the
// standard bounds for such expressions (Higham, Accuracy and Stability of Numerical
// Algorithms, lemmas 3.1 and 3.3) the computed mass m' of a state lies within gamma(n) =
// n u / (1 - n u) of its exact mass m, relatively. The goal's mass is summed with compensation, which
// adds at most 5u relatively. errorBound is therefore (gamma(N) + 5u) * probability, rounded
// up, N the largest count of a term, plus the rounding of the result to double (half an
// ulp); it bounds the distance to the exact probability of the model on the bounds' decimals
// as written, since the sweep reads every bound on an axis where it and every length between
// two bounds is an exact double (SweepAxis). Bounds that no such axis holds are refused
// (bounds_not_exact), never rounded: moving a bound by its rounding can move the probability
// by more than any bound the sweep could state (a point event passing another's bound). On the models this tool is for,
// N stays in the thousands and errorBound below 1e-15 (the test checks 1e-12 against exact fractions); a model whose
// bound would pass 1e-12 needs more than 18 million roundings along one chain, and errorBound says so. (Where long
// double is no wider than double, u is 2^-53 and the bound grows to match.)
//
// Threads. A level is cut into parts that depend on its size alone; each part is computed
// apart, on any thread, and the parts are joined in order, so the result and every count are
// the same, bit for bit, for every thread count.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <ostream>
#include <vector>

#include "tempora/instance/Property.h"
#include "tempora/instance/TemporalInstance.h"

namespace tempora {

enum class ExactStatus {
    done,           // the probability (or the curve) is computed
    not_runnable,   // the instance cannot be run; notRunnable says why
    limit_reached,  // the sweep would have held more states than the limit allows
    stopped         // ExactRequest::stop was read true before the sweep ended
};

enum class NotRunnableReason {
    shared_time_point,  // events whose intervals are the same single point
    bound_not_finite,   // an interval bound that is no finite number
    bounds_not_exact    // bounds whose decimals the sweep cannot hold exactly (see SweepAxis)
};

// Why the instance cannot be run, and which events: for a shared time point, every event
// whose interval is that point, in the instance's order (the second is the one that the
// simulation cannot give a time point of its own); for bounds, every event with one; for
// bounds not exact, the event of the bound with too many decimals, or of the smallest bound and
// of the largest, with those bounds.
struct NotRunnable {
    NotRunnableReason reason = NotRunnableReason::shared_time_point;
    std::vector<EventId> events;
    double timePoint = 0.0;      // the shared time point
    std::vector<double> bounds;  // bounds not exact: the bound of each of `events`
    int decimals = 0;            // bounds not exact: the most decimals of any bound
};

// What a running sweep tells its progress callback.
struct ExactProgress {
    std::uint64_t carriedStates = 0;  // the states expanded so far
    std::uint64_t statesHeld = 0;     // held at once now
    double seconds = 0.0;             // since the computation began
    double statesPerSecond = 0.0;
    double timeReached = 0.0;       // the start of the segment the sweep is in
    double probabilitySoFar = 0.0;  // the mass that reached the goal so far: a lower bound
};

inline constexpr std::uint64_t NO_STATE_LIMIT = std::numeric_limits<std::uint64_t>::max();

struct ExactRequest {
    // What a run is asked: reaching one of its goals before meeting any of its avoided
    // conditions (Property.h). None: the instance's goal, nothing avoided. The mass of a run
    // that meets an avoided condition first leaves the sweep uncounted, as the goal's mass
    // leaves it counted, so the accuracy stated below holds alike.
    std::optional<Property> property{};
    // The goal counts only when it first holds at a time point <= by.
    std::optional<double> by;
    // The most states held at once: those of the level being expanded and of the next one,
    // and those at the segment's start and end; never more than 2^32 - 1. A sweep that would
    // hold more stops with limit_reached; so does one that meets more than 47 events open at
    // once (which needs more than 2^47 states).
    std::uint64_t maxStates = NO_STATE_LIMIT;
    // Called from the calling thread about once per progressInterval while the sweep runs
    // (checked after every level, so a short sweep never calls it).
    std::function<void(const ExactProgress&)> onProgress;
    std::chrono::steady_clock::duration progressInterval = std::chrono::seconds(1);
    // The threads to use; 0 for one a core. The result does not depend on it.
    unsigned threads = 1;
    // When set, the sweep reads it at least every tenth of a second and ends with
    // ExactStatus::stopped once it reads true (no probability then).
    const std::atomic<bool>* stop = nullptr;
};

// How much work a sweep took. A state is expanded once in every segment it is carried
// through, with its masses, one for every number of the segment's events that can come
// before it.
struct ExactWork {
    std::uint64_t carriedStates = 0;  // states expanded, over every level of every segment
    std::uint64_t carriedMasses = 0;  // the masses they carried
    std::uint64_t peakStates = 0;     // the most held at once; at the limit, the limit
    double seconds = 0.0;
    unsigned threads = 1;      // the threads used, 0 resolved to one a core
    double timeReached = 0.0;  // the last bound the sweep got past (at a limit: where it stopped)
};

struct ExactResult {
    ExactStatus status = ExactStatus::done;
    double probability = 0.0;  // with done: the probability, rounded to the nearest double
    double errorBound = 0.0;   // |probability - the exact probability| <= errorBound
    std::optional<NotRunnable> notRunnable;
    ExactWork work;
};

// The exact probability that the goal is reached (by request.by when set).
ExactResult exactGoalProbability(const TemporalInstance& instance, const ExactRequest& request);

struct ExactCurvePoint {
    double timePoint = 0.0;
    double probability = 0.0;  // that the goal has been reached at a time point <= timePoint
    double errorBound = 0.0;
};

// The curve is piecewise polynomial in t; its points are exact at every t, not at a grid.
struct ExactCurve {
    ExactStatus status = ExactStatus::done;
    std::vector<ExactCurvePoint> points;  // with done: one for every time point asked, in that order
    std::optional<NotRunnable> notRunnable;
    ExactWork work;
};

// The probability that the goal has been reached by each of `timePoints`, with one sweep cut
// at all of them: every point's probability is exactGoalProbability's with `by` set to it
// (with request.by also set, to the smaller of the two). A time point that is no number, or
// -infinity, gives 0; +infinity gives the probability without a bound. Unlike the curve of
// random runs (estimateGoalCurve), a goal that holds in the initial state counts only from
// the first event after which it still holds, as a run's verdict counts it.
ExactCurve exactGoalCurve(const TemporalInstance& instance, const std::vector<double>& timePoints,
                          const ExactRequest& request);

// A state limit under which the sweep of this instance holds at most half of the available
// memory (probeAvailableMemory), so that it stops with limit_reached rather than exhausting
// it. A state's size grows with the events open at once.
std::uint64_t defaultStateLimit(const TemporalInstance& instance);

// One line saying why the instance cannot be run: for a shared time point, "Probability not
// computed: event B cannot get a time point of its own: A and B both occur exactly at 2".
void writeNotRunnable(const TemporalInstance& instance, const NotRunnable& notRunnable, std::ostream& out);

}  // namespace tempora
