#include "tempora/planner/TimedSearch.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <limits>
#include <optional>
#include <unordered_map>
#include <vector>

#include "AvailableMemory.h"
#include "tempora/plan/EventChains.h"
#include "tempora/plan/TimeStamps.h"
#include "tempora/util/Output.h"

namespace tempora {

namespace {

// A node as words: the state, then the progress of every chain.
using NodeKey = std::vector<std::uint32_t>;

struct NodeKeyHash {
    std::size_t operator()(const NodeKey& key) const {
        std::uint64_t hash = 1469598103934665603ULL;
        for (const std::uint32_t word : key) {
            hash = (hash ^ word) * 1099511628211ULL;
        }
        return static_cast<std::size_t>(hash ^ (hash >> 29));
    }
};

constexpr std::size_t NO_PARENT = std::numeric_limits<std::size_t>::max();
// The start node's arrival: no step comes before it.
constexpr double NOT_STARTED = NO_EARLIER_STEP;

// A reached node with the earliest time it was reached at and the step that reached it then.
struct NodeRecord {
    NodeKey key;
    double arrival = NOT_STARTED;
    std::size_t parent = NO_PARENT;
    EventId event;
    std::uint16_t rule = 0;
};

// A node to expand, and the arrival it was pushed with: an entry whose node has since been
// reached earlier is passed over, the earlier arrival having its own entry.
struct OpenEntry {
    std::size_t node;
    double arrival;
};

// What one reached node costs: its record with its key, the index's entry with a second key,
// a bucket, and an entry of the open stack.
std::uint64_t bytesPerNode(std::size_t numOfChains) {
    const std::size_t keyBytes = (1 + numOfChains) * sizeof(std::uint32_t);
    return sizeof(NodeRecord) + keyBytes + sizeof(NodeKey) + keyBytes + sizeof(std::size_t) + 3 * sizeof(void*) +
           sizeof(OpenEntry);
}

class TimedSearch {
public:
    TimedSearch(const TemporalInstance& instance, const SearchLimits& limits) : instance(instance), limits(limits) {
        buildEventChains(instance, chains);
        remaining = remainingLatestTimes(instance, chains);
        timeStep = minimalTimeStep(instance);
    }

    TimedSearchResult run() {
        const auto start = std::chrono::steady_clock::now();
        lastReport = start;
        TimedSearchResult result;
        NodeKey initial(1 + chains.size(), 0);
        initial[0] = static_cast<std::uint32_t>(instance.initialState.stateBitset.to_ulong());
        records.push_back(NodeRecord{initial, NOT_STARTED, NO_PARENT, EventId{}, 0});
        index.emplace(initial, 0);
        std::optional<std::size_t> goalNode;
        if (instance.goal.isSatisfiedBy(instance.initialState)) {
            goalNode = 0;
        } else {
            open.push_back(OpenEntry{0, NOT_STARTED});
        }
        bool limitReached = false;
        while (!goalNode && !limitReached && !open.empty()) {
            const OpenEntry entry = open.back();
            open.pop_back();
            if (records[entry.node].arrival < entry.arrival) {
                continue;
            }
            ++result.expansions;
            expand(entry.node, goalNode, limitReached);
            report(start, result.expansions);
        }
        result.nodesStored = records.size();
        result.peakBytesHeld = bytesHeld();
        result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (goalNode) {
            result.outcome = SearchOutcome::found;
            result.plan = planTo(*goalNode);
        } else {
            result.outcome = limitReached ? SearchOutcome::limit_reached : SearchOutcome::no_solution;
        }
        return result;
    }

private:
    void expand(std::size_t node, std::optional<std::size_t>& goalNode, bool& limitReached) {
        // Copies: records grows while the successors are entered.
        const NodeKey key = records[node].key;
        const double arrival = records[node].arrival;
        progress.assign(key.begin() + 1, key.end());
        findPossibleNextChains(instance, chains, progress, allowed, discardStream());
        SystemState state;
        state.stateBitset = VarBitset(key[0]);
        for (const ChainId chain : allowed) {
            const std::size_t c = chain.index();
            const EventId eventId = chains[c][progress[c]];
            const Event& event = instance.event(eventId);
            const std::optional<double> time = earliestStepTime(event, arrival, timeStep);
            if (!time || *time > closingAfter(c)) {
                continue;  // the event's interval, or that of an event still to occur, would close first
            }
            for (std::size_t r = 0; r < event.vectOfCausalRules.size(); ++r) {
                const SystemState nextState = event.vectOfCausalRules[r].getNextState(state);
                NodeKey nextKey = key;
                nextKey[0] = static_cast<std::uint32_t>(nextState.stateBitset.to_ulong());
                nextKey[1 + c] += 1;
                auto found = index.find(nextKey);
                std::size_t next = 0;
                if (found == index.end()) {
                    if (records.size() >= limits.maxStoredNodes) {
                        limitReached = true;
                        return;
                    }
                    next = records.size();
                    index.emplace(nextKey, next);
                    records.push_back(
                        NodeRecord{std::move(nextKey), *time, node, eventId, static_cast<std::uint16_t>(r)});
                } else if (*time < records[found->second].arrival) {
                    next = found->second;
                    records[next].arrival = *time;
                    records[next].parent = node;
                    records[next].event = eventId;
                    records[next].rule = static_cast<std::uint16_t>(r);
                } else {
                    continue;
                }
                if (instance.goal.isSatisfiedBy(nextState)) {
                    goalNode = next;
                    return;
                }
                open.push_back(OpenEntry{next, *time});
            }
        }
    }

    // The earliest end of an interval of the events still to occur once chain c has advanced.
    double closingAfter(std::size_t c) const {
        double closing = remaining[c][progress[c] + 1];
        for (std::size_t j = 0; j < chains.size(); ++j) {
            if (j != c) {
                closing = std::min(closing, remaining[j][progress[j]]);
            }
        }
        return closing;
    }

    Plan planTo(std::size_t goalNode) const {
        Plan plan;
        for (std::size_t n = goalNode; records[n].parent != NO_PARENT; n = records[n].parent) {
            PlanStep step;
            step.event = records[n].event;
            step.rule = records[n].rule;
            step.time = records[n].arrival;
            step.name = instance.event(step.event).name;
            plan.steps.push_back(std::move(step));
        }
        std::reverse(plan.steps.begin(), plan.steps.end());
        // The path's nodes may have been reached earlier since its later steps were entered:
        // the forward pass gives each step its earliest time on this path, never later than
        // the one recorded.
        Plan stamped = plan;
        return stampEarliestTimes(instance, stamped) ? stamped : plan;
    }

    std::uint64_t bytesHeld() const {
        return records.capacity() * sizeof(NodeRecord) +
               records.size() * (bytesPerNode(chains.size()) - sizeof(NodeRecord) - sizeof(OpenEntry)) +
               index.bucket_count() * sizeof(void*) + open.capacity() * sizeof(OpenEntry);
    }

    void report(std::chrono::steady_clock::time_point start, std::uint64_t expansions) {
        if (!limits.onProgress || expansions % 4096 != 0) {
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now - lastReport < limits.progressInterval) {
            return;
        }
        lastReport = now;
        SearchProgress progressNow;
        progressNow.nodesStored = records.size();
        progressNow.seconds = std::chrono::duration<double>(now - start).count();
        progressNow.bytesHeld = bytesHeld();
        progressNow.nodesPerSecond =
            progressNow.seconds > 0.0 ? static_cast<double>(records.size()) / progressNow.seconds : 0.0;
        limits.onProgress(progressNow);
    }

    const TemporalInstance& instance;
    const SearchLimits& limits;
    std::vector<EventChain> chains;
    std::vector<std::vector<double>> remaining;
    double timeStep = 0.0;
    std::vector<NodeRecord> records;
    std::unordered_map<NodeKey, std::size_t, NodeKeyHash> index;
    std::vector<OpenEntry> open;
    std::vector<std::uint32_t> progress;
    std::vector<ChainId> allowed;
    std::chrono::steady_clock::time_point lastReport;
};

}  // namespace

TimedSearchResult searchTimedPlan(const TemporalInstance& instance, const SearchLimits& limits, std::ostream& out) {
    if (!instance.checkTimeIntervals(out)) {
        out << "No solution found!";
        endLine(out);
        TimedSearchResult result;
        result.outcome = SearchOutcome::inconsistent_intervals;
        return result;
    }
    return TimedSearch(instance, limits).run();
}

std::uint64_t defaultTimedNodeLimit(const TemporalInstance& instance) {
    std::vector<EventChain> chains;
    buildEventChains(instance, chains);
    return std::max<std::uint64_t>(1, planner_detail::availableMemoryBytes() / 2 / bytesPerNode(chains.size()));
}

}  // namespace tempora
