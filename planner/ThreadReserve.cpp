#include "ThreadReserve.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#if __has_include(<pthread.h>)
#include <pthread.h>
#define TEMPORA_HAS_PTHREAD_ATFORK 1
#endif

namespace tempora::planner_detail {
namespace {

// A thread of the reserve and what it is handed: the job and the promise to keep once the job
// has returned, written by the launching thread before `handed` is set.
struct Worker {
    std::function<void()> job;
    std::promise<void> ended;
    std::atomic<bool> handed{false};
};

struct Reserve {
    std::mutex mutex;
    std::vector<Worker*> waiting;
    std::size_t coming = 0;  // threads reserveThreadsAhead is still to start or to see wait
    // Threads beyond this many end instead of waiting (many searches at once, from many
    // threads of a program, would otherwise leave their peak count waiting).
    std::size_t mostWaiting = std::max<std::size_t>(64, 4 * std::thread::hardware_concurrency());
};

// Never destroyed: a detached thread may still wait on it while the process ends.
std::atomic<Reserve*> current{nullptr};

#ifdef TEMPORA_HAS_PTHREAD_ATFORK
// In the child, the waiting threads do not exist and the mutex may be held by a thread that
// does not exist either: the old reserve is left as it is and a new one begins.
void forgetAfterFork() { current.store(new Reserve, std::memory_order_relaxed); }
#endif

Reserve& reserve() {
    static const bool made = [] {
        current.store(new Reserve, std::memory_order_relaxed);
#ifdef TEMPORA_HAS_PTHREAD_ATFORK
        pthread_atfork(nullptr, nullptr, forgetAfterFork);
#endif
        return true;
    }();
    static_cast<void>(made);
    return *current.load(std::memory_order_relaxed);
}

void work(Reserve* home, Worker* worker) {
    for (;;) {
        worker->handed.wait(false, std::memory_order_acquire);
        worker->handed.store(false, std::memory_order_relaxed);
        std::function<void()> job = std::move(worker->job);
        std::promise<void> ended = std::move(worker->ended);
        worker->job = nullptr;
        worker->ended = std::promise<void>();  // for the next launch, which takes its future
        std::exception_ptr failure;
        try {
            job();
        } catch (...) {
            failure = std::current_exception();
        }
        job = nullptr;  // what it holds goes before the job is told ended
        bool waits = false;
        {
            const std::lock_guard<std::mutex> lock(home->mutex);
            if (home->waiting.size() < home->mostWaiting) {
                home->waiting.push_back(worker);
                waits = true;
            }
        }
        if (failure) {
            ended.set_exception(failure);
        } else {
            ended.set_value();
        }
        if (!waits) {
            delete worker;
            return;
        }
    }
}

// Runs job on a new thread, which then waits in the reserve.
std::future<void> startThread(Reserve& home, std::function<void()> job) {
    auto fresh = std::make_unique<Worker>();
    fresh->job = std::move(job);
    std::future<void> ended = fresh->ended.get_future();
    fresh->handed.store(true, std::memory_order_relaxed);
    std::thread(work, &home, fresh.get()).detach();
    static_cast<void>(fresh.release());  // the thread owns it now
    return ended;
}

}  // namespace

namespace {

// A waiting thread, taken out of the reserve, or null; `coming`: whether threads are on their
// way there.
Worker* takeWaiting(Reserve& home, bool& coming) {
    const std::lock_guard<std::mutex> lock(home.mutex);
    coming = home.coming != 0;
    if (home.waiting.empty()) {
        return nullptr;
    }
    Worker* worker = home.waiting.back();
    home.waiting.pop_back();
    return worker;
}

LaunchedJob hand(Worker& worker, std::function<void()> job) {
    worker.job = std::move(job);
    std::future<void> ended = worker.ended.get_future();
    worker.handed.store(true, std::memory_order_release);
    worker.handed.notify_one();
    return {std::move(ended), false};
}

}  // namespace

LaunchedJob launchJob(std::function<void()> job) {
    Reserve& home = reserve();
    bool coming = false;
    Worker* worker = takeWaiting(home, coming);
    if (worker == nullptr) {
        return {startThread(home, std::move(job)), true};
    }
    return hand(*worker, std::move(job));
}

std::optional<LaunchedJob> launchJobUnlessComing(const std::function<void()>& job) {
    Reserve& home = reserve();
    bool coming = false;
    Worker* worker = takeWaiting(home, coming);
    if (worker != nullptr) {
        return hand(*worker, job);
    }
    if (coming) {
        return std::nullopt;
    }
    return LaunchedJob{startThread(home, job), true};
}

void reserveThreadsAhead(unsigned count) {
    Reserve& home = reserve();
    std::size_t missing = 0;
    {
        const std::lock_guard<std::mutex> lock(home.mutex);
        const std::size_t wanted = std::min<std::size_t>(count, home.mostWaiting);
        const std::size_t there = home.waiting.size() + home.coming;
        missing = wanted > there ? wanted - there : 0;
        home.coming += missing;
    }
    if (missing == 0) {
        return;
    }
    Reserve* const at = &home;  // lives as long as the process
    const auto arrived = [at](std::size_t threads) {
        const std::lock_guard<std::mutex> lock(at->mutex);
        at->coming -= threads;
    };
    // A new thread starts on the core of the thread that starts it and waits there for the
    // next tick while that one runs, a woken one goes to an idle core: a new starter first
    // sleeps until this thread has seen it begin, and is then woken.
    struct Handover {
        std::atomic<bool> begun{false};
        std::atomic<bool> go{false};
    };
    const auto handover = std::make_shared<Handover>();
    try {
        const LaunchedJob starter = launchJob([at, missing, arrived, handover] {
            handover->begun.store(true, std::memory_order_release);
            handover->go.wait(false, std::memory_order_acquire);
            std::size_t started = 0;
            try {
                // Each new thread is let come to wait (its job, which does nothing, is told
                // ended once it waits) before the next is started.
                for (; started < missing; ++started) {
                    startThread(*at, [] {}).wait();
                    arrived(1);
                }
            } catch (const std::system_error&) {
                arrived(missing - started);  // the searches start what they can
            }
        });
        while (starter.newThread && !handover->begun.load(std::memory_order_acquire)) {
            std::this_thread::yield();
        }
    } catch (const std::system_error&) {
        arrived(missing);
        return;
    }
    handover->go.store(true, std::memory_order_release);
    handover->go.notify_one();
}

}  // namespace tempora::planner_detail
