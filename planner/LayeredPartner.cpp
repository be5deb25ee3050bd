#include "LayeredPartner.h"

#include <algorithm>
#include <exception>
#include <new>
#include <system_error>

namespace tempora::planner_detail {

LayeredPartner::LayeredPartner(const PackedPlan& plan, std::uint64_t maxStoredNodes, bool ownThread, unsigned threads,
                               std::size_t smallestPart, const std::atomic<bool>* searchStop)
    : ownThread_(ownThread), threads_(std::max(1u, threads)), turn_(TURN * threads_) {
    try {
        if (layeredWordOf(plan) == LayeredWord::narrow) {
            narrow_ = std::make_unique<LayeredExplorer<std::uint64_t>>(plan, maxStoredNodes, threads, smallestPart,
                                                                       &stop_, searchStop);
        } else {
            wide_ = std::make_unique<LayeredExplorer<Wide>>(plan, maxStoredNodes, threads, smallestPart, &stop_,
                                                            searchStop);
        }
    } catch (const std::bad_alloc&) {
        ended_ = LayeredStatus::limit_reached;
        return;
    }
    // In turns too the passes leave a core when a thread of its own is to come: a helper
    // started now would be one thread more than cores then.
    depthFirstWaits(false);
    publish();
}

// The thread comes from the threads the process keeps (ThreadReserve.h). A new one first
// sleeps until this thread has seen it start: a thread starts on the core of
// the thread that starts it and waits there for the next tick, however many cores are idle,
// while a woken one goes to an idle core.
void LayeredPartner::startThread() {
    depthFirstWaits(false);
    try {
        own_ = detail::launchJob([this] {
                   threadStarted_.store(true, std::memory_order_release);
                   threadGo_.wait(false, std::memory_order_acquire);
                   turn_ = OWN_THREAD_TURN * threads_;
                   LayeredStatus status = LayeredStatus::running;
                   while (status == LayeredStatus::running && !(narrow_ ? narrow_->abandoned() : wide_->abandoned())) {
                       status = advance(true);
                   }
                   {
                       const std::lock_guard<std::mutex> lock(endMutex_);
                       ended_.store(status, std::memory_order_release);
                   }
                   endSeen_.notify_all();
               }).ended;
    } catch (const std::system_error&) {
        ownThread_ = false;  // no thread to be had: the turns go on
        return;
    }
    while (!threadStarted_.load(std::memory_order_acquire)) {
        std::this_thread::yield();
    }
    threadGo_.store(true, std::memory_order_release);
    threadGo_.notify_one();
}

LayeredPartner::~LayeredPartner() { stop(); }

void LayeredPartner::waitForEnd(std::chrono::milliseconds most) {
    std::unique_lock<std::mutex> lock(endMutex_);
    endSeen_.wait_for(lock, most, [this] { return ended_.load(std::memory_order_acquire) != LayeredStatus::running; });
}

void LayeredPartner::depthFirstWaits(bool waits) {
    const unsigned threads = waits || !ownThread_ ? threads_ : std::max(1u, threads_ - 1);
    if (narrow_) {
        narrow_->useThreads(threads);
    } else if (wide_) {
        wide_->useThreads(threads);
    }
}

void LayeredPartner::stop() {
    stop_.store(true, std::memory_order_relaxed);
    if (own_.valid()) {
        own_.wait();
        own_ = {};
    }
}

LayeredStatus LayeredPartner::advance(bool wholeLayers) {
    LayeredStatus status = LayeredStatus::limit_reached;
    try {
        status = narrow_ ? narrow_->advance(turn_, wholeLayers) : wide_->advance(turn_, wholeLayers);
    } catch (const std::exception&) {
        // Out of memory: the exploration is given up, as at the node limit.
    }
    publish();
    return status;
}

void LayeredPartner::publish() {
    stored_.store(narrow_ ? narrow_->nodesStored() : wide_->nodesStored(), std::memory_order_relaxed);
    bytes_.store(narrow_ ? narrow_->bytesHeld() : wide_->bytesHeld(), std::memory_order_relaxed);
}

LayeredStatus LayeredPartner::turn() {
    if (ended_.load(std::memory_order_acquire) != LayeredStatus::running) {
        if (own_.valid()) {
            own_.wait();
            own_ = {};
        }
        return ended_.load(std::memory_order_relaxed);
    }
    if (own_.valid()) {
        return LayeredStatus::running;
    }
    if (ownThread_ && turns_ >= TURNS_BEFORE_THREAD) {
        startThread();
        return LayeredStatus::running;
    }
    ++turns_;
    // In turns, the exploration's turns grow as the depth-first search goes on without an
    // end: the longer it has run, the less likely it ends soon, and the exploration ends a
    // whole-space search sooner. A turn stays far below a tenth of a second.
    turn_ = TURN * threads_ * std::min<std::uint64_t>(MOST_TURN_GROWTH, 1 + turns_ / TURNS_PER_GROWTH);
    const LayeredStatus status = advance(false);
    if (status != LayeredStatus::running) {
        ended_.store(status, std::memory_order_relaxed);
    }
    return status;
}

}  // namespace tempora::planner_detail
