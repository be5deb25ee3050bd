/*
 * Flattens an instance into contiguous arrays of steps and rules, then decides which bits of a
 * node hold the state and each chain's progress. makePackedPlan must run first: the shift
 * functions read its layout, and the NodeChains constructor combines the plan with one of those
 * shift lists. The constructor sorts every chain position ahead of the search into those that may
 * advance freely and those that depend on the other chains, so that advancingBits can mostly test
 * bits.
 */
#include "PackedPlan.h"

#include <algorithm>
#include <limits>

namespace tempora::planner_detail {

namespace {

// The width needed for values from 0 to largestValue: 5 gives 3 bits, and 0 gives none.
unsigned bitsFor(std::uint64_t largestValue) { return static_cast<unsigned>(std::bit_width(largestValue)); }

}  // namespace

PackedPlan makePackedPlan(const TemporalInstance& instance) {
    PackedPlan plan;
    buildEventChains(instance, plan.chains);

    // The rules are laid out in the order of the steps that try them.
    const std::vector<Event>& events = instance.vectOfEvents;
    constexpr double never = std::numeric_limits<double>::infinity();
    std::size_t mostRules = 0;
    plan.chainOffset.reserve(plan.chains.size());
    plan.steps.reserve(events.size() + plan.chains.size());
    for (const EventChain& chain : plan.chains) {
        plan.chainOffset.push_back(static_cast<std::uint32_t>(plan.steps.size()));
        for (const EventId id : chain) {
            const std::uint32_t eventId = id.value();
            const Event& event = events[eventId];
            // The cap keeps a rule number below 65536, so the trace field for it takes at most 16
            // bits.
            const std::size_t tried = std::min(event.vectOfCausalRules.size(), MAX_RULES_PER_STEP);
            mostRules = std::max(mostRules, tried);
            plan.steps.push_back(ChainStep{event.earliestTimePoint, event.latestTimePoint, eventId,
                                           static_cast<std::uint32_t>(plan.rules.size()),
                                           static_cast<std::uint32_t>(tried), 0, 0});
            for (std::size_t r = 0; r < tried; ++r) {
                const RuleMasks masks = RuleMasks::of(event.vectOfCausalRules[r]);
                plan.changeable = static_cast<std::uint16_t>(plan.changeable | masks.postPositive | masks.postNegative);
                plan.rules.push_back(masks);
            }
        }
        // Progress equal to the chain's length indexes this entry; having no rules, it never
        // advances.
        plan.steps.push_back(ChainStep{never, never, 0, 0, 0, 0, 0});
    }
    // The ranks of the ends: +infinity, the end past every chain, takes a rank of its own
    // above every other.
    // An end that is no number (an instance the searches refuse) ranks as +infinity.
    const auto number = [](double value) { return value != value ? never : value; };
    std::vector<double> ends;
    for (const ChainStep& step : plan.steps) {
        ends.push_back(number(step.earliest));
        ends.push_back(number(step.latest));
    }
    // Sorting comes first because unique drops only adjacent duplicates and lower_bound needs
    // order. Ends 1, 3, 3, 5 become ranks 0, 1, 1, 2: equal times share a rank, so a strict
    // comparison of ranks agrees with one of times.
    std::sort(ends.begin(), ends.end());
    ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
    const auto rankOf = [&ends, &number](double value) {
        return static_cast<std::uint32_t>(std::lower_bound(ends.begin(), ends.end(), number(value)) - ends.begin());
    };
    for (ChainStep& step : plan.steps) {
        step.earliestRank = rankOf(step.earliest);
        step.latestRank = rankOf(step.latest);
    }
    double latestBegin = -never;
    double earliestEnd = never;
    for (const Event& event : events) {
        latestBegin = std::max(latestBegin, event.earliestTimePoint);
        earliestEnd = std::min(earliestEnd, event.latestTimePoint);
    }
    // The comparison is strict: events 0 to 5 and 3 to 8 leave the chains free (3 < 5), but a
    // start at 5 would not.
    plan.everyChainFree = events.empty() || latestBegin < earliestEnd;

    plan.initialState = stateBits(instance.initialState.stateBitset);
    plan.goalPositive = stateBits(instance.goal.positiveVarBitset);
    plan.goalNegative = stateBits(instance.goal.negativeVarBitset);

    KeyLayout& layout = plan.layout;
    FieldPlacer placer;
    layout.state = placer.place(16);
    for (const EventChain& chain : plan.chains) {
        // Progress runs from 0 to the length inclusive, hence the width of the length itself.
        // Chains of 1, 3 and 5 events take 1, 2 and 3 bits, at shifts 16, 17 and 19.
        layout.progress.push_back(placer.place(bitsFor(chain.size())));
    }
    // Read before the trace fields are placed, which may open a further word.
    layout.identityWords = placer.wordsUsed();
    layout.afterIdentity = placer;
    layout.traceChain = placer.place(plan.chains.empty() ? 0 : bitsFor(plan.chains.size() - 1));
    layout.traceRule = placer.place(mostRules == 0 ? 0 : bitsFor(mostRules - 1));
    layout.traceParent = placer.place(static_cast<unsigned>(std::popcount(plan.changeable)));
    layout.words = placer.wordsUsed();
    // A word holding only trace bits keeps a zero mask, so it plays no part in comparing keys.
    layout.identityMask.assign(layout.words, 0);
    layout.identityMask[layout.state.word] |= layout.state.mask << layout.state.shift;
    for (const Field& field : layout.progress) {
        layout.identityMask[field.word] |= field.mask << field.shift;
    }
    return plan;
}

// Drops each field's word number, so the shifts tell fields apart only while all of them lie in
// word 0.
std::vector<std::uint32_t> planShifts(const PackedPlan& plan) {
    std::vector<std::uint32_t> shifts;
    for (const Field& field : plan.layout.progress) {
        shifts.push_back(field.shift);
    }
    return shifts;
}

// Closes the gaps the plan leaves at word ends. With eight 6-bit fields, the eighth would end at
// bit 64 and so starts word 1 in the plan; here it follows at shift 58.
std::vector<std::uint32_t> packedShifts(const PackedPlan& plan) {
    std::vector<std::uint32_t> shifts;
    std::uint32_t at = 16;
    for (const Field& field : plan.layout.progress) {
        shifts.push_back(at);
        at += static_cast<std::uint32_t>(std::popcount(field.mask));
    }
    return shifts;
}

unsigned packedBits(const PackedPlan& plan) {
    unsigned bits = 16;
    for (const Field& field : plan.layout.progress) {
        bits += static_cast<unsigned>(std::popcount(field.mask));
    }
    return bits;
}

// Keeps pointers into the plan's steps and rules, so the plan must outlive this object with both
// vectors unchanged.
template <class Word>
NodeChains<Word>::NodeChains(const PackedPlan& plan, const std::vector<std::uint32_t>& shifts)
    : rules_(plan.rules.data()), everyChainFree_(plan.everyChainFree) {
    chains_.reserve(plan.chains.size());
    for (std::size_t c = 0; c < plan.chains.size(); ++c) {
        const Field& field = plan.layout.progress[c];
        chains_.push_back(ChainView<Word>{plan.steps.data() + plan.chainOffset[c], Word{1} << shifts[c], field.mask,
                                          static_cast<std::uint64_t>(c) << plan.layout.traceChain.shift, shifts[c]});
    }

    const std::size_t count = plan.chains.size();
    masked_ = count <= 64;
    for (const EventChain& chain : plan.chains) {
        // Progress can equal the length, so a length of 63 is the largest for which shifting a
        // 64-bit mask by it stays defined.
        masked_ = masked_ && chain.size() < 64;
    }
    if (!masked_) {
        return;
    }
    // The smallest and second smallest end of a chain's first event.
    constexpr double never = std::numeric_limits<double>::infinity();
    TwoSmallest<double> ends{never, never, count};
    for (std::size_t c = 0; c < count; ++c) {
        ends.offer(plan.steps[plan.chainOffset[c]].latest, c);
    }
    for (std::size_t c = 0; c < count; ++c) {
        // A chain is not bounded by its own event. With first ends 4, 7 and 9, the first chain
        // gets bound 7 and the others 4.
        const double bound = c == ends.leastAt ? ends.second : ends.least;
        std::uint64_t free = 0;
        std::uint64_t bounded = 0;
        for (std::size_t p = 0; p < plan.chains[c].size(); ++p) {
            const ChainStep& step = plan.steps[plan.chainOffset[c] + p];
            // In neither mask, a position without rules never advances.
            if (step.numOfRules == 0) {
                continue;
            }
            if (everyChainFree_ || step.earliest < bound) {
                free |= std::uint64_t{1} << p;
            } else {
                bounded |= std::uint64_t{1} << p;
            }
        }
        const std::uint32_t shift = shifts[c];
        if (plan.chains[c].size() == 1) {
            singleFree_ |= free << c;
            singleBounded_ |= bounded << c;
            SingleRun* last = numOfRuns_ == 0 ? nullptr : &runs_[numOfRuns_ - 1];
            const std::uint64_t widthBits =
                last == nullptr ? 0 : static_cast<std::uint64_t>(std::popcount(last->width));
            // A run grows only if both the chain number and the field follow on, since one shift
            // maps its field bits to chain bits. Chains 2 and 3 at shifts 20 and 21 form a run of
            // width 0b11; chain 4 at shift 22 extends it to 0b111, while chain 5 would start
            // another.
            if (last != nullptr && last->firstChain + widthBits == c && last->shift + widthBits == shift) {
                last->width = (last->width << 1) | 1u;
            } else {
                runs_[numOfRuns_++] = SingleRun{shift, 1, c};
            }
        } else {
            longs_[numOfLongs_++] = LongChain{shift, plan.layout.progress[c].mask, free, bounded, c};
        }
    }
}

// The constructor is defined here rather than in the header, so other sources can link only these
// two instantiations.
template class NodeChains<std::uint64_t>;
template class NodeChains<Wide>;

}  // namespace tempora::planner_detail
