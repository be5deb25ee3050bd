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
#if defined(__linux__) && __has_include(<sched.h>)
#include <sched.h>
#define TEMPORA_HAS_START_ELSEWHERE 1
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
    std::size_t mostWaiting = std::max<std::size_t>(64, std::size_t{4} * std::thread::hardware_concurrency());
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

// A worker handed `job` before its thread exists.
std::unique_ptr<Worker> freshWorker(std::function<void()> job, std::future<void>& ended) {
    auto fresh = std::make_unique<Worker>();
    fresh->job = std::move(job);
    ended = fresh->ended.get_future();
    fresh->handed.store(true, std::memory_order_relaxed);
    return fresh;
}

// Runs job on a new thread, which then waits in the reserve.
std::future<void> startThread(Reserve& home, std::function<void()> job) {
    std::future<void> ended;
    std::unique_ptr<Worker> fresh = freshWorker(std::move(job), ended);
    std::thread(work, &home, fresh.get()).detach();
    static_cast<void>(fresh.release());  // the thread owns it now
    return ended;
}

#ifdef TEMPORA_HAS_START_ELSEWHERE
// What a thread started elsewhere begins with: the cores it may then use, and its worker.
struct StartElsewhere {
    Reserve* home;
    Worker* worker;
    cpu_set_t cores;
};

void* beginElsewhere(void* begin) {
    const std::unique_ptr<StartElsewhere> start(static_cast<StartElsewhere*>(begin));
    sched_setaffinity(0, sizeof start->cores, &start->cores);  // the threads it starts inherit them
    work(start->home, start->worker);
    return nullptr;
}
#endif

// Runs job on a new thread that begins on another core than this thread's, where the system
// allows it, and otherwise on a thread started as any other. A new thread begins on the core
// of the thread that starts it and waits there while that one runs (for milliseconds when
// that one is a search); one woken after it first sleeps may wait there as well.
void startElsewhere(Reserve& home, std::function<void()> job) {
#ifdef TEMPORA_HAS_START_ELSEWHERE
    const int here = sched_getcpu();
    cpu_set_t cores;
    if (here >= 0 && sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 1) {
        cpu_set_t elsewhere = cores;
        CPU_CLR(here, &elsewhere);
        std::future<void> ended;
        std::unique_ptr<Worker> fresh = freshWorker(std::move(job), ended);
        auto start = std::make_unique<StartElsewhere>(StartElsewhere{&home, fresh.get(), cores});
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
        pthread_attr_setaffinity_np(&attributes, sizeof elsewhere, &elsewhere);
        pthread_t thread;
        const int failed = pthread_create(&thread, &attributes, beginElsewhere, start.get());
        pthread_attr_destroy(&attributes);
        if (failed != 0) {
            throw std::system_error(failed, std::generic_category(), "pthread_create");
        }
        static_cast<void>(start.release());  // the thread owns both now
        static_cast<void>(fresh.release());
        return;
    }
#endif
    static_cast<void>(startThread(home, std::move(job)));
}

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

// Runs job on a waiting thread, or on a new one unless unlessComing and threads are on their
// way (nothing is then returned).
std::optional<LaunchedJob> launch(std::function<void()> job, bool unlessComing) {
    Reserve& home = reserve();
    bool coming = false;
    if (Worker* worker = takeWaiting(home, coming)) {
        return hand(*worker, std::move(job));
    }
    if (unlessComing && coming) {
        return std::nullopt;
    }
    return LaunchedJob{startThread(home, std::move(job)), true};
}

}  // namespace

LaunchedJob launchJob(std::function<void()> job) { return *launch(std::move(job), false); }

std::optional<LaunchedJob> launchJobUnlessComing(const std::function<void()>& job) { return launch(job, true); }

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
    const auto startAll = [at, missing, arrived] {
        std::size_t started = 0;
        try {
            // Each new thread is let come to wait (its job, which does nothing, is told ended
            // once it waits) before the next is started.
            for (; started < missing; ++started) {
                startThread(*at, [] {}).wait();
                arrived(1);
            }
        } catch (const std::system_error&) {
            arrived(missing - started);  // the searches start what they can
        }
    };
    bool coming = false;
    try {
        if (Worker* worker = takeWaiting(home, coming)) {
            static_cast<void>(hand(*worker, startAll));
        } else {
            startElsewhere(home, startAll);
        }
    } catch (const std::system_error&) {
        arrived(missing);
    }
}

}  // namespace tempora::planner_detail
