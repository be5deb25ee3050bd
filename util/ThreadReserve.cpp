#include "tempora/util/ThreadReserve.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#if defined(__linux__) && __has_include(<sched.h>)
#include <sched.h>
#define TEMPORA_HAS_START_ELSEWHERE 1
#endif

namespace tempora {
namespace detail {
namespace {

// A thread of the reserve and what it is handed: the job and the promise to keep once the job
// has returned, written by the launching thread before `handed` is set; or, from
// shutDownThreads, `quit`.
struct Worker {
    std::function<void()> job;
    std::promise<void> ended;
    std::atomic<bool> handed{false};
    bool quit = false;
    pthread_t self{};          // written by the thread before it first waits, read by the one joining it
    std::uint64_t round = 0;   // the reserve's round it was started in
    bool startsAhead = false;  // its job is reserveThreadsAhead's starting of threads
};

struct Reserve {
    std::mutex mutex;
    std::vector<Worker*> waiting;
    std::size_t live = 0;      // threads started and not ended: waiting, at work or starting
    std::size_t coming = 0;    // threads reserveThreadsAhead is still to start or to see wait
    std::size_t starters = 0;  // the threads starting them, until they are back to wait
    // Calls of shutDownThreads waiting for the threads on their way, told on `settled`.
    std::size_t closing = 0;
    std::condition_variable settled;
    // Shut downs so far: a thread at work through one ends once its job has returned.
    std::uint64_t round = 0;
    // Threads beyond this many end instead of waiting (many searches at once, from many
    // threads of a program, would otherwise leave their peak count waiting).
    std::size_t mostWaiting = std::max<std::size_t>(64, std::size_t{4} * std::thread::hardware_concurrency());
};

// Never destroyed: a thread may still wait on it while the process ends.
std::atomic<Reserve*> current{nullptr};

// In the child, the waiting threads do not exist and the mutex may be held by a thread that
// does not exist either: the old reserve is left as it is and a new one begins.
void forgetAfterFork() { current.store(new Reserve, std::memory_order_relaxed); }

Reserve& reserve() {
    static const bool made = [] {
        current.store(new Reserve, std::memory_order_relaxed);
        pthread_atfork(nullptr, nullptr, forgetAfterFork);
        return true;
    }();
    static_cast<void>(made);
    return *current.load(std::memory_order_relaxed);
}

// With home's mutex held, after a change of the threads that shutDownThreads waits on.
void tellClosing(Reserve& home) {
    if (home.closing != 0) {
        home.settled.notify_all();
    }
}

// Back from a job: waits in the reserve, or, beyond its most or after a shut down, leaves it
// (false).
bool comeBack(Reserve& home, Worker* worker) {
    const std::lock_guard<std::mutex> lock(home.mutex);
    if (worker->startsAhead) {
        worker->startsAhead = false;
        --home.starters;
    }
    const bool waits = home.waiting.size() < home.mostWaiting && worker->round == home.round;
    if (waits) {
        home.waiting.push_back(worker);
    } else {
        --home.live;
    }
    tellClosing(home);
    return waits;
}

void work(Reserve* home, Worker* worker) {
    worker->self = pthread_self();
    for (;;) {
        worker->handed.wait(false, std::memory_order_acquire);
        worker->handed.store(false, std::memory_order_relaxed);
        if (worker->quit) {
            return;  // the thread that ends it joins it and deletes the worker
        }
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
        const bool waits = comeBack(*home, worker);
        if (failure) {
            ended.set_exception(failure);
        } else {
            ended.set_value();
        }
        if (!waits) {
            pthread_detach(pthread_self());
            delete worker;
            return;
        }
    }
}

// What a new thread begins with: its worker and, for one begun on other cores, the cores it
// may use once it runs (the threads it starts inherit them).
struct Begin {
    Reserve* home = nullptr;
    Worker* worker = nullptr;
#ifdef TEMPORA_HAS_START_ELSEWHERE
    bool elsewhere = false;
    cpu_set_t cores{};
#endif
};

void* begin(void* started) {
    const std::unique_ptr<Begin> start(static_cast<Begin*>(started));
#ifdef TEMPORA_HAS_START_ELSEWHERE
    if (start->elsewhere) {
        sched_setaffinity(0, sizeof start->cores, &start->cores);
    }
#endif
    work(start->home, start->worker);
    return nullptr;
}

// A worker handed `job` before its thread exists.
std::unique_ptr<Worker> freshWorker(std::function<void()> job, std::future<void>& ended, bool startsAhead) {
    auto fresh = std::make_unique<Worker>();
    fresh->startsAhead = startsAhead;
    fresh->job = std::move(job);
    ended = fresh->ended.get_future();
    fresh->handed.store(true, std::memory_order_relaxed);
    return fresh;
}

// Starts the thread of `start`, with `attributes` (null for the system's own). Throws
// std::system_error when it cannot be started.
void create(Reserve& home, std::unique_ptr<Begin> start, const pthread_attr_t* attributes) {
    {
        const std::lock_guard<std::mutex> lock(home.mutex);
        ++home.live;
        start->worker->round = home.round;
    }
    pthread_t thread;
    const int failed = pthread_create(&thread, attributes, begin, start.get());
    if (failed != 0) {
        const std::lock_guard<std::mutex> lock(home.mutex);
        --home.live;
        tellClosing(home);
        throw std::system_error(failed, std::generic_category(), "pthread_create");
    }
    static_cast<void>(start.release());  // the thread owns it now
}

// Runs job on a new thread, which then waits in the reserve.
std::future<void> startThread(Reserve& home, std::function<void()> job, bool startsAhead = false) {
    std::future<void> ended;
    std::unique_ptr<Worker> fresh = freshWorker(std::move(job), ended, startsAhead);
    auto start = std::make_unique<Begin>();
    start->home = &home;
    start->worker = fresh.get();
    create(home, std::move(start), nullptr);
    static_cast<void>(fresh.release());  // the thread owns it now
    return ended;
}

// Runs reserveThreadsAhead's starting of threads on a new thread that begins on another core
// than this thread's, where the system allows it, and otherwise on a thread started as any
// other. A new thread begins on the core of the thread that starts it and waits there while
// that one runs (for milliseconds when that one is a search); one woken after it first sleeps
// may wait there as well.
void startElsewhere(Reserve& home, std::function<void()> job) {
#ifdef TEMPORA_HAS_START_ELSEWHERE
    const int here = sched_getcpu();
    cpu_set_t cores;
    if (here >= 0 && sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 1) {
        cpu_set_t elsewhere = cores;
        CPU_CLR(here, &elsewhere);
        std::future<void> ended;
        std::unique_ptr<Worker> fresh = freshWorker(std::move(job), ended, true);
        auto start = std::make_unique<Begin>();
        start->home = &home;
        start->worker = fresh.get();
        start->elsewhere = true;
        start->cores = cores;
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setaffinity_np(&attributes, sizeof elsewhere, &elsewhere);
        try {
            create(home, std::move(start), &attributes);
        } catch (const std::system_error&) {
            pthread_attr_destroy(&attributes);
            throw;
        }
        pthread_attr_destroy(&attributes);
        static_cast<void>(fresh.release());  // the thread owns it now
        return;
    }
#endif
    static_cast<void>(startThread(home, std::move(job), true));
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
        home.starters += missing != 0 ? 1 : 0;
    }
    if (missing == 0) {
        return;
    }
    Reserve* const at = &home;  // lives as long as the process
    const auto arrived = [at](std::size_t threads) {
        const std::lock_guard<std::mutex> lock(at->mutex);
        at->coming -= threads;
        tellClosing(*at);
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
            worker->startsAhead = true;
            static_cast<void>(hand(*worker, startAll));
        } else {
            startElsewhere(home, startAll);
        }
    } catch (const std::system_error&) {
        const std::lock_guard<std::mutex> lock(home.mutex);
        home.coming -= missing;
        --home.starters;
        tellClosing(home);
    }
}

std::size_t reserveThreads() {
    Reserve& home = reserve();
    const std::lock_guard<std::mutex> lock(home.mutex);
    return home.live;
}

}  // namespace detail

void shutDownThreads() {
    detail::Reserve& home = detail::reserve();
    std::vector<detail::Worker*> ending;
    {
        std::unique_lock<std::mutex> lock(home.mutex);
        ++home.closing;
        home.settled.wait(lock, [&home] { return home.coming == 0 && home.starters == 0; });
        --home.closing;
        ending.swap(home.waiting);
        home.live -= ending.size();
        ++home.round;
    }
    for (detail::Worker* worker : ending) {
        worker->quit = true;
        worker->handed.store(true, std::memory_order_release);
        worker->handed.notify_one();
    }
    for (detail::Worker* worker : ending) {
        pthread_join(worker->self, nullptr);
        delete worker;
    }
}

}  // namespace tempora
