// The threads the process keeps between searches: a job runs once, on a thread that waited
// when one does; its end is told only once it has returned and what it held is gone; jobs
// launched at once from many threads each run once; threads reserved ahead are there for as
// many jobs at once, a launch does not start others while they come, and they may use every
// core their launcher may; a child made by fork, which has none of its parent's waiting
// threads, still runs its jobs; and shutDownThreads ends every thread of the reserve, those
// still being started ahead included, and one at work once its job has returned, after which
// jobs run on new threads.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#if __has_include(<sys/wait.h>) && __has_include(<unistd.h>)
#include <sys/wait.h>
#include <unistd.h>
#define TEMPORA_TEST_FORK 1
#endif

#if defined(__linux__) && __has_include(<sched.h>)
#include <sched.h>
#define TEMPORA_TEST_AFFINITY 1
#endif

#if defined(__linux__)
#include <filesystem>
#define TEMPORA_TEST_TASKS 1
#endif

#include "tempora/util/ThreadReserve.h"

namespace tempora::detail {
namespace {

// The cores the calling thread may run on, one character each ("" where the system does not
// tell).
std::string coresAllowed() {
#ifdef TEMPORA_TEST_AFFINITY
    cpu_set_t cores;
    if (sched_getaffinity(0, sizeof cores, &cores) == 0) {
        std::string allowed;
        for (int core = 0; core < CPU_SETSIZE; ++core) {
            allowed += CPU_ISSET(core, &cores) ? '1' : '0';
        }
        return allowed;
    }
#endif
    return "";
}

// The threads of this process the system lists, or 0 where it does not tell.
std::size_t threadsOfProcess() {
#ifdef TEMPORA_TEST_TASKS
    const std::filesystem::directory_iterator tasks("/proc/self/task");
    return static_cast<std::size_t>(std::distance(begin(tasks), end(tasks)));
#else
    return 0;
#endif
}

// Waits up to a few seconds for the process to have `count` threads (a thread just joined
// may still be listed for a moment); the threads it has then.
std::size_t threadsOfProcessOnceAt(std::size_t count) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::size_t now = threadsOfProcess();
    while (now != count && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        now = threadsOfProcess();
    }
    return now;
}

TEST(ThreadReserve, AThreadThatWaitedRunsTheNextJobAndItsEndIsToldAfterTheJob) {
    // A first job leaves a thread waiting (or finds one left by an earlier test).
    std::thread::id first;
    launchJob([&first] { first = std::this_thread::get_id(); }).ended.wait();

    auto held = std::make_shared<int>(7);
    std::atomic<bool> returned{false};
    std::thread::id second;
    LaunchedJob launched = launchJob([&, held] {
        second = std::this_thread::get_id();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        returned.store(true);
    });
    launched.ended.wait();
    EXPECT_FALSE(launched.newThread);
    EXPECT_EQ(second, first);
    EXPECT_TRUE(returned.load());
    EXPECT_EQ(held.use_count(), 1) << "the job's captures outlive the end it told";

    LaunchedJob failing = launchJob([] { throw std::runtime_error("job"); });
    EXPECT_THROW(failing.ended.get(), std::runtime_error);
    std::atomic<int> ran{0};
    launchJob([&ran] { ran.fetch_add(1); }).ended.wait();
    EXPECT_EQ(ran.load(), 1) << "a thread whose job threw still serves";
}

TEST(ThreadReserve, JobsLaunchedAtOnceFromManyThreadsEachRunOnce) {
    constexpr int LAUNCHERS = 8;
    constexpr int JOBS = 200;
    std::vector<std::atomic<int>> ran(LAUNCHERS * JOBS);
    std::vector<std::thread> launchers;
    for (int launcher = 0; launcher < LAUNCHERS; ++launcher) {
        launchers.emplace_back([&ran, launcher] {
            std::vector<std::future<void>> ended;
            for (int job = 0; job < JOBS; ++job) {
                const int index = launcher * JOBS + job;
                ended.push_back(launchJob([&ran, index] { ran[index].fetch_add(1); }).ended);
                if (job % 16 == 15) {
                    for (std::future<void>& one : ended) {
                        one.wait();
                    }
                    ended.clear();
                }
            }
            for (std::future<void>& one : ended) {
                one.wait();
            }
        });
    }
    for (std::thread& launcher : launchers) {
        launcher.join();
    }
    for (std::size_t index = 0; index < ran.size(); ++index) {
        ASSERT_EQ(ran[index].load(), 1) << "job " << index;
    }
}

TEST(ThreadReserve, ThreadsReservedAheadRunThatManyJobsAtOnceWithoutAStartOnLaunch) {
    constexpr unsigned RESERVED = 6;
    const std::string launcherCores = coresAllowed();
    reserveThreadsAhead(RESERVED);
    std::atomic<bool> release{false};
    std::atomic<int> running{0};
    std::atomic<int> confined{0};  // run on a thread kept from some core this one may use
    const std::function<void()> job = [&] {
        running.fetch_add(1);
        confined.fetch_add(coresAllowed() == launcherCores ? 0 : 1);
        release.wait(false);
    };
    std::vector<std::future<void>> ended;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ended.size() < RESERVED && std::chrono::steady_clock::now() < until) {
        // None is taken before it waits: a launch meanwhile gets nothing and starts nothing.
        std::optional<LaunchedJob> launched = launchJobUnlessComing(job);
        if (!launched) {
            std::this_thread::yield();
            continue;
        }
        EXPECT_FALSE(launched->newThread) << "job " << ended.size() << " started a thread";
        ended.push_back(std::move(launched->ended));
    }
    ASSERT_EQ(ended.size(), RESERVED) << "the reserved threads did not all come";
    while (running.load() < static_cast<int>(RESERVED) && std::chrono::steady_clock::now() < until) {
        std::this_thread::yield();
    }
    EXPECT_EQ(running.load(), static_cast<int>(RESERVED)) << "the jobs did not all run at once";
    EXPECT_EQ(confined.load(), 0) << "threads started ahead keep fewer cores than the thread that asked for them";
    release.store(true);
    release.notify_all();
    for (std::future<void>& one : ended) {
        one.wait();
    }
}

TEST(ThreadReserve, ShutDownEndsEveryThreadAndALaterJobStartsAfresh) {
    constexpr int AT_ONCE = 5;
    // The threads of the process without the reserve's, once one has run (a sanitizer starts
    // a thread of its own at the first).
    launchJob([] {}).ended.wait();
    shutDownThreads();
    std::size_t alone = threadsOfProcess();
    for (int look = 0; look < 20; ++look) {  // the thread just joined may be listed for a moment
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        alone = std::min(alone, threadsOfProcess());
    }
    for (int round = 0; round < 3; ++round) {
        // Threads waiting, one at work and some still started ahead when the shutdown comes.
        std::vector<std::future<void>> ended;
        std::atomic<bool> release{false};
        for (int job = 0; job < AT_ONCE; ++job) {
            ended.push_back(launchJob([&release] { release.wait(false); }).ended);
        }
        release.store(true);
        release.notify_all();
        for (std::future<void>& one : ended) {
            one.wait();
        }
        std::atomic<bool> go{false};
        std::atomic<bool> returned{false};
        LaunchedJob late = launchJob([&go, &returned] {
            go.wait(false);
            returned.store(true);
        });
        reserveThreadsAhead(static_cast<unsigned>(AT_ONCE + 3 * round));
        ASSERT_GE(reserveThreads(), static_cast<std::size_t>(AT_ONCE));

        shutDownThreads();
        EXPECT_EQ(reserveThreads(), 1u) << "round " << round << ": only the thread at work is left";
        EXPECT_FALSE(returned.load());
        go.store(true);
        go.notify_all();
        late.ended.wait();
        EXPECT_EQ(reserveThreads(), 0u) << "round " << round << ": the thread at work came back to wait";
        EXPECT_EQ(threadsOfProcessOnceAt(alone), alone) << "round " << round;

        std::atomic<int> ran{0};
        LaunchedJob afresh = launchJob([&ran] { ran.fetch_add(1); });
        afresh.ended.wait();
        EXPECT_TRUE(afresh.newThread) << "round " << round << ": a job ran on a thread that was to end";
        EXPECT_EQ(ran.load(), 1);
    }
    shutDownThreads();
    EXPECT_EQ(reserveThreads(), 0u);
}

#ifdef TEMPORA_TEST_FORK
TEST(ThreadReserve, AChildMadeByForkRunsItsJobsOnThreadsOfItsOwn) {
#ifdef __SANITIZE_THREAD__
    GTEST_SKIP() << "ThreadSanitizer starts no thread after a fork of many threads";
#endif
    launchJob([] {}).ended.wait();  // the parent has a thread waiting
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        alarm(10);  // a child handed to its parent's threads would wait for ever
        std::atomic<int> ran{0};
        LaunchedJob launched = launchJob([&ran] { ran.fetch_add(1); });
        launched.ended.wait();
        _exit(launched.newThread && ran.load() == 1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child did not end by itself (status " << status << ")";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif

}  // namespace
}  // namespace tempora::detail
