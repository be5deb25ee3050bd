#include "TimedLayers.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <numeric>
#include <vector>

#include "SearchFrame.h"
#include "SortAndMerge.h"
#include "StepTouches.h"

namespace tempora::planner_detail {

namespace {

// Successors are sorted and merged once they are this many, or twice what the last merge left.
constexpr std::size_t MIN_COMPACTION = std::size_t{1} << 16;
// Chains whose passing over one bit mask holds.
constexpr std::size_t MAX_CHAINS = 64;

// What the expansion reads of a chain: its progress field and where its steps begin.
struct ChainInfo {
    std::uint64_t mask;
    std::uint64_t stride;  // one more event
    std::uint32_t shift;
    std::uint32_t offset;  // into PackedPlan::steps
};

// What the expansion reads of a chain step.
struct StepInfo {
    StepBounds bounds;
    double latest = 0.0;
    std::uint32_t firstRule = 0;
    std::uint32_t numOfRules = 0;
    std::uint32_t chain = 0;
    std::uint32_t priority = 0;  // events only
    Touches touches;
    // Events only, as the step that reached a node: the other chains whose every event, as
    // the next event there, is passed over, and those where it depends on the event.
    std::uint64_t passAlways = 0;
    std::uint64_t passSometimes = 0;
};

class TimedLayers {
public:
    TimedLayers(const PackedPlan& plan, const TimedPlan& timed, SearchFrame& frame)
        : plan_(plan), timed_(timed), limits_(frame.limits()), frame_(frame) {}

    TimedLayersResult run() {
        TimedLayersResult result;
        if (!prepare()) {
            return result;
        }
        result.outcome = explore();
        result.nodesStored = stored_;
        result.expansions = expansions_;
        return result;
    }

private:
    // The fields of an entry and the steps' data; false when an entry does not fit a word.
    bool prepare() {
        const std::size_t numOfChains = plan_.chains.size();
        if (plan_.layout.identityWords != 1 || numOfChains > MAX_CHAINS) {
            return false;
        }
        identity_ = plan_.layout.identityMask[0];
        const auto keyBits = static_cast<unsigned>(std::bit_width(identity_));
        std::size_t numOfEvents = 0;
        for (const EventChain& chain : plan_.chains) {
            numOfEvents += chain.size();
        }
        const auto tagBits = static_cast<unsigned>(std::bit_width(numOfEvents));
        const auto arrivalBits = static_cast<unsigned>(std::bit_width(timed_.largestTime));
        if (keyBits + tagBits + arrivalBits > 64) {
            return false;
        }
        tagShift_ = keyBits;
        tagMask_ = (std::uint64_t{1} << tagBits) - 1;
        arrivalShift_ = keyBits + tagBits;
        steps_.resize(plan_.steps.size());
        std::vector<std::uint32_t> events;  // the steps that are events, by priority below
        for (std::size_t c = 0; c < numOfChains; ++c) {
            const Field& field = plan_.layout.progress[c];
            chains_.push_back(
                ChainInfo{field.mask, std::uint64_t{1} << field.shift, field.shift, plan_.chainOffset[c]});
            for (std::size_t p = 0; p <= plan_.chains[c].size(); ++p) {
                const std::uint32_t at = plan_.chainOffset[c] + static_cast<std::uint32_t>(p);
                const ChainStep& step = plan_.steps[at];
                StepInfo& info = steps_[at];
                info.bounds = timed_.bounds[at];
                info.latest = step.latest;
                info.firstRule = step.firstRule;
                info.numOfRules = step.numOfRules;
                info.chain = static_cast<std::uint32_t>(c);
                for (std::uint32_t r = 0; r < step.numOfRules; ++r) {
                    info.touches.add(plan_.rules[step.firstRule + r]);
                }
                if (!info.bounds.end) {
                    events.push_back(at);
                }
            }
        }
        // Stable: of events with the same start and end, the lower chain first.
        std::stable_sort(events.begin(), events.end(), [this](std::uint32_t x, std::uint32_t y) {
            const StepInfo& a = steps_[x];
            const StepInfo& b = steps_[y];
            return a.bounds.startRank != b.bounds.startRank ? a.bounds.startRank < b.bounds.startRank
                                                            : a.latest < b.latest;
        });
        stepOfTag_.assign(events.size() + 1, 0);
        for (std::size_t k = 0; k < events.size(); ++k) {
            steps_[events[k]].priority = static_cast<std::uint32_t>(k);
            stepOfTag_[k + 1] = events[k];
        }
        for (const std::uint32_t a : events) {
            StepInfo& info = steps_[a];
            for (std::size_t d = 0; d < numOfChains; ++d) {
                if (d == info.chain) {
                    continue;
                }
                bool all = true;
                bool some = false;
                for (std::size_t p = 0; p < plan_.chains[d].size(); ++p) {
                    const bool swaps = swapsBefore(steps_[plan_.chainOffset[d] + p], info);
                    all = all && swaps;
                    some = some || swaps;
                }
                info.passAlways |= static_cast<std::uint64_t>(all) << d;
                info.passSometimes |= static_cast<std::uint64_t>(some && !all) << d;
            }
        }
        stepAt_.resize(numOfChains);
        return true;
    }

    // Whether y, reached by event a, need not take event b of another chain (TimedLayers.h).
    static bool swapsBefore(const StepInfo& b, const StepInfo& a) {
        return b.priority < a.priority && b.latest <= a.latest && b.touches.commutesWith(a.touches);
    }

    TimedLayersOutcome explore() {
        stored_ = 1;
        if (limits_.maxStoredNodes < 1) {
            stored_ = 0;
            return TimedLayersOutcome::limit_reached;
        }
        current_.push_back(entryOf(startKey(), 0, TimeCode::NOT_STARTED));
        std::size_t compactAt = MIN_COMPACTION;
        std::uint64_t storedBefore = 1;
        while (!current_.empty()) {
            for (const std::uint64_t entry : current_) {
                ++expansions_;
                if (expand(entry)) {
                    return TimedLayersOutcome::goal_reached;
                }
                if (children_.size() >= compactAt) {
                    if (!compact(storedBefore)) {
                        return TimedLayersOutcome::limit_reached;
                    }
                    compactAt = std::max(children_.size() * 2, MIN_COMPACTION);
                }
                if ((expansions_ & (LOOK_EXPANSIONS - 1)) == 0 && look()) {
                    return TimedLayersOutcome::stopped;
                }
            }
            if (!compact(storedBefore)) {
                return TimedLayersOutcome::limit_reached;
            }
            storedBefore = stored_;
            // The next layer is expected to grow as this one did.
            const double growth =
                static_cast<double>(children_.size()) / static_cast<double>(std::max<std::size_t>(current_.size(), 1));
            current_.swap(children_);
            children_.clear();
            const auto expected =
                static_cast<std::size_t>(static_cast<double>(current_.size()) * std::min(growth, 64.0));
            children_.reserve(expected + expected / 4);
            compactAt = std::max(expected * 2, MIN_COMPACTION);
        }
        return TimedLayersOutcome::not_found;
    }

    std::uint64_t startKey() const {
        std::uint64_t key = 0;
        plan_.layout.state.put(&key, plan_.initialState);
        return key;
    }

    std::uint64_t entryOf(std::uint64_t key, std::uint64_t tag, std::uint64_t arrival) const {
        return key | (tag << tagShift_) | ((timed_.largestTime - arrival) << arrivalShift_);
    }

    // Merges the successors so far; false when the nodes are more than the limit.
    bool compact(std::uint64_t storedBefore) {
        sortAndMerge(children_, scratch_, identity_);
        if (storedBefore + children_.size() > limits_.maxStoredNodes) {
            stored_ = limits_.maxStoredNodes;
            return false;
        }
        stored_ = storedBefore + children_.size();
        return true;
    }

    // The chains whose next event y need not take: y was reached by its tag step a, and the
    // event swaps with a before it (see TimedLayers.h). Finished chains may be among them.
    std::uint64_t passedOver(std::uint64_t tag) const {
        if (tag == 0) {
            return 0;
        }
        const StepInfo& a = steps_[stepOfTag_[tag]];
        std::uint64_t bits = a.passAlways;
        for (std::uint64_t rest = a.passSometimes; rest != 0; rest &= rest - 1) {
            const auto d = static_cast<std::size_t>(std::countr_zero(rest));
            const StepInfo& b = steps_[stepAt_[d]];
            bits |= static_cast<std::uint64_t>(!b.bounds.end && swapsBefore(b, a)) << d;
        }
        return bits;
    }

    // Adds the successors of a node to children_; true when the goal holds in one.
    bool expand(std::uint64_t entry) {
        const std::uint64_t node = entry & identity_;
        const std::uint64_t tag = (entry >> tagShift_) & tagMask_;
        const TimeCode::Point from = timed_.times.point(timed_.largestTime - (entry >> arrivalShift_));
        const auto state = static_cast<std::uint16_t>(node & STATE_BITS);
        const std::size_t numOfChains = chains_.size();
        // The two smallest ends among the chains' next events, as rank counts, and the
        // unfinished chains.
        TimedEnds ends{timed_.never, timed_.never, numOfChains};
        std::uint64_t unfinished = 0;
        for (std::size_t c = 0; c < numOfChains; ++c) {
            const ChainInfo& chain = chains_[c];
            const auto at = chain.offset + static_cast<std::uint32_t>((node >> chain.shift) & chain.mask);
            stepAt_[c] = at;
            const StepBounds& bounds = steps_[at].bounds;
            unfinished |= static_cast<std::uint64_t>(!bounds.end) << c;
            ends.offer(bounds.endsAbove, c);
        }
        bool goal = false;
        for (std::uint64_t taken = unfinished & ~passedOver(tag); taken != 0; taken &= taken - 1) {
            const auto c = static_cast<std::size_t>(std::countr_zero(taken));
            const std::uint32_t at = stepAt_[c];
            const StepInfo& step = steps_[at];
            TimedMove move;
            if (!timedMove(timed_.times, from, ends, c, step.bounds, steps_[at + 1].bounds.endsAbove,
                           plan_.rules.data() + step.firstRule, step.numOfRules, state, move)) {
                continue;
            }
            const std::uint16_t next = move.state;
            goal = goal || plan_.goalHolds(next);
            const std::uint64_t key = ((node + chains_[c].stride) & ~STATE_BITS) | next;
            children_.push_back(entryOf(key, step.priority + 1, move.time));
        }
        return goal;
    }

    // A look at the frame; true when the search must stop.
    bool look() { return frame_.look(stored_); }

    const PackedPlan& plan_;
    const TimedPlan& timed_;
    const SearchLimits& limits_;
    SearchFrame& frame_;
    std::uint64_t identity_ = 0;
    unsigned tagShift_ = 0;
    std::uint64_t tagMask_ = 0;
    unsigned arrivalShift_ = 0;
    std::vector<StepInfo> steps_;           // one per entry of PackedPlan::steps
    std::vector<std::uint32_t> stepOfTag_;  // tag (priority + 1) -> the entry of its step
    std::vector<ChainInfo> chains_;
    std::vector<std::uint32_t> stepAt_;    // per chain: its next step at the node expanded
    std::vector<std::uint64_t> current_;   // the layer being expanded
    std::vector<std::uint64_t> children_;  // its successors, merged now and then
    std::vector<std::uint64_t> scratch_;   // the other half of the sort
    std::uint64_t stored_ = 0;
    std::uint64_t expansions_ = 0;
};

}  // namespace

TimedLayersResult exploreTimedLayers(const PackedPlan& plan, const TimedPlan& timed, SearchFrame& frame) {
    return TimedLayers(plan, timed, frame).run();
}

}  // namespace tempora::planner_detail
