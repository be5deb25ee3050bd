#pragma once

// The threads of a computation that hands them its work in passes, one after another: the
// passes of the exploration by layers, the levels of the exact sweep and the batches of an
// estimate's runs. A pass is split into parts, part 0 runs on the calling thread and the
// others on helper threads, started at the first pass that needs them and kept waiting
// between passes (a layer has several passes, a search many layers: starting threads for each
// would cost more than a small pass).
//
// A pass is handed to each helper that takes part through a counter of its own, and its end
// is told through one shared counter, with no lock: a pass follows another within tens of
// microseconds while a search runs, and fourteen helpers taking one mutex twice a pass cost
// more than that. Between passes a helper, and the calling thread at a pass's end, first
// waits up to AWAKE without sleeping, pausing and now and then yielding its core to any
// thread that wants it, since the next pass or the last part usually comes sooner than a
// sleeping thread wakes (about a millisecond on a virtual machine); then it sleeps on the
// counter. In a pass whose parts share one queue of work, a part that no helper has begun
// when the calling thread's parts end is withdrawn. The helpers are threads the process keeps
// between computations: once these passes end, they go back to wait for the next one. A part
// that throws (out of memory) makes the pass throw once every part has ended; when a helper
// cannot be started, the calling thread takes its parts.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "tempora/util/ThreadReserve.h"

namespace tempora::detail {

class PassThreads {
public:
    // At most `threads` parts run at once, the calling thread's included.
    explicit PassThreads(unsigned threads)
        : threads_(threads == 0 ? 1 : threads), slots_(std::make_unique<Slot[]>(threads_)) {}
    ~PassThreads() {
        quit_.store(true, std::memory_order_relaxed);
        for (std::size_t index = 0; index < helpers_.size(); ++index) {
            slots_[index].pass.fetch_add(1, std::memory_order_release);
            slots_[index].pass.notify_one();
        }
        for (std::future<void>& helper : helpers_) {
            helper.wait();
        }
    }
    PassThreads(const PassThreads&) = delete;
    PassThreads& operator=(const PassThreads&) = delete;

    unsigned threads() const { return threads_; }

    // Runs task(part) for every part below `parts` and returns when all have ended.
    // shared: the parts take their work from one queue, so that a part that has not begun
    // when the calling thread's parts end would find nothing left; such a part is not run
    // (a helper that shares its core with a busy thread may not begin for milliseconds).
    void run(unsigned parts, const std::function<void(unsigned)>& task, bool shared = false) {
        if (parts <= 1) {
            task(0u);
            return;
        }
        // The helpers there are take their parts first, and then those started for this pass,
        // while the others are at work.
        failure_ = nullptr;
        const unsigned wanted = std::min(parts, threads_) - 1;
        const auto running = static_cast<unsigned>(std::min<std::size_t>(helpers_.size(), wanted));
        unfinished_.store(running, std::memory_order_relaxed);
        for (unsigned index = 0; index < running; ++index) {
            hand(index, task);
        }
        startHelpers(wanted);
        const auto helping = static_cast<unsigned>(std::min<std::size_t>(helpers_.size(), wanted));
        unfinished_.fetch_add(helping - running, std::memory_order_relaxed);
        for (unsigned index = running; index < helping; ++index) {
            hand(index, task);
        }
        // The calling thread takes part 0 and the parts no helper takes.
        for (unsigned part = 0; part < parts; part = part == 0 ? helping + 1 : part + 1) {
            runGuarded(task, part);
        }
        for (unsigned index = 0; shared && index < helping; ++index) {
            int handed = HANDED;
            if (slots_[index].part.compare_exchange_strong(handed, WITHDRAWN, std::memory_order_acq_rel)) {
                unfinished_.fetch_sub(1, std::memory_order_relaxed);
            }
        }
        waitAwhile([this] { return unfinished_.load(std::memory_order_acquire) == 0; });
        for (unsigned left = unfinished_.load(std::memory_order_acquire); left != 0;
             left = unfinished_.load(std::memory_order_acquire)) {
            unfinished_.wait(left, std::memory_order_acquire);
        }
        if (failure_) {
            std::rethrow_exception(failure_);
        }
    }

private:
    static constexpr std::chrono::microseconds AWAKE{2000};
    static constexpr int PAUSES_BETWEEN_YIELDS = 64;

    // A helper's part of the last pass handed to it: handed, taken (begun), or withdrawn by
    // the calling thread before it began (a shared pass only); each pass's part goes from
    // handed to one of the other two once.
    static constexpr int HANDED = 0;
    static constexpr int TAKEN = 1;
    static constexpr int WITHDRAWN = 2;
    // What a helper is handed, on a cache line of its own: the passes handed to it so far, the
    // state of its part, and the task of the last pass (written before the part is handed,
    // read only once the helper has taken it).
    struct alignas(64) Slot {
        std::atomic<unsigned> pass{0};
        std::atomic<int> part{TAKEN};
        const std::function<void(unsigned)>* task = nullptr;
    };

    // Waits until done() holds or AWAKE has passed, without sleeping.
    template <class Done>
    static void waitAwhile(const Done& done) {
        const auto until = std::chrono::steady_clock::now() + AWAKE;
        do {
            for (int spin = 0; spin < PAUSES_BETWEEN_YIELDS; ++spin) {
                if (done()) {
                    return;
                }
#if defined(__x86_64__) || defined(__i386__)
                __builtin_ia32_pause();
#endif
            }
            std::this_thread::yield();
        } while (std::chrono::steady_clock::now() < until);
    }

    void hand(unsigned index, const std::function<void(unsigned)>& task) {
        Slot& slot = slots_[index];
        slot.task = &task;
        slot.part.store(HANDED, std::memory_order_release);  // publishes the task
        slot.pass.fetch_add(1, std::memory_order_release);
        slot.pass.notify_one();
    }

    // Helpers come from the threads the process keeps (ThreadReserve.h). A thread starts on
    // the core of the thread that starts it, and there it waits for that core until the next
    // tick, however many cores are idle. So a new helper first sleeps: the calling thread lets
    // the new ones run until all sleep, and the pass then wakes each, which puts it on an idle
    // core. A thread that waited in the reserve is woken, and so already on an idle core.
    // While threads are on their way to the reserve (reserveThreadsAhead), a pass does not
    // start any: it goes on with the helpers it has, and the calling thread takes the parts
    // of those missing.
    void startHelpers(unsigned wanted) {
        std::size_t started = 0;
        while (helpers_.size() < wanted && !cannotStart_) {
            try {
                const auto index = static_cast<unsigned>(helpers_.size());
                std::optional<LaunchedJob> launched = launchJobUnlessComing([this, index] { helperLoop(index); });
                if (!launched) {
                    break;  // the threads on their way to the reserve help later passes
                }
                helpers_.push_back(std::move(launched->ended));
                started += launched->newThread ? 1 : 0;
            } catch (const std::system_error&) {
                cannotStart_ = true;
            }
        }
        while (started != 0 && asleep_.load(std::memory_order_acquire) < helpers_.size()) {
            std::this_thread::yield();
        }
    }

    void runGuarded(const std::function<void(unsigned)>& task, unsigned part) {
        try {
            task(part);
        } catch (...) {
            const std::lock_guard<std::mutex> lock(failureMutex_);
            if (!failure_) {
                failure_ = std::current_exception();
            }
        }
    }

    // Helper `index` takes part index + 1 of every pass handed to it.
    void helperLoop(unsigned index) {
        Slot& slot = slots_[index];
        unsigned seen = 0;
        asleep_.fetch_add(1, std::memory_order_release);
        for (;;) {
            slot.pass.wait(seen, std::memory_order_acquire);
            seen = slot.pass.load(std::memory_order_acquire);
            if (quit_.load(std::memory_order_relaxed)) {
                return;
            }
            int handed = HANDED;
            if (slot.part.compare_exchange_strong(handed, TAKEN, std::memory_order_acq_rel)) {
                runGuarded(*slot.task, index + 1);
                if (unfinished_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
                    unfinished_.notify_one();
                }
            }
            waitAwhile([&slot, seen] { return slot.pass.load(std::memory_order_acquire) != seen; });
        }
    }

    unsigned threads_;
    std::vector<std::future<void>> helpers_;  // ready once the helper has left
    bool cannotStart_ = false;
    std::unique_ptr<Slot[]> slots_;        // one a helper that may be started
    std::atomic<unsigned> unfinished_{0};  // helpers whose part of the pass has not ended
    std::atomic<std::size_t> asleep_{0};   // helpers that have come to their first wait
    std::atomic<bool> quit_{false};
    std::mutex failureMutex_;
    std::exception_ptr failure_;
};

}  // namespace tempora::detail
