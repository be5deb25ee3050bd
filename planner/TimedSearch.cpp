// The timed search: the beginnings of runs, over the packed nodes of the depth-first search.
//
// A step is an event occurring with the rule a run applies there (the last whose
// pre-conditions hold, or none), so a node (state, progress of every chain) has one successor
// per chain that may advance. Every step leads one layer on (layer L: L events occurred), and
// the search goes layer by layer: when a layer is expanded, every path to its nodes is known,
// and each node holds the earliest time at which it can be reached. Of two paths to the same
// node, the earlier one can do everything the later one can (every later bound is an upper
// bound), so the earliest is all a node keeps.
//
// Times are exact (TimedPlan.h); the plan's time points are then stamped with
// minimalTimeStep, which is smaller than any gap between interval ends divided by the number
// of events, so that the stamps meet the same bounds.
//
// The search that keeps a path to every node runs only when one is needed: the space is
// first explored without paths (TimedLayers.h), far faster, and when that exploration finds
// every node without reaching the goal, its answer is the search's. When it reaches the goal
// or the node limit, the search below runs from the start, so that the plan and the point
// where the limit is met are its own.

#include "tempora/planner/TimedSearch.h"

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cstddef>
#include <limits>
#include <vector>

#include "AvailableMemory.h"
#include "NodeTable.h"
#include "PackedPlan.h"
#include "SearchFrame.h"
#include "TimedLayers.h"
#include "TimedPlan.h"
#include "tempora/plan/TimeStamps.h"
#include "tempora/plan/Validate.h"
#include "tempora/util/Output.h"

namespace tempora {

namespace {

using planner_detail::ChainStep;
using planner_detail::Field;
using planner_detail::makePackedPlan;
using planner_detail::makeTimedPlan;
using planner_detail::NodeTable;
using planner_detail::PackedPlan;
using planner_detail::SearchFrame;
using planner_detail::StepBounds;
using planner_detail::TimeCode;
using planner_detail::TimedEnds;
using planner_detail::TimedLayout;
using planner_detail::TimedMove;
using planner_detail::timedMove;
using planner_detail::TimedPlan;

// Successors looked up together: their slots are requested from memory before the first.
constexpr std::size_t BATCH = 32;

struct Found {
    SearchOutcome outcome = SearchOutcome::not_found;
    std::vector<std::uint64_t> goalKey;
};

template <std::size_t FixedWords>
class LayeredTimedSearch {
public:
    LayeredTimedSearch(const PackedPlan& plan, const TimedPlan& timed, const TimedSearchRequest& request,
                       SearchFrame& frame)
        : plan_(plan),
          property_(request.property ? &*request.property : nullptr),
          fastest_(request.fastest),
          limits_(frame.limits()),
          frame_(frame),
          times_(timed.times),
          never_(timed.never),
          bounds_(timed.bounds),
          layout_(timed.layout),
          table_(timed.layout.identityMask),
          words_(timed.layout.key.words),
          batchKeys_(BATCH * timed.layout.key.words) {}

    std::uint64_t nodesStored() const { return table().size(); }
    std::uint64_t expansions() const { return expansions_; }

    Found run() {
        Found found;
        if (property_ != nullptr && property_->verdict(plan_.initialState, false) == PropertyVerdict::failed) {
            found.outcome = SearchOutcome::not_found;
            return found;
        }
        std::vector<std::uint64_t> startKey(words_, 0);
        layout_.key.state.put(startKey.data(), plan_.initialState);
        if (limits_.maxStoredNodes < 1) {
            found.outcome = SearchOutcome::limit_reached;
            return found;
        }
        {
            const std::uint64_t h = table().hash(startKey.data());
            table().insert(table().find(startKey.data(), h), startKey.data(), h);
        }
        // A run tests the goal after every event, never in the initial state.
        current_ = startKey;
        while (!current_.empty()) {
            next_.clear();
            for (std::size_t at = 0; at < current_.size(); at += words_) {
                ++expansions_;
                if (expand(current_.data() + at, found)) {
                    return found;
                }
                if ((expansions_ & (planner_detail::LOOK_EXPANSIONS - 1)) == 0 && look()) {
                    found.outcome = SearchOutcome::stopped;
                    return found;
                }
            }
            if (fastest_) {
                settleGoals();
            }
            current_.swap(next_);
        }
        found.outcome = bestKey_.empty() ? SearchOutcome::not_found : SearchOutcome::found;
        found.goalKey = bestKey_;
        return found;
    }

    // The time code at which the node with this key is reached.
    std::uint64_t arrivalOf(const std::vector<std::uint64_t>& key) {
        const std::uint64_t h = table().hash(key.data());
        return layout_.arrival.get(table().find(key.data(), h).entry);
    }

    // The steps from the start to the node with this key, each its event's id.
    std::vector<std::uint32_t> eventsTo(std::vector<std::uint64_t> key) {
        std::vector<std::uint32_t> events;
        for (;;) {
            const std::uint64_t h = table().hash(key.data());
            const std::uint64_t* entry = table().find(key.data(), h).entry;
            if (layout_.arrival.get(entry) == TimeCode::NOT_STARTED) {
                break;
            }
            const auto c = static_cast<std::size_t>(layout_.key.traceChain.get(entry));
            const auto state = static_cast<std::uint16_t>(layout_.key.state.get(entry));
            const Field& field = layout_.key.progress[c];
            key[field.word] -= std::uint64_t{1} << field.shift;
            layout_.key.state.put(key.data(), plan_.unpackChangeable(layout_.key.traceParent.get(entry), state));
            events.push_back(plan_.steps[plan_.chainOffset[c] + field.get(key.data())].eventId);
        }
        std::reverse(events.begin(), events.end());
        return events;
    }

private:
    struct Successor {
        std::uint64_t hash;
        std::uint64_t time;
        std::uint16_t state;
        std::uint32_t chain;
    };

    NodeTable<FixedWords>& table() { return table_; }
    const NodeTable<FixedWords>& table() const { return table_; }

    // The successors of a node, entered in order of their chains; true when the search ends
    // with one of them (goal reached or node limit), `found` set.
    bool expand(const std::uint64_t* node, Found& found) {
        const std::size_t n = words_;
        const std::uint64_t h = table().hash(node);
        const std::uint64_t* entry = table().find(node, h).entry;
        const std::uint64_t arrival = layout_.arrival.get(entry);
        // Every step after it is later: nothing reached from here is reached earlier.
        if (fastest_ && !bestKey_.empty() && arrival >= bestTime_) {
            return false;
        }
        const TimeCode::Point from = times_.point(arrival);
        const auto state = static_cast<std::uint16_t>(layout_.key.state.get(node));
        const std::uint64_t parentBits = plan_.packChangeable(state);

        const std::size_t numOfChains = plan_.chains.size();
        stepAt_.resize(numOfChains);
        // The two smallest ends among the chains' next events, as rank counts.
        TimedEnds ends{never_, never_, numOfChains};
        for (std::size_t c = 0; c < numOfChains; ++c) {
            const std::uint32_t at =
                plan_.chainOffset[c] + static_cast<std::uint32_t>(layout_.key.progress[c].get(node));
            stepAt_[c] = at;
            ends.offer(bounds_[at].endsAbove, c);
        }

        std::size_t filled = 0;
        for (std::size_t c = 0; c < numOfChains; ++c) {
            const std::uint32_t at = stepAt_[c];
            if (bounds_[at].end) {
                continue;
            }
            const ChainStep& step = plan_.steps[at];
            TimedMove move;
            if (!timedMove(times_, from, ends, c, bounds_[at], bounds_[at + 1].endsAbove,
                           plan_.rules.data() + step.firstRule, step.numOfRules, state, move)) {
                continue;
            }
            const std::uint16_t next = move.state;
            std::uint64_t* key = batchKeys_.data() + filled * n;
            std::copy(node, node + n, key);
            const Field& field = layout_.key.progress[c];
            key[field.word] += std::uint64_t{1} << field.shift;
            layout_.key.state.put(key, next);
            Successor& successor = batch_[filled];
            successor.hash = table().hash(key);
            successor.time = move.time;
            successor.state = next;
            successor.chain = static_cast<std::uint32_t>(c);
            table().prefetch(successor.hash);
            if (++filled == BATCH) {
                if (enterBatch(filled, parentBits, found)) {
                    return true;
                }
                filled = 0;
            }
        }
        return filled != 0 && enterBatch(filled, parentBits, found);
    }

    bool enterBatch(std::size_t count, std::uint64_t parentBits, Found& found) {
        const std::size_t n = words_;
        for (std::size_t k = 0; k < count; ++k) {
            const Successor& successor = batch_[k];
            const std::uint64_t* key = batchKeys_.data() + k * n;
            const auto probe = table().find(key, successor.hash);
            if (probe.found) {
                // Reached before, in this layer: keep the earlier arrival and its step. The node
                // was tested for the goal when it was entered.
                if (successor.time < layout_.arrival.get(probe.entry)) {
                    writePayload(probe.entry, successor, parentBits);
                }
                continue;
            }
            PropertyVerdict verdict = PropertyVerdict::open;
            if (property_ == nullptr) {
                verdict = plan_.goalHolds(successor.state) ? PropertyVerdict::reached : PropertyVerdict::open;
            } else {
                verdict = property_->verdict(successor.state);
                if (verdict == PropertyVerdict::failed) {
                    continue;  // no plan goes through it
                }
            }
            if (table().size() >= limits_.maxStoredNodes) {
                found.outcome = SearchOutcome::limit_reached;
                return true;
            }
            writePayload(table().insert(probe, key, successor.hash), successor, parentBits);
            if (verdict != PropertyVerdict::reached) {
                next_.insert(next_.end(), key, key + n);
            } else if (fastest_) {
                // The run ends there; its arrival is known once the layer is complete.
                goals_.insert(goals_.end(), key, key + n);
            } else {
                next_.insert(next_.end(), key, key + n);
                found.outcome = SearchOutcome::found;
                found.goalKey.assign(key, key + n);
                return true;
            }
        }
        return false;
    }

    // The earliest of the goal nodes of the layer just reached, kept when it is earlier than
    // the best before it.
    void settleGoals() {
        std::vector<std::uint64_t> key(words_);
        for (std::size_t at = 0; at < goals_.size(); at += words_) {
            key.assign(goals_.begin() + static_cast<std::ptrdiff_t>(at),
                       goals_.begin() + static_cast<std::ptrdiff_t>(at + words_));
            const std::uint64_t time = arrivalOf(key);
            if (bestKey_.empty() || time < bestTime_) {
                bestKey_ = key;
                bestTime_ = time;
            }
        }
        goals_.clear();
    }

    void writePayload(std::uint64_t* entry, const Successor& successor, std::uint64_t parentBits) const {
        layout_.key.traceChain.put(entry, successor.chain);
        layout_.key.traceParent.put(entry, parentBits);
        layout_.arrival.put(entry, successor.time);
    }

    // A look at the frame; true when the search must stop.
    bool look() { return frame_.look(table().size()); }

    const PackedPlan& plan_;
    const Property* property_;  // none: the plan's goal, nothing avoided
    bool fastest_;
    const SearchLimits& limits_;
    SearchFrame& frame_;
    TimeCode times_;
    std::uint32_t never_;
    const std::vector<StepBounds>& bounds_;
    const TimedLayout& layout_;
    NodeTable<FixedWords> table_;
    std::size_t words_;
    std::vector<std::uint64_t> current_;  // the keys of the layer being expanded
    std::vector<std::uint64_t> next_;     // the keys of the layer it reaches
    std::uint64_t expansions_ = 0;
    std::vector<std::uint64_t> goals_;    // fastest: the keys of the goal nodes of the layer reached
    std::vector<std::uint64_t> bestKey_;  // fastest: the earliest goal node so far, if any
    std::uint64_t bestTime_ = 0;
    std::vector<std::uint32_t> stepAt_;
    std::array<Successor, BATCH> batch_{};
    std::vector<std::uint64_t> batchKeys_;
};

// The plan of a sequence of events: each step with the rule a run applies, at its earliest
// time point; false when numbers of double precision hold no such time points.
bool runPlan(const TemporalInstance& instance, const std::vector<std::uint32_t>& events, Plan& plan) {
    SystemState state = instance.initialState;
    for (const std::uint32_t id : events) {
        const Event& event = instance.event(EventId{id});
        const CausalRule* rule = lastApplicableRule(event, state);
        PlanStep step;
        step.event = EventId{id};
        step.rule = rule == nullptr ? NO_RULE_APPLIED : static_cast<std::size_t>(rule - event.vectOfCausalRules.data());
        step.name = event.name;
        plan.steps.push_back(std::move(step));
        state = playStep(EventId{id}, 0.0, rule, state).after;
    }
    return stampEarliestTimes(instance, plan);
}

// Whether the plan is a run's beginning. With a property the search has tested its goals on
// the states; the instance's own goal need not hold.
bool isRun(const TemporalInstance& instance, const Plan& plan, const TimedSearchRequest& request) {
    std::vector<Diagnostic> findings = validate(instance, plan, ValidationReading::run);
    if (request.property) {
        std::erase_if(findings, [](const Diagnostic& d) { return d.code == DiagnosticCode::goal_not_reached; });
    }
    return isValidPlan(findings);
}

template <std::size_t FixedWords>
void searchWith(const TemporalInstance& instance, const PackedPlan& plan, const TimedPlan& timed,
                const TimedSearchRequest& request, SearchFrame& frame, TimedSearchResult& result) {
    LayeredTimedSearch<FixedWords> search(plan, timed, request, frame);
    const Found found = search.run();
    result.outcome = found.outcome;
    result.nodesStored = search.nodesStored();
    result.expansions = search.expansions();
    // The time points stamped are numbers of double precision, where "just after" is at least
    // one unit of the last place: the plan must still be a run, every event whose interval
    // closes by a step's time point before it included.
    if (found.outcome == SearchOutcome::found &&
        (!runPlan(instance, search.eventsTo(found.goalKey), result.plan) || !isRun(instance, result.plan, request))) {
        result.outcome = SearchOutcome::limit_reached;
        result.plan = Plan{};
        result.timePointsTooClose = true;
    }
    if (result.outcome == SearchOutcome::found) {
        const std::uint64_t time = search.arrivalOf(found.goalKey);
        result.goalTime = TimedPoint{timed.starts[timed.times.rankOf(time)], timed.times.justAftersOf(time)};
    }
}

}  // namespace

TimedSearchResult searchTimedPlan(const TemporalInstance& instance, const SearchLimits& limits, std::ostream& out) {
    return searchTimedPlan(instance, limits, TimedSearchRequest{}, out);
}

TimedSearchResult searchTimedPlan(const TemporalInstance& instance, const SearchLimits& limits,
                                  const TimedSearchRequest& request, std::ostream& out) {
    SearchFrame frame(limits, std::chrono::steady_clock::now());
    TimedSearchResult result;
    if (!planner_detail::intervalsAllowSearch(instance, out, IntervalPoints::fixedTimes)) {
        result.outcome = SearchOutcome::inconsistent_intervals;
        return result;
    }
    const PackedPlan plan = makePackedPlan(instance);
    const TimedPlan timed = makeTimedPlan(instance, plan);
    // The exploration without paths knows the instance's goal alone.
    planner_detail::TimedLayersResult layers;
    layers.outcome = planner_detail::TimedLayersOutcome::too_wide;
    if (!request.property) {
        layers = planner_detail::exploreTimedLayers(plan, timed, frame);
    }
    if (layers.outcome == planner_detail::TimedLayersOutcome::not_found ||
        layers.outcome == planner_detail::TimedLayersOutcome::stopped) {
        result.outcome = layers.outcome == planner_detail::TimedLayersOutcome::stopped ? SearchOutcome::stopped
                                                                                       : SearchOutcome::not_found;
        result.nodesStored = layers.nodesStored;
        result.expansions = layers.expansions;
    } else {
        switch (timed.layout.key.words) {
            case 1:
                searchWith<1>(instance, plan, timed, request, frame, result);
                break;
            case 2:
                searchWith<2>(instance, plan, timed, request, frame, result);
                break;
            default:
                searchWith<0>(instance, plan, timed, request, frame, result);
                break;
        }
    }
    result.peakBytesHeld = frame.peakBytesHeld();
    result.seconds = frame.seconds();
    return result;
}

std::uint64_t defaultTimedNodeLimit(const TemporalInstance& instance) {
    // An entry of the visited set (at least 53% of its slots used after a growth, one shard of
    // 64 held twice while it grows) and the key in the list of its layer, two layers at once.
    const PackedPlan plan = makePackedPlan(instance);
    const std::uint64_t entryBytes = makeTimedPlan(instance, plan).layout.key.words * sizeof(std::uint64_t);
    const std::uint64_t bytesPerNode = entryBytes * 2 + entryBytes * 2;
    return std::max<std::uint64_t>(1, planner_detail::searchBudgetBytes() / bytesPerNode);
}

}  // namespace tempora
