#pragma once

// The exploration by layers as the depth-first search's partner: in turns on the depth-first
// search's thread, and, when it is allowed one and the first turns have not ended it, on a
// thread of its own. Whichever of the two ends first ends the
// search; both fill the same Solution.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "LayeredSearch.h"
#include "tempora/util/ThreadReserve.h"

namespace tempora::planner_detail {

class LayeredPartner {
public:
    // Expansions of one turn for each thread of the exploration, and of the exploration's
    // own thread between two looks at its stop flag.
    static constexpr std::uint64_t TURN = 16384;
    // Steps of one thread between two looks at the stop flag, on its own thread: some tens of
    // milliseconds, and enough for the slice of a pass to split evenly over the threads.
    static constexpr std::uint64_t OWN_THREAD_TURN = TURN * 256;
    // A thread of its own is started only after this many turns, so that a small space is
    // explored without paying for a thread.
    static constexpr unsigned TURNS_BEFORE_THREAD = 4;
    // In turns, a turn grows by TURN a thread every TURNS_PER_GROWTH turns, up to
    // MOST_TURN_GROWTH times TURN.
    static constexpr std::uint64_t TURNS_PER_GROWTH = 16;
    static constexpr std::uint64_t MOST_TURN_GROWTH = 8;

    // threads: how many threads the exploration's passes use (see LayeredExplorer).
    // The plan's nodes must fit the exploration (layeredWordOf is not none). searchStop: the
    // search's stop flag (may be null), at which the exploration ends within its turn.
    LayeredPartner(const PackedPlan& plan, std::uint64_t maxStoredNodes, bool ownThread, unsigned threads,
                   std::size_t smallestPart, const std::atomic<bool>* searchStop);
    ~LayeredPartner();
    LayeredPartner(const LayeredPartner&) = delete;
    LayeredPartner& operator=(const LayeredPartner&) = delete;

    // In turns: one turn. On its own thread: a look at whether it has ended. Running, or
    // how the exploration ended (limit_reached also when memory ran out).
    LayeredStatus turn();
    // Whether the depth-first search beside it waits: on a thread of its own, the exploration's
    // passes leave the depth-first search one of their threads while it runs.
    void depthFirstWaits(bool waits);
    // On its own thread: waits until the exploration ends or `most` has passed.
    void waitForEnd(std::chrono::milliseconds most);
    // Stops the thread, if any, within a turn; what ended stays readable.
    void stop();

    // The exploration runs on a thread of its own (turn only looks at it).
    bool onItsOwnThread() const { return own_.valid(); }
    std::uint64_t nodesStored() const { return stored_.load(std::memory_order_relaxed); }
    std::uint64_t bytesHeld() const { return bytes_.load(std::memory_order_relaxed); }
    // Once ended:
    const std::vector<LayeredStep>& path() const { return narrow_ ? narrow_->path() : wide_->path(); }

private:
    // wholeLayers: on its own thread, where a turn only spaces the looks at the stop flag.
    LayeredStatus advance(bool wholeLayers);
    void publish();
    void startThread();

    // The exploration over nodes of one 64-bit word, or of Wide ones: one of the two.
    std::unique_ptr<LayeredExplorer<std::uint64_t>> narrow_;
    std::unique_ptr<LayeredExplorer<Wide>> wide_;
    bool ownThread_;
    unsigned threads_;
    std::uint64_t turn_;
    unsigned turns_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<LayeredStatus> ended_{LayeredStatus::running};
    std::atomic<std::uint64_t> stored_{0};
    std::atomic<std::uint64_t> bytes_{0};
    std::future<void> own_;                   // the thread of its own: valid from its start until joined
    std::atomic<bool> threadStarted_{false};  // the thread has come to its first wait
    std::atomic<bool> threadGo_{false};       // and may go on
    std::mutex endMutex_;                     // for waitForEnd
    std::condition_variable endSeen_;
};

}  // namespace tempora::planner_detail
