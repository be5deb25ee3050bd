#pragma once

// The threads of the passes of the exploration by layers: a pass is split into parts, part 0
// runs on the calling thread and the others on helper threads, started at the first pass
// that needs them and kept waiting between passes (a layer has several passes, a search many
// layers: starting threads for each would cost more than a small pass). Between passes a
// helper, and the calling thread at a pass's end, first waits some thousands of pauses
// without sleeping (a fraction of a millisecond), since the next pass or the last part
// usually comes sooner than a sleeping thread wakes; then it blocks. A part that throws
// (out of memory) makes the pass throw once every part has ended; when a helper cannot be
// started, the calling thread takes its parts.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace tempora::planner_detail {

class PassThreads {
public:
    // At most `threads` parts run at once, the calling thread's included.
    explicit PassThreads(unsigned threads) : threads_(threads == 0 ? 1 : threads) {}
    ~PassThreads() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        for (std::thread& helper : helpers_) {
            helper.join();
        }
    }
    PassThreads(const PassThreads&) = delete;
    PassThreads& operator=(const PassThreads&) = delete;

    unsigned threads() const { return threads_; }

    // Runs task(part) for every part below `parts` and returns when all have ended.
    void run(unsigned parts, const std::function<void(unsigned)>& task) {
        if (parts <= 1) {
            task(0u);
            return;
        }
        startHelpers(std::min(parts, threads_) - 1);
        const auto helping = static_cast<unsigned>(std::min<std::size_t>(helpers_.size(), parts - 1));
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            task_ = &task;
            parts_ = parts;
            helping_ = helping;
            pending_ = helping;
            unfinished_.store(helping, std::memory_order_relaxed);
            failure_ = nullptr;
            ++generation_;
            published_.store(generation_, std::memory_order_release);
        }
        wake_.notify_all();
        // The calling thread takes part 0 and the parts no helper takes.
        for (unsigned part = 0; part < parts; part = part == 0 ? helping + 1 : part + 1) {
            runGuarded(part);
        }
        for (int spin = 0; spin < SPINS && unfinished_.load(std::memory_order_acquire) != 0; ++spin) {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [this] { return pending_ == 0; });
        task_ = nullptr;
        if (failure_) {
            std::rethrow_exception(failure_);
        }
    }

private:
    void startHelpers(unsigned wanted) {
        while (helpers_.size() < wanted && !cannotStart_) {
            try {
                const auto index = static_cast<unsigned>(helpers_.size());
                helpers_.emplace_back([this, index] { helperLoop(index); });
            } catch (const std::system_error&) {
                cannotStart_ = true;
            }
        }
    }

    void runGuarded(unsigned part) {
        try {
            (*task_)(part);
        } catch (...) {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (!failure_) {
                failure_ = std::current_exception();
            }
        }
    }

    // Helper `index` takes part index + 1 of every pass that has one.
    void helperLoop(unsigned index) {
        std::uint64_t seen = 0;
        for (;;) {
            // A pass follows another within microseconds while a search runs: a short wait
            // without sleeping spares the wake-up.
            for (int spin = 0; spin < SPINS && published_.load(std::memory_order_acquire) == seen; ++spin) {
#if defined(__x86_64__) || defined(__i386__)
                __builtin_ia32_pause();
#endif
            }
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [this, seen] { return quit_ || generation_ != seen; });
                if (quit_) {
                    return;
                }
                seen = generation_;
                if (index >= helping_) {
                    continue;
                }
            }
            runGuarded(index + 1);
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                --pending_;
                unfinished_.fetch_sub(1, std::memory_order_release);
            }
            done_.notify_one();
        }
    }

    unsigned threads_;
    std::vector<std::thread> helpers_;
    bool cannotStart_ = false;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    const std::function<void(unsigned)>* task_ = nullptr;
    unsigned parts_ = 0;
    unsigned helping_ = 0;  // the helpers that take a part of the pass: the first ones
    unsigned pending_ = 0;  // helpers whose part of the pass has not ended
    std::uint64_t generation_ = 0;
    std::atomic<std::uint64_t> published_{0};  // generation_, for the helpers' short wait
    std::atomic<unsigned> unfinished_{0};      // pending_, for the calling thread's short wait
    static constexpr int SPINS = 20000;
    bool quit_ = false;
    std::exception_ptr failure_;
};

}  // namespace tempora::planner_detail
